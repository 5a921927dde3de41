#include "game/gameplay/ObstacleLauncher.h"

#include <cstdlib>
#include <string>

#include "engine/base/Log.h"
#include "engine/base/Random.h"
#include "engine/core/Director.h"
#include "engine/physics/Physics.h"
#include "engine/ui/Sprite.h"
#include "game/gameplay/ContactRules.h"
#include "game/gameplay/PEShapeCache.h"

using engine::RefPtr;

namespace {

constexpr const char* kTag = "gamescene";
// Launched nodes are named after their type ("launch7"), which is how
// listInFlight tells them from the rest of the field.
constexpr const char* kLaunchName = "launch";

using scenetag::kCoin;
using scenetag::kKey;
using scenetag::kObstacle;
using scenetag::kRingBack;

const ObstacleLauncher::LaunchKind kLaunchKinds[ObstacleLauncher::kTypes] = {
    {"small.png", "small", kObstacle, 0, 1.55f, 0.7f, true},
    {"medsmall.png", "medsmall", kObstacle, 0, 1.52f, 0.5f, false},
    {"medium.png", "medium", kObstacle, 0, 1.43f, 1.2f, false},
    {"large.png", "large", kObstacle, 0, 1.33f, 1.2f, false},
    {"234.png", "234", kObstacle, 0, 1.22f, 2.1f, false},
    {"121.png", "121", kObstacle, 0, 1.36f, 1.75f, false},
    {"122222.png", "122222", kObstacle, 0, 1.24f, 2.6f, false},
    {"23.png", "23", kObstacle, 0, 1.35f, 1.75f, false},
    {"322.png", "322", kObstacle, 0, 1.32f, 1.75f, false},
    {"2223.png", "2223", kObstacle, 0, 1.2f, 2.5f, false},
    {"34.png", "34", kObstacle, 0, 1.275f, 1.75f, false},
    {"22.png", "22", kObstacle, 0, 1.46f, 1.75f, false},
    {"33.png", "33", kObstacle, 0, 1.28f, 1.75f, false},
    // The ring's front half, in front of the character (z 20).
    {"ring.png", "ring", kObstacle, 21, 1.28f, 1.25f, false},
    {"menuCoin.png", "menuCoin", kCoin, 0, 1.55f, 0.5f, false},
    {"menuCoin.png", "menuCoin", kCoin, 0, 1.55f, 0.5f, false},
    {"menuKey.png", "menuKey", kKey, 0, 1.55f, 0.5f, false},
};
// Behind the character.
const ObstacleLauncher::LaunchKind kRingBackKind = {"ringback.png", "ringback", kRingBack, 19,
                                                    1.28f,          1.25f,      false};

// The type's slot: 14 and 15 share the coin's.
int slotOf(int type) { return type == 15 ? ObstacleLauncher::kTypeCoin : type; }
bool isType(int type) { return type >= 0 && type < ObstacleLauncher::kTypes; }

// Sets up a launched body: drifting, weightless, pushing nothing, but
// reporting its contacts.
void setUpLaunchedBody(engine::PhysicsBody* body) {
    body->setVelocity(ObstacleLauncher::velocity());
    body->setGravityEnable(false);
    body->setCollisionBitmask(0);
    body->setContactTestBitmask(1);
    body->setMass(1.0f);
}

}  // namespace

const ObstacleLauncher::LaunchKind& ObstacleLauncher::launchKind(int type) {
    return kLaunchKinds[isType(type) ? type : 0];
}

const ObstacleLauncher::LaunchKind& ObstacleLauncher::ringBackKind() { return kRingBackKind; }

float ObstacleLauncher::heightOffsetForDevice(int device) {
    switch (device) {
        case 0:
            return 83;
        case 1:
            return 124.36f;
        default:
            return 91.14f;
    }
}

ObstacleLauncher::Next ObstacleLauncher::nextAfter(int type) {
    const LaunchKind& entry = launchKind(type);
    return {entry.next, entry.repeating};
}

ObstacleLauncher::Draw ObstacleLauncher::sharedDraw() {
    return [] { return engine::Random::instance().next32(); };
}

ObstacleLauncher::ObstacleLauncher(Draw draw) : _draw(std::move(draw)) {}

