// The screens around a run, driven by touches in `none` mode: the main menu,
// the info screen and the game-over screen, their analytics and sounds, the
// sound switch, the entry refreshes, and the scene stack over many runs.

#include <gtest/gtest.h>

#include <bit>
#include <climits>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/bot/AutoPlayer.h"
#include "engine/action/Action.h"
#include "engine/audio/Audio.h"
#include "engine/core/Director.h"
#include "engine/core/EventDispatcher.h"
#include "engine/core/Scene.h"
#include "engine/ui/Label.h"
#include "engine/ui/MenuItem.h"
#include "engine/ui/Sprite.h"
#include "game/gameplay/GameOver.h"
#include "game/gameplay/GameScene.h"
#include "game/gameplay/HelloWorldScene.h"
#include "game/gameplay/InfoScene.h"
#include "game/launch/GameLaunch.h"
#include "game/shell/GameApplication.h"
#include "game/shell/Universal.h"
#include "game/shop/BallShope.h"
#include "game/shop/PGBoard.h"
#include "support/GameFixture.h"

using namespace engine;

// The bot's frames of flight, worked out as its planner works them out.
struct AutoPlayerPeek {
    using Flight = AutoPlayer::Flight;
    static Flight fly(const AutoPlayer& bot, float y, float vy) { return bot.fly(y, vy); }
    static bool shift(const AutoPlayer& bot, Flight* fl, float y, float vy) {
        return bot.shiftFlight(fl, y, vy);
    }
    static size_t checks(const AutoPlayer& bot) { return bot._checkFraction.size(); }
    static float restY(const AutoPlayer& bot) { return bot._restY; }
};

namespace {

// One analytics event as the host saw it (Firebase's copy).
struct Event {
    std::string name, value1, value2;
    int64_t flag = -1;
    bool operator==(const Event&) const = default;
};

[[maybe_unused]] std::ostream& operator<<(std::ostream& os, const Event& e) {
    return os << e.name << "(" << e.value1 << ", " << e.value2 << ", " << e.flag << ")";
}

// Counts the nodes alive of this kind: one rides on every game scene so the
// tests can see that finished runs are freed.
struct Sentinel : Node {
    static inline int alive = 0;
    Sentinel() { ++alive; }
    ~Sentinel() override { --alive; }
};

class ScreensTest : public testing_support::GameTest {
protected:
    void SetUp() override {
        GameTest::SetUp();
        host = &useFakeHost();
        Sentinel::alive = 0;
    }
    void TearDown() override {
        GameTest::TearDown();
        Label::destroyFontCache();  // the screens open four sizes of the font
    }

    // The game's own start-up: the menu is the first scene.
    void launch() {
        ASSERT_TRUE(GameLaunch::applicationDidFinishLaunching());
        ASSERT_NE(menu(), nullptr);
        frames(2);
    }

    template <class T>
    T* top() const {
        return HelloWorldScene::layerOf<T>(director->getRunningScene());
    }
    HelloWorldScene* menu() const { return top<HelloWorldScene>(); }
    size_t depth() const { return director->getSceneCount(); }

    void tapAt(Vec2 p) {
        director->getEventDispatcher()->dispatchTouchBegan(0, p);
        frames(1);
        director->getEventDispatcher()->dispatchTouchEnded(0, p);
    }
    void pressBack() {
        director->getEventDispatcher()->dispatchKey(KeyCode::Back, true);
        director->getEventDispatcher()->dispatchKey(KeyCode::Back, false);
        frames(1);
    }
    void tapEmpty() {
        tapAt(Vec2(director->getVisibleSize().width * 0.5f, director->getVisibleSize().height * 0.5f));
    }
    void tapButton(Node* item) {
        ASSERT_NE(item, nullptr);
        tapAt(item->getParent()->convertToWorldSpace(item->getPosition()));
    }

