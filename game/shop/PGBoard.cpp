/*
 * Runs a nine-box prize game paid for with stored keys and adds its prizes to the coin balance.
 * init draws the prize order, then builds the boxes, the two buttons and the key bar, and the key
 * bar step decides which of the buttons or the bar is seen. A tap enters itemsCallback, which
 * books the prize and the spent key in storage first; openBox and finishBox then only play out
 * what is already settled. Without a key the tap goes to watchAds instead, and the finished video
 * returns through provideContentForViewAdd, which refills the keys and rebuilds the bar.
 * displayedCoins trails the stored balance until the counting animation catches up.
 */
#include "game/shop/PGBoard.h"

#include <algorithm>
#include <climits>

#include "engine/action/Actions.h"
#include "engine/audio/Audio.h"
#include "engine/base/Log.h"
#include "engine/base/Random.h"
#include "engine/core/Director.h"
#include "engine/core/Scene.h"
#include "engine/storage/UserDefault.h"
#include "engine/ui/ParticleSystem.h"
#include "game/ads/NativeInterface.h"
#include "game/ads/VEXOFirebaseManager.h"
#include "game/ads/VideoAdsManager.h"
#include "game/shell/GameApplication.h"
#include "game/shell/ResourcePaths.h"
#include "game/shell/SceneFactory.h"
#include "game/shell/Universal.h"
#include "game/shop/AlertView.h"

using namespace engine;

namespace {

// Names the count in the player's stored record. Under another name the keys already held would no
// longer be found and the count would read as the default 0.
constexpr const char* kKey = "puzzleGameUnlockedKeysAmount";
constexpr const char* kTag = "board";

std::string puzzle(const char* name) { return std::string(res::kPuzzleGameFolder) + name; }

// Coins plus a prize, kept within the integer range.
int addCoins(int held, int coins) {
    // The sum is taken in 64 bits because two ints can overflow an int. A balance of INT_MAX plus
    // 35 stays at INT_MAX instead of wrapping to a negative number.
    const long long sum = static_cast<long long>(held) + coins;
    return static_cast<int>(std::clamp<long long>(sum, INT_MIN, INT_MAX));
}

}  // namespace

// ---- the key count --------------------------------------------------------------------------

int PGBoard::getUnlockedKeysAmount() { return engine::UserDefault::getInstance()->getIntegerForKey(kKey, 0); }

// Stores the amount as given, without a range check. The callers here keep it within 0 to 3:
// addUnlockedKeysAmount clamps first, and itemsCallback passes a keysHeld that was at least 1
// before the key was taken off.
void PGBoard::setUnlockedKeysAmount(int amount) {
    engine::UserDefault::getInstance()->setIntegerForKey(kKey, amount);
    engine::UserDefault::getInstance()->flush();
}

void PGBoard::addUnlockedKeysAmount(int amount) {
    // Capped at 3; and never below 0, so spending more than is held cannot
    // leave a negative count behind. The read and the write are one step.
    engine::UserDefault::Batch keys;
    // Widened before the addition so that a large amount cannot overflow before the clamp sees it.
    // With 2 held, adding 3 gives 5 and stores 3; with 1 held, adding -4 gives -3 and stores 0.
    const long long held = getUnlockedKeysAmount();
    const long long total = std::clamp<long long>(held + amount, 0, kMaxUnlockedKeys);
    setUnlockedKeysAmount(static_cast<int>(total));
}

bool PGBoard::isUnlockedKeysFulled() { return getUnlockedKeysAmount() == kMaxUnlockedKeys; }

// ---- building -------------------------------------------------------------------------------

RefPtr<Scene> PGBoard::createScene() { return sceneWithLayer<PGBoard>("PGBoard"); }

RefPtr<PGBoard> PGBoard::create() { return makeInit<PGBoard>(); }

