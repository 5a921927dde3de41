#include "app/Content.h"

#include "app/Demo.h"
#include "app/GameContent.h"
#include "engine/base/Log.h"
#include "engine/platform/FileUtils.h"

namespace app {

void startContent(const Options& options) {
    // The game needs its own resources; a resource folder without them (an
    // engine-only tree) gets the built-in demo.
    auto* files = engine::FileUtils::getInstance();
    if (files->isFileExist("multiple.plist") && files->isFileExist("KOMIKAX.ttf")) {
        startGame(options);
        return;
    }
    engine::log::info("app", "no game resources in %s: running the engine demo",
                      files->getResourceRoot().c_str());
    startDemo();
}

}  // namespace app