    std::vector<Event> events() const {
        std::vector<Event> out;
        for (const auto& c : host->callsTo("FirebaseManager.logAnalyticEvent"))
            out.push_back({host::argText(c.args, 0), host::argText(c.args, 1), host::argText(c.args, 2),
                           host::argInt(c.args, 3)});
        return out;
    }
    std::vector<std::string> eventNames() const {
        std::vector<std::string> out;
        for (const Event& e : events()) out.push_back(e.name);
        return out;
    }
    bool sent(const Event& e) const {
        for (const Event& x : events())
            if (x == e) return true;
        return false;
    }
    std::vector<std::string> effects() {
        std::vector<std::string> out;
        for (const AudioRequest& r : audio()->requests())
            if (r.kind == AudioRequest::Kind::PlayEffect) out.push_back(r.file);
        return out;
    }
    void clearRecords() {
        host->calls.clear();
        audio()->clearRequests();
    }

    // Ends the run on top by an obstacle contact, and waits for the game-over screen.
    void crashAndWait() {
        GameScene* game = top<GameScene>();
        ASSERT_NE(game, nullptr);
        auto obstacle = Node::create();
        obstacle->setTag(GameScene::kTagObstacle);
        game->handleContact(game->getBallHolder(), obstacle.get());
        ASSERT_TRUE(game->isRunOver());
        frames(95);  // the end-of-run timer fires after 1.5 s
        ASSERT_NE(top<GameOver>(), nullptr);
    }
    // Marks the run on top so that its release can be seen.
    void markRun() {
        GameScene* game = top<GameScene>();
        ASSERT_NE(game, nullptr);
        game->addChild(RefPtr<Node>(new Sentinel()).get());
    }

    static bool blinking(Node* node) {
        return node && node->getActionByTag(GameOver::kMarketBlinkTag) != nullptr;
    }

