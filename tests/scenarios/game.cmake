# The game through the trihop program (included by CMakeLists.txt here):
# scenario traces and the attract mode, headless in `none` mode.
add_executable(test_game_scenarios ${CMAKE_CURRENT_SOURCE_DIR}/test_game_traces.cpp)
target_link_libraries(test_game_scenarios PRIVATE GTest::gtest nlohmann_json::nlohmann_json PkgConfig::SQLITE3)
add_dependencies(test_game_scenarios trihop)
if(TRIHOP_ASSETS)
  add_dependencies(test_game_scenarios trihop-resources)
endif()
set(GAME_SCENARIO_ARGS $<TARGET_FILE:trihop> ${CMAKE_CURRENT_SOURCE_DIR})
add_test(NAME scenarios.game.trace COMMAND test_game_scenarios --gtest_filter=GameScenario.A*:GameScenario.TheSame*
         ${GAME_SCENARIO_ARGS})
add_test(NAME scenarios.game.quit_panel COMMAND test_game_scenarios --gtest_filter=GameScenario.TheQuitPanel*
         ${GAME_SCENARIO_ARGS})
add_test(NAME scenarios.game.autoplay COMMAND test_game_scenarios --gtest_filter=GameScenario.TheAttract*
         ${GAME_SCENARIO_ARGS})
# At least 50 SIGKILLs at random moments of the attract mode (about 20 s).
add_test(NAME scenarios.game.kills COMMAND test_game_scenarios --gtest_filter=GameScenario.Killed*
         ${GAME_SCENARIO_ARGS})
set_tests_properties(scenarios.game.kills PROPERTIES TIMEOUT 300)

# Makes screenshots small for docs/screenshots (scripts/game-screenshots).
add_executable(game_shot_scale ${CMAKE_CURRENT_SOURCE_DIR}/game_shot_scale.cpp)
target_link_libraries(game_shot_scale PRIVATE trihop_engine)
# The screenshot walks of the docs, rendered offscreen.
add_test(NAME scenarios.game.shots COMMAND test_game_scenarios --gtest_filter=GameScenario.TheScreenshot*
         ${GAME_SCENARIO_ARGS})

# Rewarded videos, the revive offer, interstitials and reports through the
# desktop host; the reports go to a local cpp-httplib server of the test.
add_executable(test_ads_scenarios ${CMAKE_CURRENT_SOURCE_DIR}/test_ads_scenarios.cpp)
pkg_check_modules(ADS_HTTPLIB REQUIRED IMPORTED_TARGET cpp-httplib)
target_link_libraries(test_ads_scenarios PRIVATE GTest::gtest nlohmann_json::nlohmann_json PkgConfig::ADS_HTTPLIB)
add_dependencies(test_ads_scenarios trihop)
if(TRIHOP_ASSETS)
  add_dependencies(test_ads_scenarios trihop-resources)
endif()
add_test(NAME scenarios.ads COMMAND test_ads_scenarios $<TARGET_FILE:trihop> ${CMAKE_CURRENT_SOURCE_DIR})
