/*
 * Runs the character market: a sideways scroll of character pages, a stage with the character in
 * use, and buttons that unlock a random character for coins or open the reward board. A cell's
 * node name holds its lock state on screen and a stored flag keeps it between runs, so an unlock
 * changes both. Slots start at 100 and positions in characterButtons at 0, with fixed offsets
 * between slot, id and position. Selection, coins and prices live in Universal; a finished scroll,
 * a purchase and a return to the screen refresh the price and the pulse from them.
 */
#include "game/shop/BallShope.h"

#include <algorithm>
#include <climits>
#include <cmath>

#include "engine/action/Actions.h"
#include "engine/audio/Audio.h"
#include "engine/base/Log.h"
#include "engine/base/Random.h"
#include "engine/core/Director.h"
#include "engine/core/Scene.h"
#include "engine/storage/UserDefault.h"
#include "game/ads/VEXOFirebaseManager.h"
#include "game/shell/BallProperties.h"
#include "game/shell/ResourcePaths.h"
#include "game/shell/SceneFactory.h"
#include "game/shell/Universal.h"
#include "game/shop/PGBoard.h"

using namespace engine;

namespace {

constexpr const char* kTag = "shop";

std::string shopPicture(const char* name) { return std::string(res::kShopImagesFolder) + name; }

// A stored price that cannot be one (zero or below) reads as the base price,
// so a purchase never adds coins.
int sanePrice(int stored, int base) { return stored > 0 ? stored : base; }

}  // namespace

RefPtr<Scene> BallShope::createScene() { return sceneWithLayer<BallShope>("BallShope"); }

RefPtr<BallShope> BallShope::create() { return makeInit<BallShope>(); }

bool BallShope::init() {
    // A full-window panel that swallows every touch, on the first page.
    if (!initWithTouch()) return false;
    // Set before the buttons are built, as the first price shown is that of currentPage.
    currentPage = 0;
    shuffleCount = 0;
    // The background picture, darkened by the dim layer.
    loadBackground(shopPicture("bg-shop.png"));
    loadBackgroundColor();
    if (dimLayer) {
        // About 30 percent cover: 76 / 255 is 0.298.
        dimLayer->setOpacity(76);
        dimLayer->setLocalZOrder(0);
    }
    // The title, and the back arrow in the cross's place.
    loadTitleLabel();
    loadCrossButton(shopPicture("back-btn.png"));
    if (crossMenu) crossMenu->setPosition(crossMenu->getPosition() + Vec2(10 * scale(), -10 * scale()));
    // The first character always owned; the pages of characters, the unlock
    // and board buttons, the stage with the coin balance, and the unlock
    // button's pulse when a purchase is in reach.
    checKfirstProduct();
    loadScrollView();
    loadPurchaseButton();
    loadBallLabel();
    checkPurchaseButtonHighlight();
    // The back key and the cross go back to the screen that pushed the shop.
    showAsOwnScreen([this] { onBackKey(); });
    return true;
}

void BallShope::loadTitleLabel() {
    // An earlier title is taken down first, so calling this again does not stack two labels.
    if (titleLabel) {
        titleLabel->removeFromParent();
        titleLabel.reset();
    }
    const float s = scale();
    titleLabel = Label::createWithTTF("Market", kFont, 50 * s, Size(panelSize.width, 100 * s),
                                      TextHAlignment::Center, TextVAlignment::Center);
    if (!titleLabel) return;
    titleLabel->setPosition(panelSize.width / 2, panelSize.height - 35 * s);
    titleLabel->setTextColor(Color4B(255, 255, 255, 255));
    addChild(titleLabel.get(), 2);
}

// Slot 100 is the first cell. This has to run before loadScrollView, which reads the stored flags
// while it builds the cells.
void BallShope::checKfirstProduct() {
    const std::string key = Universal::shopColorKey(100);
    if (!Universal::getShopUserDefValueForKey(key)) Universal::setShopUserDefKeyForValue(key, true);
}

