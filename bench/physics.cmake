# The physics benchmark steps raw Chipmunk beside the wrapper.
target_link_libraries(bench_physics PRIVATE trihop::chipmunk)
