/*
 * Turns a character id into a picture path and a legendary flag, starting from character 7809 so
 * that an id without a picture still gives a usable ball.
 */
#include "game/shell/BallProperties.h"

#include "engine/ui/Sprite.h"
#include "game/shell/GameApplication.h"
#include "game/shell/ResourcePaths.h"

std::string BallProperties::picturePathFor(int id) {
    const std::string n = std::to_string(id);
    return std::string(res::kSpineFolder) + n + "/ball" + n + ".png";
}

std::unique_ptr<BallProperties> BallProperties::create(int id) {
    auto ball = std::make_unique<BallProperties>();
    if (!ball->init(id)) return nullptr;
    return ball;
}

bool BallProperties::init(int id) {
    legendary = false;
    pictureName = picturePathFor(7809);
    characterId = 7809;
    setInitial(id);
    return true;
}

void BallProperties::setInitial(int id) {
    const std::string path = picturePathFor(id);
    // A missing picture leaves both fields as they were: 7809 after init, the previous character
    // on a later call.
    if (GameApplication::sharedApplication()->isFileExists(path)) {
        pictureName = path;
        characterId = id;
    }
    // Tests the id that was kept: 7836 without a picture stays 7809 and is not legendary. Only
    // init clears the flag.
    if (characterId > 7835) legendary = true;
}

engine::RefPtr<engine::Sprite> BallProperties::getBallSprite() const {
    return engine::Sprite::create(pictureName);
}