namespace {

// The pages of characters side by side in a horizontal scroll view, each a
// `side`-unit square picture. A page holds rows of perRow cells (one cell,
// centred across, per row on a legendary page): places `pitch` apart from
// `inset` inside the page's top left corner, each cell centred `half` into
// its place.
struct PagesLayout {
    // cellSizeOfScrollView and pagesTop repeat 580 as a plain number, and pagesTop also repeats
    // the 300 of belowCentre, so a change here must be made there too.
    float side = 580;
    // With these values the three columns' centres lie 110, 280 and 450 from the page's left edge:
    // 25 + 170 * column + 85.
    float inset = 25;
    float pitch = 170;
    float half = 85;
    int perRow = 3;
    int legendaryCells = 3;
    int legendaryVip = 2;       // the itemVip value of a legendary page
    int firstSlot = 100;        // the first cell's tag (and its colour key)
    float pictureScale = 0.7f;  // a locked character
    float ownedScale = 0.9f;
    float belowCentre = 300;  // the view's bottom edge below the shop's centre
    int z = 10;
};
constexpr PagesLayout kPages;

}  // namespace

// The margin m at both ends lets the first and last pages rest in the middle of the view. Page i's
// centre is at W / 2 + i * s, so an offset of -i * s brings it to W / 2. With W 640 and s 580, m
// is 30 and page 1's centre is at 900; the offset -580 moves it to 320.
void BallShope::loadScrollView() {
    const float sc = scale();
    const float s = kPages.side * sc;
    const float W = panelSize.width, H = panelSize.height;
    const float m = W / 2 - s / 2;
    auto container = Node::create();
    float width = m;
    // Emptied first, because positions in this list stand for slots: slot 100 belongs at position
    // 0.
    characterButtons.clear();
    for (int i = 0; i < totalCellNo; ++i) {
        // Each page uses the same picture, so the first failure ends the loop.
        if (!addPage(container.get(), i, Vec2(width + s / 2, s / 2))) break;
        width += s;
    }
    width += m;
    container->setContentSize(Size(width, s));

    _scrollView = ScrollView::create(Size(W, s), container.get());
    _scrollView->setDelegate(this);
    _scrollView->setPosition(0, H / 2 - kPages.belowCentre * sc);
    _scrollView->setDirection(ScrollDirection::Horizontal);
    _scrollView->setBounceable(true);
    _scrollView->setTouchEnabled(true);
    // Parts of the pages that reach beyond the view's box are still drawn.
    _scrollView->setClippingToBounds(false);
    addChild(_scrollView.get(), kPages.z);
}

bool BallShope::addPage(Node* container, int index, Vec2 centre) {
    const PagesLayout& k = kPages;
    auto page = Sprite::create(shopPicture("market-bg.png"));
    if (!page) {
        log::warn(kTag, "no page picture; the shop shows no characters");
        return false;
    }
    page->setScale(scale());
    page->setPosition(centre);
    container->addChild(page.get());
    const float pw = page->getContentSize().width, ph = page->getContentSize().height;
    const bool legendary = itemVip[index] == k.legendaryVip;
    const int count = legendary ? k.legendaryCells : perCellDragonNo;
    // The total of cells built so far also bounds the loop, so a page may stay part full once
    // totalDragonNo is reached.
    for (int n = 0; n < count && static_cast<int>(characterButtons.size()) < totalDragonNo; ++n) {
        // On an ordinary page n = 4 gives row 1, column 1, from 4 / 3 and 4 % 3; on a legendary
        // page n is the row itself.
        const int row = legendary ? n : n / k.perRow, column = legendary ? 0 : n % k.perRow;
        // y grows upwards, so rows are measured down from the picture's top: row 0 is centred at
        // ph - 110, row 1 at ph - 280.
        const float y = ph - k.inset - k.pitch * row - k.half;
        const Vec2 at = legendary ? Vec2(pw / 2, y) : Vec2(k.inset + k.pitch * column + k.half, y);
        // Slots count perCellDragonNo for each earlier page, however many cells it has. They match
        // list positions while the earlier pages are full, so a page with fewer cells belongs at
        // the end.
        addCharacterCell(page.get(), k.firstSlot + perCellDragonNo * index + n, at, legendary);
    }
    return true;
}