namespace {

// The frame around the board: the cross moved by crossShift (times the
// device scale) from where the panel kit puts it; the banner centred across,
// its bottom bannerAboveCentre (scaled) above the window's middle; the
// market frame behind the boxes at the middle.
struct FrameLayout {
    engine::Vec2 crossShift{10, -10};
    float bannerAboveCentre = 325;
};
constexpr FrameLayout kFrame;

// The banner's texts and coin, in the banner picture's own units: the title
// on the plate; the coin at coinScale, its centre at coinFromCentre from the
// picture's centre; the total below that, at least totalFromCentre right of
// the centre and totalGap clear of the coin's right edge.
struct BannerLayout {
    const char* title = "Best Reward";
    const char* total = "100";
    float fontSize = 36;
    float coinScale = 2;
    engine::Vec2 coinFromCentre{10, -10};
    float totalFromCentre = 65;
    float totalGap = 4;
    float totalBelowCentre = 50;
};
constexpr BannerLayout kBanner;

}  // namespace

// The order of the steps matters. loadAllItems reads the boxes that loadAllData resets, and
// loadUnlockedKeys needs keysHeld, the prize list and both buttons from loadWatchAdsBtn, since it
// sets which of them is visible. A false answer comes only from the panel's own start; a missing
// picture just leaves its part out.
bool PGBoard::init() {
    // A full-window panel that swallows every touch: the background and the cross.
    if (!initWithTouch()) return false;
    loadFrame();
    loadBanner();
    loadMarketFrame();
    // The keys held, this opening's prize order, the boxes, the video
    // button, the key bar and the coin balance.
    keysHeld = std::clamp(getUnlockedKeysAmount(), 0, kMaxUnlockedKeys);
    inputEnabled = true;
    loadAllData();
    loadAllItems();
    loadWatchAdsBtn();
    loadUnlockedKeys();
    loadScoreBar();
    // The back key and the cross go back to the shop. Under the video the
    // back key is the ad's: the board stays for its reward.
    showAsOwnScreen([this] {
        if (!VideoAdsManager::isFullScreenAdOnShow()) onBackKey();
    });
    VEXOFirebaseManager::sendEvent("gaeBestReward_Open");
    return true;
}

void PGBoard::loadFrame() {
    const float s = scale();
    loadBackground(puzzle("puzzle-game-bg.jpg"));
    loadCrossButton(puzzle("puzzle-game-cross-btn.png"));
    // The shift is added to the place the cross was just given, so this has to follow
    // loadCrossButton. With no cross there is nothing to move.
    if (crossMenu)
        crossMenu->setPosition(crossMenu->getPosition() +
                               Vec2(kFrame.crossShift.x * s, kFrame.crossShift.y * s));
}

void PGBoard::loadBanner() {
    // The banner with its texts: the title on the plate at the banner's
    // top, the total beside the coin, lower right of it.
    const float s = scale();
    const float W = panelSize.width, H = panelSize.height;
    auto banner = Sprite::create(puzzle("puzzle-game-banner.png"));
    if (!banner) return;
    banner->setScale(s);
    // Half the scaled height is added so that the banner's bottom edge, not its centre, lies 325
    // scaled units above the middle. A taller picture therefore grows upwards, away from the
    // boxes.
    banner->setPosition(W / 2,
                        H / 2 + banner->getContentSize().height * s / 2 + kFrame.bannerAboveCentre * s);
    addChild(banner.get());
    // The texts and the coin are children of the banner and take its scale, so they are placed in
    // unscaled picture units. The coin comes before the total because the total's place depends on
    // the coin's right edge.
    addBannerTitle(banner.get());
    const float coinRight = addBannerCoin(banner.get());
    addBannerTotal(banner.get(), coinRight);
}

void PGBoard::addBannerTitle(Sprite* banner) {
    const float bw = banner->getContentSize().width, bh = banner->getContentSize().height;
    if (auto title = Label::createWithTTF(kBanner.title, kFont, kBanner.fontSize)) {
        // Centred on the plate, and no wider than it.
        title->setPosition(bw / 2, bh - kBannerPlateCentreFromTop);
        const float width = title->getContentSize().width;
        // Only shrinks, never enlarges: a text 400 wide gets a scale of 300 / 400 = 0.75, one 250
        // wide keeps its size.
        if (width > kBannerPlateTextWidth) title->setScale(kBannerPlateTextWidth / width);
        banner->addChild(title.get());
        bannerTitle = title.get();
    }
}

