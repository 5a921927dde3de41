# The shop and the board through the trihop program (included by CMakeLists.txt here).
add_executable(test_shop_scenarios ${CMAKE_CURRENT_SOURCE_DIR}/test_shop_traces.cpp)
target_link_libraries(test_shop_scenarios PRIVATE trihop_engine GTest::gtest nlohmann_json::nlohmann_json)
add_dependencies(test_shop_scenarios trihop)
if(TRIHOP_ASSETS)
  add_dependencies(test_shop_scenarios trihop-resources)
endif()
add_test(NAME scenarios.shop COMMAND test_shop_scenarios $<TARGET_FILE:trihop> ${CMAKE_CURRENT_SOURCE_DIR}
         ${TRIHOP_RESOURCE_DIR})