// Builds one cell with two hidden overlays, the character's picture and the lock state. Later code
// finds these children by tag and checks for null, since a picture that fails to load just leaves
// its child out.
void BallShope::addCharacterCell(Node* page, int slot, Vec2 at, bool legendary) {
    auto cell = ScrollableButton::create(shopPicture(legendary ? "cell-legendary.png" : "cell.png"));
    if (!cell) return;
    cell->setPosition(at);
    cell->setTag(slot);
    if (auto shuffle =
            Sprite::create(shopPicture(legendary ? "cell-random-legendary.png" : "cell-random.png"))) {
        shuffle->setVisible(false);
        cell->addChild(shuffle.get(), 0, kShuffleTag);
    }
    if (auto inUse =
            Sprite::create(shopPicture(legendary ? "cell-unlock-legendary.png" : "cell-unlock.png"))) {
        inUse->setVisible(false);
        cell->addChild(inUse.get(), 0, kInUseTag);
    }
    // Slot 100 maps to animationIdStartNo and slot 101 to the next id, the same sum as in
    // menuItemCallBack.
    auto ball = BallProperties::create(animationIdStartNo + slot - kPages.firstSlot);
    RefPtr<Sprite> picture = ball ? ball->getBallSprite() : nullptr;
    if (picture) {
        StorePanel::addShader(picture.get());
        picture->setScale(kPages.pictureScale);
        cell->addChild(picture.get(), 1, kCharacterTag);
    }
    cell->setCallback([this](ScrollableButton* b) { menuItemCallBack(b); });
    if (Universal::getShopUserDefValueForKey(Universal::shopColorKey(slot))) {
        if (picture) {
            StorePanel::resetShader(picture.get());
            picture->setScale(kPages.ownedScale);
        }
        // From here on the name decides whether a tap selects the cell and whether it can be
        // unlocked, so it must follow the stored flag.
        cell->setName(kOwned);
    } else {
        cell->setName(kLocked);
    }
    page->addChild(cell.get());
    characterButtons.push_back(cell);
}

void BallShope::loadPurchaseButton() {
    const float s = scale();
    auto unlock = createButton(shopPicture("unlock-btn.png"));
    if (unlock) {
        unlock->setCallback([this](Ref* sender) { purchaseItemCallBack(sender); });
        const Size b = unlock->getContentSize();
        if (auto text = Label::createWithTTF("Unlock any", kFont, 25)) {
            text->setPosition(b.width / 2 + 20, b.height / 2 + b.height / 4);
            text->enableOutline(Color4B(0, 0, 0, 255), 2);
            unlock->addChild(text.get());
        }
        // Kept in a member because checkPurchaseButtonHighlight rewrites the number when the page
        // or the price changes.
        priceLabel = Label::createWithTTF(std::to_string(getPurchasePrice()), kFont, 40);
        if (priceLabel) {
            priceLabel->setPosition(b.width / 2 + 15, b.height / 2 - 10);
            priceLabel->enableOutline(Color4B(0, 0, 0, 255), 2);
            unlock->addChild(priceLabel.get());
        }
        if (auto coin = Sprite::create("menuCoin.png")) {
            coin->setScale(1.2f);
            coin->setPosition(coin->getContentSize().width, b.height / 2 + 10);
            unlock->addChild(coin.get(), 0);
        }
        unlockButton = unlock;
    }
    auto watch = createButton(shopPicture("watch-btn.png"));
    if (watch) {
        watch->setCallback([this](Ref* sender) { videoItemCallBack(sender); });
        watchButton = watch;
    }
    auto menu = Menu::create();
    if (unlockButton) menu->addChild(unlockButton.get());
    if (watchButton) menu->addChild(watchButton.get());
    menu->setPosition(panelSize.width / 2, 200 * s);
    // Arranges the items already in the menu, so both buttons are added before it.
    menu->alignItemsHorizontallyWithPadding(10 * s);
    addChild(menu.get(), 1);
}

void BallShope::loadBallLabel() {
    const float s = scale();
    const float W = panelSize.width, H = panelSize.height;
    if (auto stage = Sprite::create(shopPicture("ch-stage.png"))) {
        stage->setScale(s);
        stage->setPosition(W / 2, H - 310 * s);
        addChild(stage.get(), 2);
        stagePicture = stage.get();
    }
    // Needs the stage and the scroll view to exist: it moves stagePicture and works out the pages'
    // top edge from the first cell.
    setcharacter();
    // Loaded before init checks the pulse, which compares COIN_COUNT with the price.
    Universal::COIN_COUNT = Universal::getCoins();
    // A box W - 175 wide and centred at W / 2 ends 87.5 short of the right edge. The right-aligned
    // number ends there too, which leaves room for the coin.
    coinCountLabel = Label::createWithTTF(std::to_string(Universal::COIN_COUNT), kFont, 40,
                                          Size(W - 175, 100), TextHAlignment::Right, TextVAlignment::Center);
    if (coinCountLabel) {
        coinCountLabel->setPosition(W / 2, H - 100);
        addChild(coinCountLabel.get(), 1);
    }
    if (auto coin = Sprite::create("menuCoin.png")) {
        coin->setScale(1.5f);
        coin->setPosition(W - 1.5f * coin->getContentSize().width / 2 - 15, H - 100);
        addChild(coin.get());
    }
}

