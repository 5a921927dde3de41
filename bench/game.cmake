# The game benchmarks run the game library on the build's resources.
target_link_libraries(bench_game PRIVATE trihop_bot trihop_game)
target_compile_definitions(bench_game PRIVATE TRIHOP_BENCH_RESOURCES="${TRIHOP_RESOURCE_DIR}")
if(TRIHOP_ASSETS)
  add_dependencies(bench_game trihop-resources)
endif()
# The unpacking benchmark serves its archive from a local cpp-httplib server
# and writes it with minizip's zip writer.
pkg_check_modules(BENCH_HTTPLIB REQUIRED IMPORTED_TARGET cpp-httplib)
target_link_libraries(bench_game PRIVATE PkgConfig::MINIZIP PkgConfig::BENCH_HTTPLIB)
target_include_directories(bench_game PRIVATE ${PROJECT_SOURCE_DIR}/tests)
target_link_libraries(bench_game PRIVATE trihop_host_desktop)