// Answers the x of the coin's right edge for addBannerTotal. If the coin picture cannot be loaded,
// the answer is the point where its centre would have been, so the total still gets a sensible
// place.
float PGBoard::addBannerCoin(Sprite* banner) {
    const float bw = banner->getContentSize().width, bh = banner->getContentSize().height;
    float coinRight = bw / 2 + kBanner.coinFromCentre.x;
    if (auto coin = Sprite::create("menuCoin.png")) {
        coin->setScale(kBanner.coinScale);
        coin->setPosition(bw / 2 + kBanner.coinFromCentre.x, bh / 2 + kBanner.coinFromCentre.y);
        banner->addChild(coin.get());
        // Half the width times the scale is the plain width only because coinScale is 2; another
        // scale needs another term here. A coin 50 wide has its right edge at 10 + 50 = 60 right
        // of the banner's centre.
        coinRight += coin->getContentSize().width;  // half its width at scale 2
        bannerCoin = coin.get();
    }
    return coinRight;
}

void PGBoard::addBannerTotal(Sprite* banner, float coinRight) {
    const float bw = banner->getContentSize().width, bh = banner->getContentSize().height;
    // The larger of two distances wins. With the coin's edge 60 right of the centre and a text 80
    // wide, the text's centre goes to 60 + 4 + 40 = 104 rather than 65; a narrow text stays at 65.
    if (auto total = Label::createWithTTF(kBanner.total, kFont, kBanner.fontSize)) {
        // Clear of the coin's right edge.
        const float x = std::max(bw / 2 + kBanner.totalFromCentre,
                                 coinRight + kBanner.totalGap + total->getContentSize().width / 2);
        total->setPosition(x, bh / 2 - kBanner.totalBelowCentre);
        banner->addChild(total.get());
        bannerTotal = total.get();
    }
}

void PGBoard::loadMarketFrame() {
    // The frame behind the boxes.
    const float s = scale();
    if (auto market = Sprite::create(puzzle("puzzle-game-market-bg.png"))) {
        market->setScale(s);
        market->setPosition(panelSize.width / 2, panelSize.height / 2);
        addChild(market.get());
    }
}

// Closes the boxes and draws the order of the prizes. Each prize collects about as many draws as
// its weight, and the list is then sorted by draws, so heavy weights tend to the front without
// being certain of it. The exchange loops start q at 0 on each pass and still end in falling
// order. No prize belongs to a box yet; itemsCallback makes that link at the tap.
void PGBoard::loadAllData() {
    int total = 0;
    for (size_t j = 0; j < kPrizes.size(); ++j) {
        rewardItems[j] = RewardItem{kPrizes[j].kind, kPrizes[j].coins, false, 0};
        boxes[j] = Box{};
        total += kPrizes[j].weight;
    }
    // total + 1 weighted draws; a draw of total + 1 counts for none.
    auto& random = Random::instance();
    // The weights add up to 460, so this runs 461 times.
    for (int d = 0; d <= total; ++d) {
        // Gives r from 1 to 461. Weights are taken off in turn until r is no longer positive: r =
        // 100 becomes 10 after the first prize (90) and -70 after the second (80), so the second
        // gets the draw. r = 461 is still 1 after the last prize and is not counted.
        int r = random.between(0, total) + 1;
        for (size_t j = 0; j < kPrizes.size(); ++j) {
            r -= kPrizes[j].weight;
            if (r <= 0) {
                rewardItems[j].draws += 1;
                break;
            }
        }
    }
    // Most drawn first, by the exchange procedure.
    for (size_t p = 0; p < rewardItems.size(); ++p)
        for (size_t q = 0; q < rewardItems.size(); ++q)
            if (rewardItems[p].draws > rewardItems[q].draws) std::swap(rewardItems[p], rewardItems[q]);
}

