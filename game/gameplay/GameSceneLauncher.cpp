// The launcher: one new obstacle, ring, coin or key per call, started two
// picture widths beyond the right edge and drifting left and slightly down;
// then the timer for the next call.

#include <cstdint>
#include <string>

#include "engine/base/Log.h"
#include "engine/base/Random.h"
#include "engine/physics/Physics.h"
#include "engine/ui/Sprite.h"
#include "game/gameplay/GameScene.h"
#include "game/gameplay/PEShapeCache.h"
#include "game/shell/Universal.h"

using engine::RefPtr;

namespace {

constexpr const char* kTag = "gamescene";
// Launched nodes are named after their type ("launch7"), which is how
// getObjectsInFlight tells them from the rest of the layer.
constexpr const char* kLaunchName = "launch";

const GameScene::LaunchSpec kSpecs[GameScene::kLaunchTypes] = {
    {"small.png", "small", 1, 0, 1.55f, 0.7f, true},
    {"medsmall.png", "medsmall", 1, 0, 1.52f, 0.5f, false},
    {"medium.png", "medium", 1, 0, 1.43f, 1.2f, false},
    {"large.png", "large", 1, 0, 1.33f, 1.2f, false},
    {"234.png", "234", 1, 0, 1.22f, 2.1f, false},
    {"121.png", "121", 1, 0, 1.36f, 1.75f, false},
    {"122222.png", "122222", 1, 0, 1.24f, 2.6f, false},
    {"23.png", "23", 1, 0, 1.35f, 1.75f, false},
    {"322.png", "322", 1, 0, 1.32f, 1.75f, false},
    {"2223.png", "2223", 1, 0, 1.2f, 2.5f, false},
    {"34.png", "34", 1, 0, 1.275f, 1.75f, false},
    {"22.png", "22", 1, 0, 1.46f, 1.75f, false},
    {"33.png", "33", 1, 0, 1.28f, 1.75f, false},
    {"ring.png", "ring", 1, 21, 1.28f, 1.25f, false},
    {"menuCoin.png", "menuCoin", 50, 0, 1.55f, 0.5f, false},
    {"menuCoin.png", "menuCoin", 50, 0, 1.55f, 0.5f, false},
    {"menuKey.png", "menuKey", 60, 0, 1.55f, 0.5f, false},
};
const GameScene::LaunchSpec kRingBack = {"ringback.png", "ringback", 100, 19, 1.28f, 1.25f, false};

// The slot of a launch type: 14 and 15 share the coin's.
int slotOf(int type) { return type == 15 ? GameScene::kTypeCoin : type; }

// Sets up a launched body: drifting, weightless, pushing nothing, but
// reporting its contacts.
void setUpLaunchedBody(engine::PhysicsBody* body) {
    body->setVelocity(GameScene::launchVelocity());
    body->setGravityEnable(false);
    body->setCollisionBitmask(0);
    body->setContactTestBitmask(1);
    body->setMass(1.0f);
}

}  // namespace

const GameScene::LaunchSpec& GameScene::launchSpec(int type) {
    if (type < 0 || type >= kLaunchTypes) type = 0;
    return kSpecs[type];
}

const GameScene::LaunchSpec& GameScene::ringBackSpec() { return kRingBack; }

void GameScene::fireObject(float dt) {
    (void)dt;
    if (runOver) return;

    // 0..15 with equal chances: 32-bit draws up to 0xFFFFFFEF, in 16 bands.
    auto& random = engine::Random::instance();
    uint32_t value;
    do {
        value = random.next32();
    } while (value > 0xFFFFFFEFu);
    obstacleType = static_cast<int>(value / 0x0FFFFFFFu);
    if (forceKeyNext) {
        forceKeyNext = false;
        obstacleType = kTypeKey;
    }

    launch(obstacleType);

    const LaunchSpec& entry = launchSpec(obstacleType);
    auto next = [this](float t) { fireObject(t); };
    if (entry.repeating)
        schedule(next, entry.next, kLauncherTimer);
    else
        scheduleOnce(next, entry.next, kLauncherTimer);
}

bool GameScene::attachLaunchedBody(engine::Node* node, const char* bodyName) {
    auto body = PEShapeCache::getInstance()->getPhysicsBodyByName(bodyName);
    if (!body) {
        engine::log::warn(kTag, "no body \"%s\": not launched", bodyName);
        return false;
    }
    node->setPhysicsBody(body);
    setUpLaunchedBody(body);
    return true;
}

void GameScene::launch(int type) {
    if (type < 0 || type >= kLaunchTypes) return;
    const LaunchSpec& entry = launchSpec(type);
    auto node = engine::Sprite::create(entry.picture);
    if (!node) {
        engine::log::warn(kTag, "no picture \"%s\": not launched", entry.picture);
        return;
    }
    // The start: two picture widths beyond the right edge, at a height set by
    // the type and the device class.
    const float x = visibleSize.width + 2 * node->getContentSize().width;
    const float y = visibleSize.height / entry.div + launchOffsetForDevice(Universal::DEVICE);
    const std::string name = kLaunchName + std::to_string(type);

    node->setTag(entry.tag);
    node->setName(name);
    node->setPosition(x, y);
    addChild(node, entry.z);

    // The ring's back half: at the same point, behind the character. Its body
    // keeps tag 0 and it takes part in no contact rule.
    RefPtr<engine::Sprite> back;
    if (type == kTypeRing) {
        back = engine::Sprite::create(kRingBack.picture);
        if (back) {
            back->setTag(kRingBack.tag);
            back->setName(name);
            back->setPosition(x, y);
            addChild(back, kRingBack.z);
            if (!attachLaunchedBody(back, kRingBack.body)) {
                back->removeFromParent();
                back.reset();
            }
        }
    }

    if (!attachLaunchedBody(node, entry.body)) {
        node->removeFromParent();
        if (back) back->removeFromParent();
        return;
    }
    node->getPhysicsBody()->setTag(entry.tag);
    // The front half carries its back half, so that both leave at the wall.
    if (back) node->setUserObject(back.get());
    obstacleNodes[slotOf(type)] = node.get();
    obstacleBodies[slotOf(type)] = node->getPhysicsBody();
}

engine::Node* GameScene::getObstacleNode(int type) const {
    if (type < 0 || type >= kLaunchTypes) return nullptr;
    return obstacleNodes[slotOf(type)].get();
}

engine::PhysicsBody* GameScene::getObstacleBody(int type) const {
    if (type < 0 || type >= kLaunchTypes) return nullptr;
    return obstacleBodies[slotOf(type)].get();
}

std::vector<GameScene::FlightObject> GameScene::getObjectsInFlight() const {
    std::vector<FlightObject> out;
    getObjectsInFlight(&out);
    return out;
}

void GameScene::getObjectsInFlight(std::vector<FlightObject>* list) const {
    std::vector<FlightObject>& out = *list;
    out.clear();
    const std::string prefix = kLaunchName;
    for (const auto& child : getChildren()) {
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
