# The game benchmarks run the game library on the build's resources.
target_link_libraries(bench_game PRIVATE trihop_bot trihop_game)
target_compile_definitions(bench_game PRIVATE TRIHOP_BENCH_RESOURCES="${TRIHOP_RESOURCE_DIR}")
if(TRIHOP_ASSETS)
  add_dependencies(bench_game trihop-resources)
endif()