// Builds the nine boxes afresh from their state, dropping the former layer with its icons and
// running pulses. finishBox calls it again to turn the opened icon into the coin and its amount.
void PGBoard::loadAllItems() {
    if (itemsLayer) itemsLayer->removeFromParent();
    itemsLayer = Node::create();
    addChild(itemsLayer.get(), 1);
    const float s = scale();
    for (int i = 0; i < 9; ++i) {
        auto item = createButton(puzzle("puzzle-game-slot.png"));
        // Stored before the null test, so that a box whose picture fails leaves null here and not
        // the button of the former layer.
        _items[i] = item;
        if (!item) continue;
        item->setScale(s);
        // itemsCallback reads the box number back from this tag.
        item->setTag(i);
        item->setCallback([this](Ref* sender) { itemsCallback(sender); });
        const Size size = item->getContentSize();
        if (boxes[i].state != 1) {
            if (auto icon = Sprite::create(puzzle("puzzle-game-locked-icon.png"))) {
                icon->setPosition(size.width / 2, size.height / 2);
                icon->runAction(
                    RepeatForever::create(
                        Sequence::create(ScaleTo::create(0.75f, 0.95f), ScaleTo::create(0.75f, 1.05f)).get())
                        .get());
                // The tag lets openBox find this icon again and change its picture. Boxes already
                // open carry no such child.
                item->addChild(icon.get(), 0, kIconTag);
            }
        } else {
            if (auto coin = Sprite::create("menuCoin.png")) {
                coin->setPosition(size.width / 2, size.height / 2 + coin->getContentSize().height / 4);
                item->addChild(coin.get());
            }
            if (auto amount = Label::createWithTTF(std::to_string(boxes[i].coins), kFont, 28)) {
                amount->setPosition(size.width / 2, size.height / 2 - 35);
                item->addChild(amount.get());
            }
        }
        auto menu = Menu::create(item);
        // The menu is what gets placed; the button keeps its own position inside it. One menu for
        // each box lets getItemPosition serve both here and as the goal of the flying key.
        menu->setPosition(getItemPosition(i));
        itemsLayer->addChild(menu.get(), 1);
    }
}

// Makes both buttons at one and the same spot, which the key bar shares, and hides them.
// loadUnlockedKeys must run afterwards to show the one that fits.
void PGBoard::loadWatchAdsBtn() {
    const float s = scale();
    const Vec2 at(panelSize.width / 2, panelSize.height / 2 - 475 * s);
    watchAdsButton = createButton(puzzle("btn-puzzle-game-watch-ads.png"));
    unlockBallButton = createButton(puzzle("btn-rect-cir-green-nor.png"));
    int tag = 0;
    for (MenuItem* button : {watchAdsButton.get(), unlockBallButton.get()}) {
        // Counted before the null test, so the second button keeps tag 1 even when the first could
        // not be made. btnAdsCallback tells the buttons apart by these tags.
        const int t = tag++;
        if (!button) continue;
        button->setScale(s);
        button->setTag(t);
        button->setVisible(false);
        button->setCallback([this](Ref* sender) { btnAdsCallback(sender); });
        auto menu = Menu::create(button);
        menu->setPosition(at);
        addChild(menu.get(), 1);
    }
    if (unlockBallButton) {
        const Size b = unlockBallButton->getContentSize();
        if (auto text = Label::createWithTTF("Unlock Ball", kFont, 32)) {
            text->enableOutline(Color4B(0, 0, 0, 255), 2);
            StorePanel::addLabelShadow(text.get());
            text->setPosition(b.width / 2, b.height / 2 + 7.5f);
            unlockBallButton->addChild(text.get());
        }
    }
}