// ---- prices and pages -------------------------------------------------------------

int BallShope::getPurchasePrice() const { return purchasePriceForIndex(currentPage * perCellDragonNo); }

// An index outside the pages is clamped to the nearest page. An itemVip of 1 selects the ordinary
// price and other values the VIP one; a stored 0 reads as 100 or 400.
int BallShope::purchasePriceForIndex(int index) const {
    const int page = std::clamp(pageOfIndex(index), 0, totalCellNo - 1);
    return itemVip[page] == 1 ? sanePrice(Universal::getPurchasePrice(), 100)
                              : sanePrice(Universal::getVipPurchasePrice(), 400);
}

Size BallShope::cellSizeOfScrollView() const { return Size(580 * scale(), 580 * scale()); }

// The counterpart of getCellIndexOfContentOffsetOf: at scale 1 page 2 rests at -1160.
Vec2 BallShope::getContentOffsetOfCell(int i) const { return Vec2(-i * cellSizeOfScrollView().width, 0); }

// Rounds to the nearest page: with a side of 580, an offset of -700 gives 1.21 + 0.5, floored to
// 1, and -900 gives 1.55 + 0.5, floored to 2.
int BallShope::getCellIndexOfContentOffsetOf(Vec2 offset) const {
    const float side = cellSizeOfScrollView().width;
    // Written as a negation so that a side that is not a number gives page 0 as well.
    if (!(side > 0) || !std::isfinite(offset.x)) return 0;
    // Page p rests at x = -p * side: a pull to the right of page 0 (x > 0)
    // goes back to page 0, a pull past the last page to the last page.
    const float p = std::floor(-offset.x / side + 0.5f);
    // Clamped while still a float, because converting a value outside the range of int is
    // undefined.
    return static_cast<int>(std::clamp(p, 0.0f, static_cast<float>(totalCellNo - 1)));
}

// Fills a half-open range: last is one past the final cell. On a part-full page last is cut to the
// list's size, and with no cells a loop from first to last does nothing.
void BallShope::currentPageRange(int* first, int* last) const {
    *first = perCellDragonNo * currentPage;
    *last = std::min(*first + perCellDragonNo, static_cast<int>(characterButtons.size()));
}

// Snaps the view to the nearest page. currentPage is set before the refresh because the price and
// the range of cells both come from it.
void BallShope::scrollFinished(ScrollView* view) {
    if (!view) return;
    currentPage = getCellIndexOfContentOffsetOf(view->getContentOffset());
    view->setContentOffsetInDuration(getContentOffsetOfCell(currentPage), 0.25f);
    checkPurchaseButtonHighlight();
}

void BallShope::checkPurchaseButtonHighlight() {
    const int price = getPurchasePrice();
    if (priceLabel) priceLabel->setString(std::to_string(price));
    if (!unlockButton) return;
    int first = 0, last = 0;
    currentPageRange(&first, &last);
    bool anyLocked = false;
    for (int i = first; i < last; ++i) anyLocked = anyLocked || characterButtons[i]->getName() == kLocked;
    if (Universal::COIN_COUNT >= price && anyLocked) {
        // The tag check keeps repeated refreshes from stacking pulses on the button.
        if (!unlockButton->getActionByTag(kUnlockPulseTag)) {
            auto pulse = RepeatForever::create(
                Sequence::create(TintTo::create(0.5f, 150, 150, 150), TintTo::create(0.5f, 255, 255, 255))
                    .get());
            pulse->setTag(kUnlockPulseTag);
            unlockButton->runAction(pulse.get());
        }
    } else {
        // A pulse stopped midway leaves the button partly darkened, so its colour is put back as
        // well.
        unlockButton->stopAllActions();
        unlockButton->setColor(Color3B::white());
    }
}

// ---- the character in use -------------------------------------------------------------

