# The render benchmark drives SDL_Renderer directly for comparison.
target_link_libraries(bench_render PRIVATE PkgConfig::SDL2 PkgConfig::GLESV2)