// Rebuilds the key bar and picks what stands in the shared spot below the boxes: the bar while
// keys are held, the video button when there are none, and the unlock button once the prizes are
// gone, whatever the key count. It has to be called after each change of keysHeld or of the
// collected prizes.
void PGBoard::loadUnlockedKeys() {
    if (keyBar) keyBar->removeFromParent();
    const float s = scale();
    keyBar = Sprite::create(puzzle("puzzle-game-unlocked-bg.png"));
    if (keyBar) {
        keyBar->setScale(s);
        keyBar->setPosition(panelSize.width / 2, panelSize.height / 2 - 475 * s);
        addChild(keyBar.get(), 1);
        const Size bar = keyBar->getContentSize();
        for (int i = 0; i < kMaxUnlockedKeys; ++i) {
            auto slot = Sprite::create(puzzle("puzzle-game-unlocked-key-back.png"));
            if (!slot) continue;
            const Size sl = slot->getContentSize();
            // Places the three slots at one step left of the bar's centre, on it, and one step
            // right, a step being the slot's width plus 25. getKeysPosition uses a fixed step of
            // 95, which equals this one for a slot 70 wide, so a new slot picture may call for a
            // change there too.
            slot->setPosition(bar.width / 2 - (1 - i) * (sl.width + 25), bar.height / 2);
            keyBar->addChild(slot.get());
            // Keys fill the bar from the left, so the one spent next is the rightmost, number
            // keysHeld - 1.
            if (i < keysHeld) {
                if (auto key = Sprite::create(puzzle("puzzle-game-unlocked-key.png"))) {
                    key->setPosition(sl.width / 2, sl.height / 2);
                    slot->addChild(key.get());
                }
            }
        }
        if (keysHeld > 0) {
            if (auto hint = Label::createWithTTF("Tap To Open", kFont, 50)) {
                hint->setPosition(bar.width / 2, bar.height + 75);
                keyBar->addChild(hint.get());
            }
        }
    }
    const bool haveKeys = keysHeld > 0;
    if (keyBar) keyBar->setVisible(haveKeys);
    if (watchAdsButton) watchAdsButton->setVisible(!haveKeys);
    // Checked last because it overrides the choice made just above: keys may be left over when the
    // ninth prize is taken, and the bar must then still give way to the unlock button.
    if (isCollectCompleted()) {
        VEXOFirebaseManager::sendEvent("gaeBestReward_AllItemsCollected");
        if (keyBar) keyBar->setVisible(false);
        if (watchAdsButton) watchAdsButton->setVisible(false);
        if (unlockBallButton) unlockBallButton->setVisible(true);
    }
}

void PGBoard::loadScoreBar() {
    const float s = scale();
    const float W = panelSize.width, H = panelSize.height;
    Universal::COIN_COUNT = Universal::getCoins();
    // From here on this is the number the label shows, not the balance. It falls behind when a
    // prize is stored and is brought up again by showResourceValueIncremental.
    displayedCoins = Universal::COIN_COUNT;
    // The text box is 175 scaled units narrower than the window and centred, so the right-aligned
    // number ends 87.5 scaled units before the right edge and leaves room for the coin.
    coinCountLabel =
        Label::createWithTTF(std::to_string(displayedCoins), kFont, 40 * s, Size(W - 175 * s, 100 * s),
                             TextHAlignment::Right, TextVAlignment::Center);
    if (coinCountLabel) {
        coinCountLabel->setPosition(W / 2, H - 75 * s);
        addChild(coinCountLabel.get(), 1);
    }
    coinIcon = Sprite::create("menuCoin.png");
    if (coinIcon) {
        coinIcon->setScale(1.5f * s);
        // Half the drawn width is taken off so that the coin's right edge stays 15 scaled units
        // from the window's edge whatever the picture's size.
        coinIcon->setPosition(W - coinIcon->getContentSize().width * 1.5f * s / 2 - 15 * s, H - 75 * s);
        addChild(coinIcon.get());
    }
}

// ---- positions and state ------------------------------------------------------------------------

