#include "app/Content.h"

#include "app/Demo.h"
#include "app/GameContent.h"
#include "engine/storage/FileUtils.h"

namespace app {

bool startContent(const Options& options, std::string* why) {
    if (options.demo) {
        startDemo();
        return true;
    }
    const std::string missing = missingGameResource();
    if (!missing.empty()) {
        *why = "the game's resources are not in " + engine::FileUtils::getInstance()->getResourceRoot() +
               " (no " + missing + "); build them or give --resources DIR (--demo runs the engine demo)";
        return false;
    }
    startGame(options);
    return true;
}

void stopContent() { stopGame(); }

}  // namespace app
