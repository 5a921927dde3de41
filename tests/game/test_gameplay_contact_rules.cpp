// The contact rules on their own, over a field that records what they ask
// of it: every pair of roles, with the run on, over and invulnerable.

#include <string>

#include "game/gameplay/ContactRules.h"
#include "game/shop/PGBoard.h"
#include "test_gameplay_support.h"

namespace gameplay_test {
namespace {

using engine::RefPtr;

// A field that writes down the rules' calls: "land", "crash", "keys",
// "remove <tag>".
struct RecordingField : ContactRules::Field {
    bool runOver = false;
    bool invulnerable = false;
    std::vector<std::string> calls;

    bool isRunOver() const override { return runOver; }
    bool isInvulnerable() const override { return invulnerable; }
    void land() override { calls.push_back("land"); }
    void crash() override { calls.push_back("crash"); }
    void removeLaunched(engine::Node* node) override {
        calls.push_back("remove " + std::to_string(node->getTag()));
    }
    void keysChanged() override { calls.push_back("keys"); }
};

class ContactRulesTest : public GameplayTest {
protected:
    RefPtr<engine::Node> tagged(int tag) {
        auto node = engine::Node::create();
        node->setTag(tag);
        return node;
    }
};

TEST_F(ContactRulesTest, EachPairOfRolesInEachState) {
    enum State { On, Over, Invulnerable };
    struct Case {
        int a, b;
        State state;
        std::vector<std::string> calls;
        int coins, score, keys;  // added to the balances
        const char* sound;       // the effect asked for, or null
    };
    using V = std::vector<std::string>;
    const Case cases[] = {
        {20, 0, On, V{"land"}, 0, 0, 0, nullptr},
        {0, 20, Over, V{"land"}, 0, 0, 0, nullptr},
        {20, 1, On, V{"crash"}, 0, 0, 0, nullptr},
        {1, 20, Over, V{}, 0, 0, 0, nullptr},  // no second crash
        {20, 1, Invulnerable, V{}, 0, 0, 0, nullptr},
        {1, 3, On, V{"remove 1"}, 0, 0, 0, nullptr},
        {3, 1, Over, V{"remove 1"}, 0, 0, 0, nullptr},
        {20, 50, On, V{"remove 50"}, 1, 1, 0, "click.mp3"},
        {50, 20, Over, V{}, 0, 0, 0, nullptr},
        {50, 3, On, V{"remove 50"}, 0, 0, 0, nullptr},
        {20, 60, On, V{"keys", "remove 60"}, 0, 0, 1, "click.mp3"},
        {60, 20, Over, V{}, 0, 0, 0, nullptr},
        {3, 60, Over, V{"remove 60"}, 0, 0, 0, nullptr},
        // Pairs with no rule.
        {1, 0, On, V{}, 0, 0, 0, nullptr},
        {1, 1, On, V{}, 0, 0, 0, nullptr},
        {100, 20, On, V{}, 0, 0, 0, nullptr},
        {100, 3, On, V{}, 0, 0, 0, nullptr},
        {50, 60, On, V{}, 0, 0, 0, nullptr},
        {20, 20, On, V{}, 0, 0, 0, nullptr},
    };
    auto& host = useFakeHost();
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.a << "/" << c.b << " state " << c.state);
        RecordingField field;
        field.runOver = c.state == Over;
        field.invulnerable = c.state == Invulnerable;
        ContactRules rules(field);
        Universal::COIN_COUNT = 10;
        Universal::SCORE = 74;  // a coin's point makes it 75: still no key
        PGBoard::setUnlockedKeysAmount(1);
        clearSounds();
        host.calls.clear();

        RefPtr<engine::Node> a = tagged(c.a), b = tagged(c.b);
        EXPECT_TRUE(rules.apply(a, b));
        EXPECT_EQ(field.calls, c.calls);
        EXPECT_EQ(Universal::COIN_COUNT, 10 + c.coins);
        EXPECT_EQ(Universal::SCORE, 74 + c.score);
        EXPECT_EQ(PGBoard::getUnlockedKeysAmount(), 1 + c.keys);
        EXPECT_EQ(effects(), c.sound ? V{c.sound} : V{});
        const V sent = events(host);
        if (c.coins)
            EXPECT_EQ(sent, V{"gaeGameScene_BucksEarn"});
        else if (c.keys)
            EXPECT_EQ(sent, V{"gaeGameScene_KeysEarn"});
        else
            EXPECT_TRUE(sent.empty());
    }
}

// A fourth key is still collected (sound, report, removal) but the count
// stays at three; a missing node makes the contact a no-op.
TEST_F(ContactRulesTest, FourthKeyAndMissingNodes) {
    RecordingField field;
    ContactRules rules(field);
    PGBoard::setUnlockedKeysAmount(3);
    RefPtr<engine::Node> character = tagged(20), key = tagged(60);
    clearSounds();
    EXPECT_TRUE(rules.apply(key, character));
    EXPECT_EQ(PGBoard::getUnlockedKeysAmount(), 3);
    EXPECT_EQ(field.calls, (std::vector<std::string>{"keys", "remove 60"}));
    EXPECT_EQ(countEffect("click.mp3"), 1);

    field.calls.clear();
    EXPECT_TRUE(rules.apply(nullptr, character));
    EXPECT_TRUE(rules.apply(character, nullptr));
    EXPECT_TRUE(field.calls.empty());
}

}  // namespace
}  // namespace gameplay_test