Vec2 PGBoard::getItemPosition(int i) const {
    const float s = scale();
    // Boxes run from left to right and top to bottom. Number 5 has column 5 % 3 - 1 = 1 and row 1
    // - 5 / 3 = 0, which puts it 195 scaled units right of the centre in the middle row.
    return Vec2(panelSize.width / 2 + (i % 3 - 1) * 195 * s, panelSize.height / 2 + (1 - i / 3) * 190 * s);
}

Vec2 PGBoard::getKeysPosition(int k) const {
    const float s = scale();
    // k = 0, 1, 2 gives -95, 0 and 95 scaled units from the centre, at the height of the key bar.
    return Vec2(panelSize.width / 2 + (95 * k - 95) * s, panelSize.height / 2 - 475 * s);
}

// A prize counts as collected from the tap on, not from the end of the animation, so this turns
// true while the ninth box is still opening.
bool PGBoard::isCollectCompleted() const {
    return std::all_of(rewardItems.begin(), rewardItems.end(),
                       [](const RewardItem& r) { return r.collected; });
}

int PGBoard::currentCollectableItemsIndex() const {
    for (size_t j = 0; j < rewardItems.size(); ++j)
        if (!rewardItems[j].collected) return static_cast<int>(j);
    // With no prize left the answer is also 0, so it cannot be told from a free first prize.
    // itemsCallback is not misled: it gets this far only with a closed box, and as each opened box
    // takes one prize, a closed box means one is left.
    return 0;
}

// ---- opening a box -------------------------------------------------------------------------------

void PGBoard::itemsCallback(Ref* sender) {
    auto* item = dynamic_cast<Node*>(sender);
    if (!item) return;
    const int i = item->getTag();
    if (i < 0 || i >= 9) return;
    // An open box, or a box still opening, takes no tap.
    if (boxes[i].state == 1 || !inputEnabled) return;
    // The tap's sound; with no key the tap offers the video instead.
    playEffect("tap-reward.mp3");
    if (keysHeld < 1) {
        watchAds();
        return;
    }
    // The next prize of the drawn order goes into this box.
    inputEnabled = false;
    // The number of the tapped box plays no part in the choice of the prize; it only decides where
    // the prize is shown.
    const int k = currentCollectableItemsIndex();
    rewardItems[k].collected = true;
    // The state turns to 1 at once, which bars a second tap on this box, though its closed icon
    // stays on screen until openBox changes it.
    boxes[i] = Box{rewardItems[k].kind, rewardItems[k].coins, 1};
    // The prize and the key it costs are stored together: a kill between
    // them would pay the same key again.
    engine::UserDefault::Batch opening;
    // Starts from the stored balance and not from the number on the label, which may still be
    // counting up. setCoins takes no amount, so COIN_COUNT has to hold the new sum before it is
    // called.
    Universal::COIN_COUNT = addCoins(Universal::getCoins(), rewardItems[k].coins);
    Universal::setCoins();
    // The tap reported (the best prize also on its own).
    VEXOFirebaseManager::sendEvent("gaeBestReward_ItemClicked");
    if (rewardItems[k].kind == 3 && rewardItems[k].coins == kBestCoins)
        VEXOFirebaseManager::sendEvent("gaeBestReward_BestItemClicked");
    // The key flies to the box and leaves the bar.
    unlockedKeyPressed(keysHeld - 1, i);
    // Must follow the call above, which needed the old count: with 3 held the key flies from place
    // 2, and 2 remain.
    keysHeld -= 1;
    setUnlockedKeysAmount(keysHeld);
    opening.commit();
    loadUnlockedKeys();
    // The box opens, then its coins fly to the balance.
    runAction(Sequence::create(DelayTime::create(0.85f), CallFunc::create([this, i] { openBox(i); }),
                               DelayTime::create(0.5f), CallFunc::create([this, i] { finishBox(i); }))
                  .get());
}