void ObstacleLauncher::setField(engine::Node* field, engine::Size visible, int device) {
    _field = field;
    _visible = visible;
    _heightOffset = heightOffsetForDevice(device);
}

ObstacleLauncher::Next ObstacleLauncher::fire() {
    _lastType = drawType();
    launch(_lastType);
    return nextAfter(_lastType);
}

int ObstacleLauncher::drawType() {
    // 0..15 with equal chances: values up to 0xFFFFFFEF, in 16 bands.
    uint32_t value;
    do {
        value = _draw();
    } while (value > 0xFFFFFFEFu);
    int type = static_cast<int>(value / 0x0FFFFFFFu);
    if (_keyRequested) {
        _keyRequested = false;
        type = kTypeKey;
    }
    return type;
}

bool ObstacleLauncher::attachBody(engine::Node* node, const char* bodyName) {
    auto body = PEShapeCache::getInstance()->getPhysicsBodyByName(bodyName);
    if (!body) {
        engine::log::warn(kTag, "no body \"%s\": not launched", bodyName);
        return false;
    }
    node->setPhysicsBody(body);
    setUpLaunchedBody(body);
    return true;
}

bool ObstacleLauncher::launch(int type) {
    if (!isType(type) || !_field) return false;
    const LaunchKind& entry = launchKind(type);
    auto node = engine::Sprite::create(entry.picture);
    if (!node) {
        engine::log::warn(kTag, "no picture \"%s\": not launched", entry.picture);
        return false;
    }
    // The start: two picture widths beyond the right edge, at a height set by
    // the type and the device class.
    const float x = _visible.width + 2 * node->getContentSize().width;
    const float y = _visible.height / entry.div + _heightOffset;
    const std::string name = kLaunchName + std::to_string(type);

    node->setTag(entry.tag);
    node->setName(name);
    node->setPosition(x, y);
    _field->addChild(node, entry.z);

    // The ring's back half: at the same point, behind the character. Its body
    // keeps tag 0 and it takes part in no contact rule.
    RefPtr<engine::Sprite> back;
    if (type == kTypeRing) {
        back = engine::Sprite::create(kRingBackKind.picture);
        if (back) {
            back->setTag(kRingBackKind.tag);
            back->setName(name);
            back->setPosition(x, y);
            _field->addChild(back, kRingBackKind.z);
            if (!attachBody(back, kRingBackKind.body)) {
                back->removeFromParent();
                back.reset();
            }
        }
    }

    if (!attachBody(node, entry.body)) {
        node->removeFromParent();
        if (back) back->removeFromParent();
        return false;
    }
    node->getPhysicsBody()->setTag(entry.tag);
    // The front half carries its back half, so that both leave at the wall.
    if (back) node->setUserObject(back.get());
    _nodes[slotOf(type)] = node.get();
    _bodies[slotOf(type)] = node->getPhysicsBody();
    return true;
}

engine::Node* ObstacleLauncher::newestNode(int type) const {
    return isType(type) ? _nodes[slotOf(type)].get() : nullptr;
}

engine::PhysicsBody* ObstacleLauncher::newestBody(int type) const {
    return isType(type) ? _bodies[slotOf(type)].get() : nullptr;
}

void ObstacleLauncher::remove(engine::Node* node) {
    if (!node) return;
    // Code up the stack (the contact dispatch) may still look at it this frame.
    RefPtr<engine::Node> keep = node;
    if (auto* director = engine::Director::peek()) director->releaseLater(node);
    // The back half has no rule of its own and would otherwise drift on for ever.
    if (auto* back = dynamic_cast<engine::Node*>(node->getUserObject())) {
        if (back->getParent()) back->removeFromParent();
        node->setUserObject(nullptr);
    }
    node->removeFromParent();
}

void ObstacleLauncher::listInFlight(const engine::Node& field, std::vector<FlightObject>* list) {
    std::vector<FlightObject>& out = *list;
    out.clear();
    const std::string prefix = kLaunchName;
    for (const auto& child : field.getChildren()) {
        const std::string& name = child->getName();
        if (name.compare(0, prefix.size(), prefix) != 0) continue;
        FlightObject o;
        o.node = child.get();
        o.tag = child->getTag();
        o.type = std::atoi(name.c_str() + prefix.size());
        o.box = child->getBoundingBox();
        out.push_back(o);
    }
}
