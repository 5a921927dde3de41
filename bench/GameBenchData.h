#pragma once
// The engine options bench_game's fixtures start the game with: a fresh data
// folder named after NAME and this process, the build's resources, the
// game's design size on a 750x1334 screen, seed 3.

#include <unistd.h>

#include <filesystem>
#include <string>

#include "engine/Engine.h"
#include "game/shell/GameConfig.h"

#ifndef TRIHOP_BENCH_RESOURCES
#define TRIHOP_BENCH_RESOURCES ""
#endif

namespace benchdata {

// Makes the folder afresh (removing what an earlier run left) and answers
// the options; *folder is set to it, for the fixture to remove at the end.
inline engine::EngineOptions freshGame(const std::string& name, engine::RenderMode mode,
                                       std::filesystem::path* folder) {
    namespace fs = std::filesystem;
    *folder = fs::temp_directory_path() / (name + "-" + std::to_string(getpid()));
    fs::remove_all(*folder);
    fs::create_directories(*folder);
    engine::EngineOptions o;
    o.display.mode = mode;
    o.display.width = 750;
    o.display.height = 1334;
    o.designSize = {gameconfig::kDesignWidth, gameconfig::kDesignHeight};
    o.resourceRoot = TRIHOP_BENCH_RESOURCES;
    o.writablePath = folder->string() + "/";
    o.settingsFile = (*folder / "UserDefault.sqlite").string();
    o.seed = 3;
    return o;
}

}  // namespace benchdata