// Runs 0.85 seconds after the tap. Only the icon's picture is changed, so its pulse goes on, and
// the sparkle is hung on the icon and goes away with it when finishBox rebuilds the boxes. The
// sound is played even if there is no icon.
void PGBoard::openBox(int i) {
    MenuItem* item = getItem(i);
    auto* icon = item ? item->getChildByTag<Sprite>(kIconTag) : nullptr;
    playEffect("box-open.mp3");
    if (!icon) return;
    icon->setTexture(puzzle("puzzle-game-open-box-icon.png"));
    if (auto sparkle = ParticleSystem::create(puzzle("boxopen.plist"))) {
        sparkle->setPosition(icon->getContentSize().width / 2, icon->getContentSize().height / 2);
        icon->addChild(sparkle.get());
    }
}

void PGBoard::finishBox(int i) {
    playEffect("jump-reward-open.mp3");
    itemsCollected(boxes[i].kind, i);
    loadAllItems();
    // Taps are taken again only now, 1.35 seconds after the tap at the earliest. Until then the
    // rebuild could remove a second box's icon in the middle of its opening.
    inputEnabled = true;
}

void PGBoard::unlockedKeyPressed(int k, int i) {
    auto key = Sprite::create(puzzle("puzzle-game-unlocked-key.png"));
    if (!key) return;
    const float s = scale();
    const Vec2 from = getKeysPosition(k), to = getItemPosition(i);
    key->setScale(s);
    key->setPosition(from);
    // Drawn above the layer of boxes and the key bar, which both lie at 1, so the key is not
    // hidden on its way.
    addChild(key.get(), 10);
    // The key is in flight for 0.75 seconds and rests for 0.2, so it lies on the box when openBox
    // runs at 0.85 seconds and is gone at 0.95, well before finishBox.
    key->runAction(
        Sequence::create(BezierTo::create(0.75f, BezierConfig{to, Vec2(from.x - 100 * s, from.y),
                                                              Vec2(to.x - 150 * s, to.y - 75 * s)}),
                         DelayTime::create(0.2f), RemoveSelf::create())
            .get());
}

void PGBoard::itemsCollected(int, int i) {
    const float s = scale();
    // Aims at the middle of the balance coin: 15 scaled units of margin plus 37.5, half the width
    // of a picture 50 wide drawn at 1.5. loadScoreBar works the same point out from the real
    // picture, so a new coin size has to be followed here.
    const Vec2 target(panelSize.width - 37.5f * s - 15 * s, panelSize.height - 75 * s);
    if (auto fly = ResourceClaimAnimation::create(3, 10, getItemPosition(i), target))
        addChild(fly.get(), 100);
    // itemsCallback has already stored the prize, so a difference means that the label is behind.
    // Its count starts a second later, and the balance is read again at that moment.
    const int stored = Universal::getCoins();
    if (stored != displayedCoins) {
        runAction(Sequence::create(DelayTime::create(1.0f), CallFunc::create([this] {
                                       showResourceScaleEffect(coinIcon.get());
                                       showResourceValueIncremental(3, coinCountLabel.get(), displayedCoins,
                                                                    Universal::getCoins());
                                   }))
                      .get());
    }
}

void PGBoard::showResourceScaleEffect(Node* picture) {
    if (!picture) return;
    picture->stopAllActions();
    const float c = picture->getScale();
    picture->runAction(Sequence::create(ScaleTo::create(0.07f, 1.15f * c),
                                        ScaleTo::create(0.1f, 0.85f * scale()),
                                        ScaleTo::create(0.1f, 1.15f * c), ScaleTo::create(0.125f, c))
                           .get());
}