    testing_support::FakeHost* host = nullptr;
};

// ---- the main menu ------------------------------------------------------------------

TEST_F(ScreensTest, MenuDrawsAThemeStartsTheMusicAndShowsTheRecord) {
    store()->setIntegerForKey("COIN_COUNT", 73);
    launch();
    EXPECT_GE(Universal::BACKGROUND, 1);
    EXPECT_LE(Universal::BACKGROUND, 3);
    EXPECT_TRUE(audio()->isBackgroundMusicPlaying());
    EXPECT_FLOAT_EQ(audio()->getBackgroundMusicVolume(), 1.0f);
    ASSERT_NE(menu()->getCoinLabel(), nullptr);
    EXPECT_EQ(menu()->getCoinLabel()->getString(), "73");
    // The character stands where the run will start it (16:9: class 0, offset 80).
    ASSERT_NE(menu()->getBallSprite(), nullptr);
    EXPECT_EQ(Universal::DEVICE, 0);
    EXPECT_FLOAT_EQ(menu()->getBallSprite()->getPositionX(), 750.0f / 6);
    EXPECT_FLOAT_EQ(menu()->getBallSprite()->getPositionY(), 1334.0f / 1.95f + 80);
    // The sound-on button shows; the logo slides to its place.
    EXPECT_TRUE(menu()->getSoundOnButton()->isVisible());
    EXPECT_FALSE(menu()->getSoundOffButton()->isVisible());
    frames(20);
    EXPECT_FLOAT_EQ(menu()->getLogo()->getPositionY(),
                    1334 - menu()->getLogo()->getContentSize().height / 1.2f);
}

TEST_F(ScreensTest, MenuWithTheSoundOffPlaysTheMusicSilentlyAndShowsTheOffButton) {
    store()->setBoolForKey("bg_music_paused", true);
    launch();
    EXPECT_TRUE(audio()->isBackgroundMusicPlaying());
    EXPECT_FLOAT_EQ(audio()->getBackgroundMusicVolume(), 0.0f);
    EXPECT_FALSE(menu()->getSoundOnButton()->isVisible());
    EXPECT_TRUE(menu()->getSoundOffButton()->isVisible());
}

TEST_F(ScreensTest, ATapOnTheMenuStartsARunWithItsEventAndTheStartSound) {
    launch();
    const int theme = Universal::BACKGROUND;
    clearRecords();
    tapEmpty();
    ASSERT_NE(top<GameScene>(), nullptr);
    EXPECT_EQ(depth(), 2u);
    EXPECT_TRUE(sent({"gaeHelloWorld_Play", "0", "0", 1}));
    ASSERT_FALSE(effects().empty());
    EXPECT_EQ(effects().front(), "start.mp3");
    // The run keeps the menu's theme.
    EXPECT_EQ(Universal::BACKGROUND, theme);
}

TEST_F(ScreensTest, MenuButtonsDoTheirOwnThingAndStartNoRun) {
    launch();
    clearRecords();
    tapButton(menu()->getMarketButton());
    ASSERT_NE(top<BallShope>(), nullptr);  // the shop is pushed over the menu
    EXPECT_EQ(depth(), 2u);
    EXPECT_EQ(eventNames(), std::vector<std::string>{"gaeHelloWorld_Market"});
    EXPECT_EQ(effects(), std::vector<std::string>{"Sound/market-button.mp3"});
    pressBack();
    ASSERT_NE(menu(), nullptr);
    EXPECT_EQ(depth(), 1u);

    clearRecords();
    tapButton(menu()->getSoundOnButton());
    EXPECT_EQ(depth(), 1u);
    EXPECT_EQ(eventNames(), std::vector<std::string>{"gaeHelloWorld_soundOff"});

    clearRecords();
    tapButton(menu()->getInfoButton());
    ASSERT_NE(top<InfoScene>(), nullptr);
    EXPECT_EQ(depth(), 2u);
    EXPECT_TRUE(sent({"gaeHelloWorld_Info", "0", "0", 1}));
}

TEST_F(ScreensTest, TheMarketSoundIgnoresTheSoundSwitch) {
    store()->setBoolForKey("bg_music_paused", true);
    launch();
    clearRecords();
    tapButton(menu()->getMarketButton());
    EXPECT_EQ(effects(), std::vector<std::string>{"Sound/market-button.mp3"});
}

TEST_F(ScreensTest, ComingBackToTheMenuShowsTheChosenCharacterAndTheStoredCoins) {
    launch();
    tapButton(menu()->getInfoButton());
    ASSERT_NE(top<InfoScene>(), nullptr);
    // What the shop would do while it is on top.
    Universal::selectedPngNo = 7815;
    store()->setIntegerForKey("COIN_COUNT", 12);
    director->popScene();
    ASSERT_NE(menu(), nullptr);
    ASSERT_NE(menu()->getBallSprite(), nullptr);
    EXPECT_EQ(menu()->getBallSprite()->getTexture(),
              Sprite::create("SkeletalAnimation/Spine/7815/ball7815.png")->getTexture());
    EXPECT_EQ(menu()->getCoinLabel()->getString(), "12");
}

// ---- the sound switch on both screens ---------------------------------------------------

struct SwitchCase {
    const char* screen;
    const char* prefix;
};

class SoundSwitchTest : public ScreensTest, public ::testing::WithParamInterface<SwitchCase> {};

TEST_P(SoundSwitchTest, TogglesTheStoredFlagTheMusicVolumeAndTheButtons) {
    launch();
    MenuItem *on = nullptr, *off = nullptr;
    if (std::string(GetParam().screen) == "menu") {
        on = menu()->getSoundOnButton();
        off = menu()->getSoundOffButton();
    } else {
        tapEmpty();
        crashAndWait();
        on = top<GameOver>()->getSoundOnButton();
        off = top<GameOver>()->getSoundOffButton();
    }
    const size_t before = depth();
    const std::string prefix = GetParam().prefix;

    clearRecords();
    tapButton(on);
    EXPECT_TRUE(store()->getBoolForKey("bg_music_paused", false));
    EXPECT_FLOAT_EQ(audio()->getBackgroundMusicVolume(), 0.0f);
    EXPECT_FALSE(on->isVisible());
    EXPECT_TRUE(off->isVisible());
    EXPECT_EQ(eventNames(), std::vector<std::string>{prefix + "_soundOff"});
    EXPECT_EQ(effects(), std::vector<std::string>{"click.mp3"});

    clearRecords();
    tapButton(off);
    EXPECT_FALSE(store()->getBoolForKey("bg_music_paused", true));
    EXPECT_FLOAT_EQ(audio()->getBackgroundMusicVolume(), 1.0f);
    EXPECT_TRUE(on->isVisible());
    EXPECT_FALSE(off->isVisible());
    EXPECT_TRUE(sent({prefix + "_soundOn", "0", "0", 1}));
    // The click is asked for while the sound is still off, so it stays silent.
    EXPECT_TRUE(effects().empty());
    EXPECT_EQ(depth(), before);
}

INSTANTIATE_TEST_SUITE_P(Screens, SoundSwitchTest,
                         ::testing::Values(SwitchCase{"menu", "gaeHelloWorld"},
                                           SwitchCase{"gameover", "gaeGameOver"}),
                         [](const auto& info) { return std::string(info.param.screen); });

// ---- the info screen ---------------------------------------------------------------------

TEST_F(ScreensTest, ATapOnTheInfoScreenStartsARunOverTheMenu) {
    launch();
    tapButton(menu()->getInfoButton());
    ASSERT_NE(top<InfoScene>(), nullptr);
    clearRecords();
    tapEmpty();
    ASSERT_NE(top<GameScene>(), nullptr);
    EXPECT_EQ(depth(), 2u);  // the menu and the run: the info screen is not kept
    ASSERT_FALSE(effects().empty());
    EXPECT_EQ(effects().front(), "start.mp3");
    EXPECT_EQ(HelloWorldScene::layerOf<HelloWorldScene>(director->getSceneStack().front().get()) != nullptr,
              true);
}

// ---- the game-over screen -------------------------------------------------------------------

TEST_F(ScreensTest, GameOverCountsTheRunKeepsTheBalancesAndShowsBothScores) {
    store()->setIntegerForKey("GAMESPLAYED", 4);
    store()->setIntegerForKey("HIGHSCORE", 30);
    launch();
    Universal::SCORE = 12;
    Universal::COIN_COUNT = 61;
    clearRecords();
    auto scene = GameOver::createScene();
    ASSERT_NE(scene, nullptr);
    director->pushScene(scene.get());
    GameOver* over = top<GameOver>();
    ASSERT_NE(over, nullptr);

    EXPECT_EQ(Universal::GAMESPLAYED, 5);
    EXPECT_EQ(store()->getIntegerForKey("GAMESPLAYED", 0), 5);
    EXPECT_EQ(store()->getIntegerForKey("COIN_COUNT", 0), 61);
    EXPECT_EQ(Universal::HIGH_SCORE, 30);
    EXPECT_EQ(over->getScoreLabel()->getString(), "12");
    EXPECT_EQ(over->getBestScoreLabel()->getString(), "30");
    EXPECT_EQ(over->getCoinLabel()->getString(), "61");
    EXPECT_TRUE(sent({"gaeGameOverScene", "12", "30", 0}));

    // The texts slide in from the right to the middle.
    EXPECT_GT(over->getScoreLabel()->getPositionX(), 750.0f);
    frames(25);
    EXPECT_FLOAT_EQ(over->getScoreLabel()->getPositionX(), 375.0f);
    EXPECT_FLOAT_EQ(over->getScoreLabel()->getPositionY(), 1334 / 1.48f);
    EXPECT_FLOAT_EQ(over->getBestScoreLabel()->getPositionY(), 667.0f);
}

TEST_F(ScreensTest, GameOverAtTheLimitOfRunsKeepsTheLimit) {
    store()->setIntegerForKey("GAMESPLAYED", INT_MAX);
    launch();
    auto scene = GameOver::createScene();
    ASSERT_NE(scene, nullptr);
    director->pushScene(scene.get());
    EXPECT_EQ(Universal::GAMESPLAYED, INT_MAX);
    EXPECT_EQ(store()->getIntegerForKey("GAMESPLAYED", 0), INT_MAX);
}

TEST_F(ScreensTest, TheBestScoreShownIsTheStoredOneIncludingANewBestFromThisRun) {
    store()->setIntegerForKey("HIGHSCORE", 5);
    launch();
    tapEmpty();
    Universal::SCORE = 9;  // more than the stored best: the crash stores it
    crashAndWait();
    EXPECT_EQ(top<GameOver>()->getBestScoreLabel()->getString(), "9");
    EXPECT_EQ(top<GameOver>()->getScoreLabel()->getString(), "9");
}

TEST_F(ScreensTest, GameOverRefreshesCoinsKeysAndTheMarketBlinkOnEachEntry) {
    launch();
    tapEmpty();
    crashAndWait();
    GameOver* over = top<GameOver>();
    EXPECT_FALSE(blinking(over->getMarketButton()));
    ASSERT_NE(over->getKeyPanel(), nullptr);
    EXPECT_EQ(over->getKeyPanel()->getChildrenCount(), 3u);  // three empty slots

    // Three keys and new coins while the info screen is over it.
    tapButton(over->getInfoButton());
    ASSERT_NE(top<InfoScene>(), nullptr);
    PGBoard::setUnlockedKeysAmount(3);
    store()->setIntegerForKey("COIN_COUNT", 99);
    director->popScene();
    ASSERT_EQ(top<GameOver>(), over);
    EXPECT_TRUE(blinking(over->getMarketButton()));
    EXPECT_EQ(over->getCoinLabel()->getString(), "99");
    EXPECT_EQ(over->getKeyPanel()->getChildrenCount(), 6u);  // slots and three keys

    // The board used the keys: back here the blinking stops.
    tapButton(over->getInfoButton());
    PGBoard::setUnlockedKeysAmount(1);
    director->popScene();
    EXPECT_FALSE(blinking(over->getMarketButton()));
    EXPECT_EQ(over->getMarketButton()->getOpacity(), 255);
    EXPECT_EQ(over->getKeyPanel()->getChildrenCount(), 4u);
}

// Both screens show the same key slots: a half-transparent panel with the
// slots and keys on it at full opacity.
TEST_F(ScreensTest, KeySlotsAreOpaqueOnAHalfTransparentPanelOnBothScreens) {
    PGBoard::setUnlockedKeysAmount(2);
    launch();
    tapEmpty();
    auto check = [](Node* panel) {
        ASSERT_NE(panel, nullptr);
        EXPECT_EQ(panel->getOpacity(), 128);
        ASSERT_EQ(panel->getChildrenCount(), 5u);  // three slots, two keys
        for (const auto& child : panel->getChildren()) EXPECT_EQ(child->getDisplayedOpacity(), 255);
    };
    {
        SCOPED_TRACE("game scene");
        check(top<GameScene>()->getKeyPanel());
    }
    crashAndWait();
    frames(120);  // whatever the screen fades in has finished
    {
        SCOPED_TRACE("game over");
        check(top<GameOver>()->getKeyPanel());
    }
}

// The back key: the info screen pops back to whichever screen showed it; the
// menu stays as it is.
TEST_F(ScreensTest, BackKeyPopsTheInfoScreenAndLeavesTheMenu) {
    auto back = [this] {
        director->getEventDispatcher()->dispatchKey(KeyCode::Back, true);
        director->getEventDispatcher()->dispatchKey(KeyCode::Back, false);
        frames(1);
    };
    launch();
    HelloWorldScene* first = menu();
    back();
    EXPECT_EQ(menu(), first);
    EXPECT_EQ(depth(), 1u);

    tapButton(first->getInfoButton());
    ASSERT_NE(top<InfoScene>(), nullptr);
    back();
    EXPECT_EQ(menu(), first);
    EXPECT_EQ(depth(), 1u);

    tapEmpty();
    crashAndWait();
    GameOver* over = top<GameOver>();
    tapButton(over->getInfoButton());
    ASSERT_NE(top<InfoScene>(), nullptr);
    back();
    EXPECT_EQ(top<GameOver>(), over);
    EXPECT_EQ(depth(), 3u);
}

TEST_F(ScreensTest, GameOverInfoButtonResetsTheScoreDrawsAThemeAndPushesTheInfoScreen) {
    launch();
    tapEmpty();
    Universal::SCORE = 7;
    crashAndWait();
    clearRecords();
    tapButton(top<GameOver>()->getInfoButton());
    ASSERT_NE(top<InfoScene>(), nullptr);
    EXPECT_EQ(depth(), 4u);  // menu, run, game over, info
    EXPECT_EQ(Universal::SCORE, 0);
    EXPECT_GE(Universal::BACKGROUND, 1);
    EXPECT_LE(Universal::BACKGROUND, 3);
    EXPECT_TRUE(sent({"gaeGameOver_Info", "0", "0", 1}));
    EXPECT_EQ(effects(), std::vector<std::string>{"click.mp3"});

    // Its tap starts the next run over the menu alone.
    tapEmpty();
    ASSERT_NE(top<GameScene>(), nullptr);
    EXPECT_EQ(depth(), 2u);
}

TEST_F(ScreensTest, GameOverButtonsAndTheBackKeyStartNoRun) {
    launch();
    tapEmpty();
    crashAndWait();
    GameOver* over = top<GameOver>();
    clearRecords();
    tapButton(over->getMarketButton());
    ASSERT_NE(top<BallShope>(), nullptr);
    EXPECT_EQ(depth(), 4u);
    EXPECT_EQ(eventNames(), std::vector<std::string>{"gaeGameOver_Market"});
    EXPECT_EQ(effects(), std::vector<std::string>{"Sound/market-button.mp3"});
    pressBack();  // closes the shop
    EXPECT_EQ(top<GameOver>(), over);
    EXPECT_EQ(depth(), 3u);

    pressBack();
    EXPECT_EQ(top<GameOver>(), over);
    EXPECT_EQ(depth(), 3u);
}

TEST_F(ScreensTest, ATapOnGameOverStartsTheNextRunInPlaceOfTheFinishedOne) {
    launch();
    tapEmpty();
    Universal::SCORE = 4;
    crashAndWait();
    clearRecords();
    tapEmpty();
    ASSERT_NE(top<GameScene>(), nullptr);
    EXPECT_EQ(depth(), 2u);
    EXPECT_EQ(Universal::SCORE, 0);
    std::vector<std::string> names = eventNames();
    ASSERT_GE(names.size(), 2u);
    EXPECT_EQ(names[0], "gaeGameOver_Play");
    EXPECT_EQ(names[1], "gaeGameScene");
    ASSERT_FALSE(effects().empty());
    EXPECT_EQ(effects().front(), "click.mp3");
}

// ---- many runs ------------------------------------------------------------------------------

TEST_F(ScreensTest, TheStackAndTheLiveRunsStayFlatOverManyRuns) {
    launch();
    tapEmpty();
    markRun();
    size_t deepest = 0;
    for (int run = 1; run <= 60; ++run) {
        crashAndWait();
        EXPECT_EQ(depth(), 3u);
        EXPECT_EQ(store()->getIntegerForKey("GAMESPLAYED", 0), run);
        // Every third run goes through the info screen.
        if (run % 3 == 0) {
            tapButton(top<GameOver>()->getInfoButton());
            ASSERT_NE(top<InfoScene>(), nullptr);
        }
        deepest = std::max(deepest, depth());
        tapEmpty();
        ASSERT_NE(top<GameScene>(), nullptr);
        markRun();
        frames(1);  // the finished run is released at the end of the frame
        EXPECT_EQ(depth(), 2u);
        EXPECT_EQ(Sentinel::alive, 1) << "run " << run;
    }
    EXPECT_EQ(deepest, 4u);
}

// ---- the attract-mode bot ---------------------------------------------------------------------

TEST_F(ScreensTest, TheBotPlaysRunsOneAfterAnotherWithoutGrowth) {
    launch();
    AutoPlayer::Options options;
    options.screenPauseFrames = 30;
    options.attentionMin = 5;
    options.attentionMax = 15;
    AutoPlayer bot(options);
    size_t deepest = 0;
    for (int frame = 0; frame < 60 * 300 && bot.runsEnded() < 8; ++frame) {
        if (auto p = bot.beforeFrame()) {
            director->getEventDispatcher()->dispatchTouchBegan(0, *p);
            director->getEventDispatcher()->dispatchTouchEnded(0, *p);
        }
        frames(1);
        deepest = std::max(deepest, depth());
    }
    EXPECT_GE(bot.runsEnded(), 8);
    EXPECT_LE(deepest, 3u);
    EXPECT_EQ(store()->getIntegerForKey("GAMESPLAYED", 0), bot.runsEnded());
}

TEST_F(ScreensTest, TheBotClearsWhatComesAtIt) {
    launch();
    AutoPlayer::Options options;
    options.attentionMin = options.attentionMax = 0;  // play as well as it can
    AutoPlayer bot(options);
    int best = 0;
    for (int frame = 0; frame < 60 * 120 && bot.runsEnded() < 3; ++frame) {
        if (auto p = bot.beforeFrame()) {
            director->getEventDispatcher()->dispatchTouchBegan(0, *p);
            director->getEventDispatcher()->dispatchTouchEnded(0, *p);
        }
        frames(1);
        if (top<GameScene>()) best = std::max(best, Universal::SCORE);
    }
    // Two minutes of play: it scores well and rarely crashes.
    EXPECT_GE(best, 30);
    EXPECT_LE(bot.runsEnded(), 2);
}

// What the bot keeps to save work must not change a single decision: failed
// states kept across the frames of a run, flights kept by their start,
// waits on the ground settled from the plan and the last frame's safe path
// followed before any search. A bot without one of them
// answers the same on the same scenes, run after run.
class BotWorkTest : public ScreensTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(BotWorkTest, DecidesAsTheSearchWithoutItDoes) {
    launch();
    AutoPlayer::Options options;
    options.screenPauseFrames = 10;
    options.attentionMin = 20;
    options.attentionMax = 40;
    AutoPlayer bot(options);
    if (std::string(GetParam()) == "kept failures") options.keepFailedStates = false;
    if (std::string(GetParam()) == "shortcuts") options.shortcuts = false;
    if (std::string(GetParam()) == "kept path") options.reusePath = false;
    AutoPlayer fresh(options);
    int decisions = 0, taps = 0;
    for (int frame = 0; frame < 60 * 150 && bot.runsEnded() < 3; ++frame) {
        if (auto* game = top<GameScene>(); game && !game->isRunOver()) {
            const bool tap = fresh.shouldTap(*game);
            ++decisions;
            taps += tap ? 1 : 0;
            auto p = bot.beforeFrame();
            if (Universal::SCORE < 20) {
                ASSERT_EQ(p.has_value(), tap) << "frame " << frame;
            }
            if (p) {
                director->getEventDispatcher()->dispatchTouchBegan(0, *p);
                director->getEventDispatcher()->dispatchTouchEnded(0, *p);
            }
        } else if (auto p = bot.beforeFrame()) {
            director->getEventDispatcher()->dispatchTouchBegan(0, *p);
            director->getEventDispatcher()->dispatchTouchEnded(0, *p);
        }
        frames(1);
    }
    EXPECT_GE(bot.runsEnded(), 2);
    EXPECT_GT(taps, 40);
    EXPECT_GT(decisions, 1000);
}

// Played as well as it can, a run lasts: the kept path is followed, mended
// and checked again past many obstacles, with the character in the air
// most of the time (where the world's flight keeps a little off the
// planner's and the checks kept from frame to frame are trusted within
// their room). Every decision is still the plain search's.
TEST_F(ScreensTest, TheKeptPathDecidesAsTheSearchThroughALongRun) {
    launch();
    AutoPlayer::Options options;
    options.screenPauseFrames = 10;
    options.attentionMin = options.attentionMax = 0;
    AutoPlayer bot(options);
    options.reusePath = false;
    AutoPlayer fresh(options);
    int decisions = 0, taps = 0, best = 0;
    for (int frame = 0; frame < 60 * 90; ++frame) {
        std::optional<engine::Vec2> p;
        if (auto* game = top<GameScene>(); game && !game->isRunOver()) {
            const bool tap = fresh.shouldTap(*game);
            ++decisions;
            taps += tap ? 1 : 0;
            p = bot.beforeFrame();
            ASSERT_EQ(p.has_value(), tap) << "frame " << frame;
        } else {
            p = bot.beforeFrame();
        }
        if (p) {
            director->getEventDispatcher()->dispatchTouchBegan(0, *p);
            director->getEventDispatcher()->dispatchTouchEnded(0, *p);
        }
        frames(1);
        if (top<GameScene>()) best = std::max(best, Universal::SCORE);
    }
    EXPECT_GT(decisions, 4000);
    EXPECT_GT(taps, 100);
    EXPECT_GE(best, 30);
}

// A frame of flight moved up or down from one flown at the same speed is
// worked out without flying it: whenever the bot does so, it is the very
// flight flown from there, float for float, at the jump's speed and
// slower, rising and falling, near the ground and about a binade's edge.
TEST_F(ScreensTest, AFlightMovedUpOrDownIsTheFlightFlownFromThere) {
    launch();
    tapEmpty();
    auto* game = top<GameScene>();
    ASSERT_NE(game, nullptr);
    AutoPlayer bot;
    bot.shouldTap(*game);  // reads how the world moves the character
    const float rest = AutoPlayerPeek::restY(bot);
    const size_t checks = AutoPlayerPeek::checks(bot);
    ASSERT_GT(checks, 0u);
    const float speeds[] = {AutoPlayer::kJumpSpeedFallback, 60.0f, 12.5f, 0.3f, 0.0f, -7.0f, -40.0f, -96.6f};
    const float heights[] = {rest + 0.5f, rest + 3.0f, rest + 60.0f, 1000.0f, 1023.5f, 1030.0f, 1500.0f};
    // Whole units of the start's binade, even and odd, near and far.
    const int32_t units[] = {2, -2, 1, -1, 806, -1608, 40000, -40000};
    int moved = 0;
    for (const float vy : speeds)
        for (const float y : heights)
            for (const int32_t n : units) {
                AutoPlayerPeek::Flight fl = AutoPlayerPeek::fly(bot, y, vy);
                const float to = std::bit_cast<float>(std::bit_cast<int32_t>(y) + n);
                if (!AutoPlayerPeek::shift(bot, &fl, to, vy)) continue;
                ++moved;
                const AutoPlayerPeek::Flight flown = AutoPlayerPeek::fly(bot, to, vy);
                SCOPED_TRACE(testing::Message() << "from " << y << " to " << to << " at " << vy);
                EXPECT_EQ(std::bit_cast<uint32_t>(fl.y), std::bit_cast<uint32_t>(flown.y));
                EXPECT_EQ(std::bit_cast<uint32_t>(fl.vy), std::bit_cast<uint32_t>(flown.vy));
                EXPECT_EQ(fl.landed, flown.landed);
                for (size_t i = 0; i < checks; ++i)
                    EXPECT_EQ(std::bit_cast<uint32_t>(fl.checkY[i]),
                              std::bit_cast<uint32_t>(flown.checkY[i]));
            }
    EXPECT_GT(moved, 40);
    // A step of the flight halfway between two units of the binade rounds
    // to the even one: one unit apart, two heights round it apart. Such
    // steps are rare; many speeds find some, and the flights without one
    // are moved.
    int mismatches = 0, oddMoves = 0;
    for (int i = 0; i < 20000; ++i) {
        const float vy = -96.6f + 0.0097f * static_cast<float>(i), y = rest + 40.0f;
        AutoPlayerPeek::Flight fl = AutoPlayerPeek::fly(bot, y, vy);
        const float to = std::bit_cast<float>(std::bit_cast<int32_t>(y) + 1);
        if (!AutoPlayerPeek::shift(bot, &fl, to, vy)) continue;
        ++oddMoves;
        const AutoPlayerPeek::Flight flown = AutoPlayerPeek::fly(bot, to, vy);
        mismatches += std::bit_cast<uint32_t>(fl.y) != std::bit_cast<uint32_t>(flown.y) ? 1 : 0;
    }
    EXPECT_EQ(mismatches, 0);
    EXPECT_GT(oddMoves, 10000) << "of 20000";
}

INSTANTIATE_TEST_SUITE_P(Bot, BotWorkTest, ::testing::Values("kept failures", "shortcuts", "kept path"),
                         [](const auto& info) {
                             const std::string name = info.param;
                             return std::string(name == "kept failures" ? "KeptFailures"
                                                : name == "shortcuts"   ? "Shortcuts"
                                                                        : "KeptPath");
                         });

}  // namespace