ScrollableButton* BallShope::cellOfId(int id) const {
    // An id outside the list gives null, and the callers then leave the marks alone.
    const int index = id - animationIdStartNo;
    if (index < 0 || index >= static_cast<int>(characterButtons.size())) return nullptr;
    return characterButtons[index].get();
}

void BallShope::highLightSelectedButton() {
    if (ScrollableButton* cell = cellOfId(Universal::selectedPngNo))
        if (Node* h = cell->getChildByTag(kInUseTag)) h->setVisible(true);
}

// Works from the current selectedPngNo, so it has to run before a new id is stored there;
// otherwise the old cell keeps its mark.
void BallShope::unhighLightSelectedButton() {
    if (ScrollableButton* cell = cellOfId(Universal::selectedPngNo))
        if (Node* h = cell->getChildByTag(kInUseTag)) h->setVisible(false);
}

float BallShope::pagesTop() const {
    // The page pictures' top edge: the scrolling view's bottom, half a page
    // up to the pictures' centre, then half a picture.
    float pictureHeight = 0;
    // A cell's parent is its page picture. Without cells the height stays 0 and the result is the
    // pages' centre line.
    if (!characterButtons.empty() && characterButtons[0]->getParent())
        pictureHeight = characterButtons[0]->getParent()->getContentSize().height;
    const float s = scale();
    return panelSize.height / 2 - 300 * s + 580 * s / 2 + pictureHeight * s / 2;
}

// Marks the selected cell and replaces the character on the stage. Callers store the new selection
// first, as both steps read it from Universal.
void BallShope::setcharacter() {
    highLightSelectedButton();
    if (stageCharacter) {
        stageCharacter->removeFromParent();
        stageCharacter.reset();
    }
    auto ball = Universal::getCurrentBall();
    stageCharacter = ball ? ball->getBallSprite() : nullptr;
    if (!stageCharacter) return;
    const float s = scale();
    stageCharacter->setScale(1.5f * s);
    // On a phone the character's bottom rim dips behind the pages' top edge;
    // where the screen is wider for its height (tablets) the pages would hide
    // more of it: stage and character then move up by the difference.
    const float height = stageCharacter->getContentSize().height * 1.5f * s;
    const float bottom = panelSize.height - 270 * s - height / 2;
    // At scale 1, with page pictures 580 tall and a character 300 tall, a panel 960 high puts the
    // pages' top at 760 and the character's bottom at 540, an overlap of 220. A panel 1300 high
    // gives 930 and 880, an overlap of 50. What exceeds the allowed share of the character's
    // height becomes the lift.
    stageLift = std::max(0.0f, pagesTop() - bottom - height * kStageDipShare);
    if (stagePicture) stagePicture->setPositionY(panelSize.height - 310 * s + stageLift);
    stageCharacter->setPosition(panelSize.width / 2, panelSize.height - 270 * s + stageLift);
    stageCharacter->setOpacity(0);
    addChild(stageCharacter.get(), 2);
    stageCharacter->runAction(Sequence::create(DelayTime::create(0.1f), FadeIn::create(0.1f)).get());
}

void BallShope::menuItemCallBack(ScrollableButton* cell) {
    // A tap on a locked cell does nothing; unlocking goes through the purchase button.
    if (!cell || cell->getName() == kLocked) return;
    unhighLightSelectedButton();
    const int id = animationIdStartNo + cell->getTag() - 100;
    Universal::selectedPngNo = id;
    Universal::setSelectedBallCharacterId(id);
    setcharacter();
    VEXOFirebaseManager::sendEvent("gaeMarket_ChooseProduct_" + std::to_string(id));
}

// ---- unlocking ---------------------------------------------------------------------------

void BallShope::purchaseItemCallBack(Ref*) {
    int first = 0, last = 0;
    currentPageRange(&first, &last);
    // The candidates are taken at the press, so swiping to another page during the shuffle does
    // not change what can be won.
    unlockCandidates.clear();
    for (int i = first; i < last; ++i)
        if (characterButtons[i]->getName() == kLocked) unlockCandidates.push_back(characterButtons[i]);
    if (unlockCandidates.empty()) return;
    // Checked before the shuffle starts; itemPurchase checks the balance again before it charges.
    if (Universal::COIN_COUNT < getPurchasePrice()) {
        showNoCoinsAlert(true);
        return;
    }
    // Two flashes for each candidate: 3 locked cells give 6 flashes and the seventh step picks,
    // about 0.1 + 6 * 0.15 = 1 second after the press.
    shuffleSteps = 2 * static_cast<int>(unlockCandidates.size());
    scheduleOnce([this](float dt) { unlockRandom(dt); }, 0.1f, "unlockRandom");
}