// Moves the shown number a quarter of the remaining gap towards the goal, at least by 1, and calls
// itself again after 0.05 seconds, so the count slows down near its end. From 100 to 135 it shows
// 108, 114, 119, 123, 126, 128, and then goes up by ones. It works downwards in the same way.
void PGBoard::showResourceValueIncremental(int kind, Label* label, int from, int to) {
    if (from == 0 && to == 0) {
        if (label) label->setString("0");
        if (kind == 3) displayedCoins = to;
        return;
    }
    // Ends the count: after the goal has been shown, one more scheduled call arrives here with
    // both numbers equal.
    if (from == to) return;
    // Taken in 64 bits, as the distance between two ints may not fit in one.
    const long long gap = static_cast<long long>(to) - from;
    const long long step = (gap > 0 ? gap : -gap) / 4;
    long long next = gap > 0 ? from + (step ? step : 1) : from - (step ? step : 1);
    next = gap > 0 ? std::min<long long>(next, to) : std::max<long long>(next, to);
    const int shown = static_cast<int>(next);
    if (kind == 3) displayedCoins = shown;
    if (label) label->setString(std::to_string(shown));
    // Holds the label until the scheduled call has run. A null label is allowed: the count still
    // runs and brings displayedCoins to the goal.
    RefPtr<Label> keep(label);
    scheduleOnce(
        [this, kind, keep, shown, to](float) { showResourceValueIncremental(kind, keep.get(), shown, to); },
        0.05f, "countCoins");
}

// ---- videos ------------------------------------------------------------------------------------------

void PGBoard::watchAds() {
    VEXOFirebaseManager::sendEvent("gaeBestReward_AdsWatchClicked");
    VideoAdsManager* ads = VideoAdsManager::sharedManager();
    if (ads->isVideoAdsAvailable()) {
        VEXOFirebaseManager::sendEvent("gaeBestReward_AdsWatched");
        // The source and the cleared closeHandled are set before the video starts, so they are in
        // place for whatever the ad reports. The board passes itself as the delegate, which is why
        // beforeRemoval has to withdraw it.
        GameApplication::sharedApplication()->videoAdSource = "PGBoard";
        ads->closeHandled = false;
        ads->showVideoAds(this);
        return;
    }
    std::string message = "Please wait. Ad is loading...";
    // Brings the connection flag up to date before it is read to choose between the two messages.
    ads->setConnectedToInternet();
    if (!ads->connectedToInternet)
        message = "You are now offline. Enable internet connection to get rewards.";
    if (auto alert = AlertView::create("WATCH AD", message, nullptr)) {
        alert->addButtonWithTitle("OK");
        addChild(alert.get(), 100);
    }
}

void PGBoard::provideContentForViewAdd(const std::string&) {
    auto* store = UserDefault::getInstance();
    {
        // The reward is taken and the keys refilled in one write.
        UserDefault::Batch refill;
        // The stored flag marks a video watched to its end and is used up with the refill, so a
        // second call for the same video adds nothing. Returning here leaves keys and bar as they
        // were.
        if (!store->getBoolForKey(res::kIsAdWatchCompleted, false)) return;
        store->setBoolForKey(res::kIsAdWatchCompleted, false);
        // Adding 3 under the cap of 3 fills the count from whatever was held: 0 + 3 and 2 + 3 both
        // end at 3.
        addUnlockedKeysAmount(3);
    }
    VEXOFirebaseManager::sendEvent("gaeBestReward_AdsWatchCompleted");
    // Taken from storage again because addUnlockedKeysAmount changes only the stored count; the
    // bar is drawn from keysHeld.
    keysHeld = getUnlockedKeysAmount();
    loadUnlockedKeys();
}

void PGBoard::btnAdsCallback(Ref* sender) {
    auto* button = dynamic_cast<Node*>(sender);
    if (!button) return;
    if (button->getTag() == 0)
        watchAds();
    else if (button->getTag() == 1)
        removeFromParent();
}

// ---- going ---------------------------------------------------------------------------------------------

void PGBoard::onBackKey() {
    // Serves the cross as well as the back key. The unlock button leaves through removeFromParent
    // directly and so does not send this event.
    VEXOFirebaseManager::sendEvent("gaeBestReward_BackKey");
    removeFromParent();
}

void PGBoard::beforeRemoval() {
    // A video still out finds no one to reward.
    if (VideoAdsManager* ads = VideoAdsManager::existingManager()) ads->forgetDelegate(this);
}

void PGBoard::afterRemoval() { NativeInterface::playSound(6); }
