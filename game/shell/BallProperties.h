#pragma once
// A character descriptor: id, picture and legendary flag. A small plain
// object owned by whoever asked for it.

#include <memory>
#include <string>

#include "engine/base/Ref.h"

namespace engine {
class Sprite;
}

class BallProperties {
public:
    virtual ~BallProperties() = default;
    // Null when init answers false (it never does).
    static std::unique_ptr<BallProperties> create(int id);
    // 7809's values, then setInitial(id).
    virtual bool init(int id);
    // Takes the id and its picture when the picture exists among the
    // resources; keeps 7809's otherwise. Legendary above 7835.
    void setInitial(int id);
    engine::RefPtr<engine::Sprite> getBallSprite() const;

    // "SkeletalAnimation/Spine/<id>/ball<id>.png".
    static std::string picturePathFor(int id);

    std::string pictureName;
    int characterId = 7809;
    bool legendary = false;
};