// One step of the shuffle, which schedules the next one itself until the count passes
// shuffleSteps.
void BallShope::unlockRandom(float) {
    // Also keeps n above zero for the remainders below.
    if (unlockCandidates.empty()) return;
    playEffect("suffle-dragon.mp3");
    shuffleCount += 1;
    const uint32_t n = static_cast<uint32_t>(unlockCandidates.size());
    if (shuffleCount > shuffleSteps) {
        // The winner is a fresh draw, independent of the cells that flashed.
        RefPtr<ScrollableButton> chosen = unlockCandidates[Random::instance().next32() % n];
        itemPurchase(chosen.get());
        shuffleCount = 0;
        return;
    }
    scheduleOnce([this](float dt) { unlockRandom(dt); }, 0.15f, "unlockRandom");
    ScrollableButton* flash = unlockCandidates[Random::instance().next32() % n].get();
    if (Node* h = flash->getChildByTag(kShuffleTag)) {
        // The same cell can be drawn again; dropping its earlier action keeps an old hide from
        // cutting the new flash short.
        h->stopAllActions();
        h->setVisible(true);
        h->runAction(Sequence::create(DelayTime::create(0.1f), Hide::create()).get());
    }
}

void BallShope::itemPurchase(ScrollableButton* cell) {
    // An owned cell is turned away, so it is not paid for twice.
    if (!cell || cell->getName() != kLocked) return;
    const int slot = cell->getTag();
    // Gives the same id as menuItemCallBack while animationIdStartNo is 7809, so the two must
    // change together.
    const int id = slot + 7709;
    // The cell's own page decides the price, even when the player has swiped
    // to a page of the other kind while the shuffle ran.
    const int price = purchasePriceForIndex(id - animationIdStartNo);
    if (Universal::COIN_COUNT < price) {
        showNoCoinsAlert(false);
    } else {
        // The chosen character, the coins, the owned flag and the next price
        // are stored together: a kill leaves all of them or none.
        engine::UserDefault::Batch purchase;
        VEXOFirebaseManager::sendEvent("gaeMarket_Unlock_" + std::to_string(price));
        // Comes before selectedPngNo changes, so that the old cell is the one that loses its mark.
        unhighLightSelectedButton();
        playEffect("unlock-random-dragon.mp3");
        // The clamp keeps the index into colors between 0 and 49, whatever the slot.
        Universal::selectedColor = Universal::colors[std::clamp(slot - 100, 0, 49)];
        Universal::selectedPngNo = id;
        Universal::setSelectedBallCharacterId(id);
        VEXOFirebaseManager::sendEvent("gaeMarket_ChooseProduct_" + std::to_string(id));
        // The price is above zero and was checked against the balance, so the balance falls but
        // not below zero.
        Universal::COIN_COUNT -= price;
        Universal::setCoins();
        unlockAniamtion(cell);
        Universal::setShopUserDefKeyForValue(Universal::shopColorKey(slot), true);
        // Renamed before the refresh below, which counts the page's locked cells by name.
        cell->setName(kOwned);
        setcharacter();
        // The next price, kept within the integer range.
        const bool legendary = id > 7835;
        // Ids above 7835 are slots from 127 on. This split has to match the pages that
        // purchasePriceForIndex treats as VIP, or one kind's price would be raised from the
        // other's. A VIP price doubles, 400 to 800, and an ordinary one grows by purchaseIncrease.
        // The limit is tested before the arithmetic because signed overflow is undefined.
        if (legendary)
            Universal::setVipPurchasePrice(price > INT_MAX / 2 ? INT_MAX : price * 2);
        else
            Universal::setPurchasePrice(price > INT_MAX - purchaseIncrease ? INT_MAX
                                                                           : price + purchaseIncrease);
        purchase.commit();
        // Runs after the new price is stored, as it rewrites the price label and decides the pulse
        // anew.
        checkPurchaseButtonHighlight();
    }
    // Reached with or without a purchase, and shows the balance as Universal now reports it.
    if (coinCountLabel) coinCountLabel->setString(std::to_string(Universal::getCoins()));
}

void BallShope::unlockAniamtion(ScrollableButton* cell) {
    auto* picture = cell ? cell->getChildByTag<Sprite>(kCharacterTag) : nullptr;
    if (!picture) return;
    StorePanel::resetShader(picture);
    // Ends at 0.9, the same as ownedScale, so the cell looks as it will when next built. This
    // sequence and the one below run together: the scaling takes 0.4 seconds, the jumps and fades
    // 0.9.
    picture->runAction(Sequence::create(ScaleTo::create(0.2f, 1.2f), ScaleTo::create(0.2f, 0.9f)).get());
    picture->runAction(
        Sequence::create(JumpBy::create(0.3f, Vec2(0, 0), 20, 2), FadeOut::create(0.3f), FadeIn::create(0.3f))
            .get());
}

void BallShope::showNoCoinsAlert(bool largeTitle) {
    if (getAlert()) return;  // one at a time
    // The shop is the alert's delegate, so a press on its button arrives at alertViewCallBack.
    auto alert = AlertView::create("No Coins!", "You do not have enough gems to purchase.", this);
    if (!alert) return;
    alert->addButtonWithTitle("Get Gems");
    const float s = scale();
    // The press on the purchase button asks for the larger title; the later check in itemPurchase
    // leaves it at the alert's own size.
    if (largeTitle)
        if (auto* title = alert->getChildByName<Label>(AlertView::kTitleName)) title->setFontSize(48 * s);
    if (auto* message = alert->getChildByName<Label>(AlertView::kMessageName)) message->setFontSize(40 * s);
    addChild(alert.get(), 100);
}

// Looks through the direct children, which is where showNoCoinsAlert puts the alert.
AlertView* BallShope::getAlert() const {
    for (const auto& child : getChildren())
        if (auto* alert = dynamic_cast<AlertView*>(child.get())) return alert;
    return nullptr;
}

// The arguments are ignored because the alert has a single button. AlertView calls this before it
// removes itself, so the board is pushed while the alert is still a child of the shop.
void BallShope::alertViewCallBack(int, int) {
    playEffect("tap-reward.mp3");
    pushBoard();
}

void BallShope::videoItemCallBack(Ref*) {
    playEffect("tap-reward.mp3");
    pushBoard();
}

void BallShope::pushBoard() {
    // The shop's scene stays beneath the board, and onEnter refreshes it on the return.
    if (auto board = PGBoard::createScene())
        Director::getInstance()->pushScene(board.get());
    else
        log::warn(kTag, "the Best Reward board could not be built");
}

// ---- coming and going ---------------------------------------------------------------------

void BallShope::onEnter() {
    StorePanel::onEnter();
    // The balance may have changed while another screen was in front, so it is read again before
    // the pulse is checked.
    Universal::COIN_COUNT = Universal::getCoins();
    if (coinCountLabel) coinCountLabel->setString(std::to_string(Universal::COIN_COUNT));
    if (watchButton) {
        if (PGBoard::isUnlockedKeysFulled()) {
            // onEnter can run many times; a pulse that is still there is left as it is.
            if (!watchButton->getActionByTag(kWatchPulseTag)) {
                auto pulse = RepeatForever::create(
                    Sequence::create(FadeTo::create(0.5f, 64), FadeTo::create(0.5f, 255)).get());
                pulse->setTag(kWatchPulseTag);
                watchButton->runAction(pulse.get());
            }
        } else {
            watchButton->stopAllActions();
            // A fade stopped midway would leave the button partly transparent.
            watchButton->setOpacity(255);
        }
    }
    // Back from the board with more coins: the unlock button's pulse follows.
    checkPurchaseButtonHighlight();
}

void BallShope::onBackKey() {
    VEXOFirebaseManager::sendEvent("gaeMarket_BackKey");
    removeFromParent();
}

void BallShope::beforeRemoval() {
    // Detached before the removal, so a scroll that is still settling does not call scrollFinished
    // on the shop.
    if (_scrollView) _scrollView->setDelegate(nullptr);
}

void BallShope::afterRemoval() {
    // The lists hold their own references to the cells. Once they are empty cellOfId gives null,
    // and a shuffle step that still arrives returns at its first check.
    characterButtons.clear();
    unlockCandidates.clear();
}
