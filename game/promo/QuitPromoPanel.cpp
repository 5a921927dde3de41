#include "game/promo/QuitPromoPanel.h"

#include "engine/base/Log.h"
#include "engine/core/Director.h"
#include "engine/core/Scene.h"
#include "engine/ui/ClippingRectangleNode.h"
#include "engine/ui/SkeletonAnimation.h"
#include "game/promo/AdsManager.h"
#include "game/promo/CrossPromoUnit.h"
#include "game/shell/GameApplication.h"
#include "game/shell/LocalizationManager.h"
#include "game/shell/ResourcePaths.h"
#include "game/shell/VEXOApplicationWrapper.h"
#include "game/shop/ScrollableButton.h"

using namespace engine;

namespace {

constexpr const char* kTag = "quitpanel";
QuitPromoPanel* g_shared = nullptr;

std::string quitPicture(const char* name) { return std::string(res::kQuitPanelImagesFolder) + name; }
std::string adsPicture(const std::string& name) { return std::string(res::kAdsImagesFolder) + name; }

std::string localized(const std::string& text) {
    return LocalizationManager::sharedManager()->getLocalizedString(text);
}

// A black bold label of `size` centred on `parent`, named "lblCenterText";
// made smaller where it would be wider than `maxWidth` (0: no limit).
void addCenterText(Node* parent, const std::string& text, float size, Vec2 at, float maxWidth = 0) {
    auto label = StorePanel::createLabel(text, size);
    if (!label) return;
    label->setPosition(at);
    const float width = label->getContentSize().width;
    if (maxWidth > 0 && width > maxWidth) label->setScale(maxWidth / width);
    label->setTextColor(Color4B(0, 0, 0, 255));
    parent->addChild(label.get(), 1, "lblCenterText");
}

// A cell that counts as a game without a logo: its loading picture, or the
// default one when the catalogue names none that exists.
void addLoadingPicture(TableViewCell* cell, int index, Size tile, Vec2 tileOrigin) {
    const std::string named =
        adsPicture(std::string("Background/") + AdsManager::sharedManager()->getAdsLoading(index) + ".jpg");
    auto picture =
        GameApplication::sharedApplication()->isFileExists(named) ? Sprite::create(named) : nullptr;
    if (!picture) picture = Sprite::create(adsPicture("adloding-default.jpg"));
    if (!picture) return;
    picture->setPosition(tileOrigin +
                         Vec2(tile.width / 2, tile.height - picture->getContentSize().height / 2 - 10));
    cell->addChild(picture.get(), -1);
}

// The tile centred in its cell (the picture is a little smaller than the
// cell, so the cells keep a gap between them): its bottom-left corner.
Vec2 tileOriginIn(Size tile) {
    return Vec2((QuitPromoPanel::kCellSide - tile.width) / 2, (QuitPromoPanel::kCellSide - tile.height) / 2);
}

// The game's logo, when it has one (the default logo only for the default
// game itself).
RefPtr<SkeletonAnimation> logoOf(const CrossPromoUnit& unit, const std::string& bundleId) {
    int logoId = unit.logoAnimationId;
    if (logoId == CrossPromoUnit::kDefaultLogoAnimationId && unit.packageId != bundleId) logoId = 0;
    RefPtr<SkeletonAnimation> logo = logoId != 0 ? unit.getAnimationLogo() : nullptr;
    if (logoId != 0 && !logo) log::warn(kTag, "no logo animation %d for %s", logoId, bundleId.c_str());
    return logo;
}

// The logo's 768 x 576 frame over the tile's top, and the "new" badge at
// its top left for a game not installed.
struct LogoFrameLayout {
    Rect frame{-384, 0, 768, 576};
    Vec2 at{0, -120};
    float side = 768;  // the tile's width and height in frame units
    float badgeLeft = 390;
};
constexpr LogoFrameLayout kLogoFrame;

void addClippedLogo(Node* tile, SkeletonAnimation* logo, bool installed) {
    const LogoFrameLayout& k = kLogoFrame;
    const Size tileSize = tile->getContentSize();
    auto clip = ClippingRectangleNode::create(k.frame);
    clip->setAnchorPoint(Vec2(0.5f, 0.5f));
    clip->setPosition(k.at.x, k.at.y);
    clip->setScale(tileSize.width / k.side, tileSize.height / k.side);
    tile->addChild(clip.get());
    if (!installed) {
        if (auto badge = Sprite::create(quitPicture("new.png"))) {
            const Size b = badge->getContentSize();
            badge->setPosition(b.width * 0.5f * badge->getScaleX() - k.badgeLeft,
                               k.frame.size.height - b.height * 0.5f * badge->getScaleY());
            clip->addChild(badge.get(), 2);
        }
    }
    clip->addChild(logo, 1);
}

// "Play Now!" for an installed game, "Install Now!" otherwise, on a button
// picture at the tile's foot.
void addPlayButton(TableViewCell* cell, Size tileSize, Vec2 tileOrigin, bool installed) {
    auto button = Sprite::create(quitPicture("downlod-btn.png"));
    if (!button) return;
    const Size b = button->getContentSize();
    button->setPosition(tileOrigin + Vec2(tileSize.width / 2, 25 + b.height / 2));
    cell->addChild(button.get(), 10);
    // The text keeps clear of the button's rounded ends.
    addCenterText(button.get(), localized(installed ? "Play Now" : "Install Now") + "!", 46,
                  Vec2(b.width / 2, 5 + b.height / 2), b.width - b.height * 0.6f);
}

}  // namespace

RefPtr<QuitPromoPanel> QuitPromoPanel::create() {
    RefPtr<QuitPromoPanel> panel(new QuitPromoPanel());
    if (!panel->initQuitPanel()) return nullptr;
    return panel;
}

QuitPromoPanel* QuitPromoPanel::sharedManager() { return g_shared; }

QuitPromoPanel::~QuitPromoPanel() {
    if (g_shared == this) g_shared = nullptr;
}

namespace {

// The panel's layout in nominal units (times the device scale): the title
// dropped below its kit place, the store badge at the top left, the list
// between the bars, the question above Yes and No.
struct QuitPanelLayout {
    float barPadding = 10;
    float titleDrop = 40;
    float titleFontSize = 40;
    Vec2 badge{120, 30};  // x from the left, y down from the top
    int badgeZ = 100;
    Color4B shade{2, 19, 50, 127};
    float listMargin = 200;  // the bars' height, together
    float listLeftOfCentre = 225;
    float listBottom = 100;
    float questionFontSize = 35;
    float questionY = 100;
    float questionMargin = 40;  // the question stays this far inside the panel
    float exitY = 40;
    float exitSpread = 170;     // Yes and No either side of the centre
    float singleYesLeft = 350;  // the single-game layout: Yes far left, No centred
    int z = 2;                  // bars, title, question and buttons over the list
};
constexpr QuitPanelLayout kPanel;

}  // namespace

bool QuitPromoPanel::initQuitPanel() {
    // 1-3: the panel kit with touch handling (every touch claimed, so the
    // panel is modal), remembered for sharedManager().
    if (!StorePanel::initWithTouch()) return false;
    g_shared = this;
    defaultPackageId = CrossPromoUnit::kDefaultPackageId;
    defaultIcon = CrossPromoUnit::kDefaultIcon;
    defaultTitle = CrossPromoUnit::kDefaultTitle;
    setName(kName);
    singleGameLayout = false;

    addBar("quit-top-bar.png", panelSize.height, true);  // 4
    addTitle();                                          // 5
    addBackdrop();                                       // 6-7
    if (!addGameList()) return false;                    // 8
    // 9: the bottom bar, as wide as the window like the top bar (so a wider
    // window shows no gaps beside it).
    addBar("black-bar.png", 0, false);
    addQuestion();            // 10
    return addExitButtons();  // 11-12
}

void QuitPromoPanel::addBar(const char* picture, float edge, bool atTop) {
    auto bar = StorePanel::createButton(quitPicture(picture));
    if (!bar) return;
    const float s = scale();
    const Size win = Director::getInstance()->getWinSize();
    const Size pic = bar->getContentSize();
    bar->setScale(pic.width > 0 ? win.width / pic.width : 1, s);
    bar->setCallback([this](Ref* sender) { blankClicked(sender); });
    auto menu = Menu::create(bar.get());
    menu->alignItemsVerticallyWithPadding(kPanel.barPadding * s);
    const float half = bar->getScaleY() * pic.height / 2;
    menu->setPosition(panelSize.width / 2, atTop ? edge - half : edge + half);
    menu->setVisible(true);
    addChild(menu.get(), kPanel.z);
}

void QuitPromoPanel::addTitle() {
    const float s = scale();
    loadTitle("Try A New Game");
    if (titleLabel) {
        titleLabel->setLocalZOrder(kPanel.z);
        titleLabel->setTextColor(Color4B(255, 255, 255, 255));
        titleLabel->setPositionY(titleLabel->getPositionY() - kPanel.titleDrop * s);
        titleLabel->setFontSize(kPanel.titleFontSize * s);
    }
    if (auto badge = Sprite::create(quitPicture("google-play.png"))) {
        badge->setScale(s);
        badge->setPosition(kPanel.badge.x * s, panelSize.height - kPanel.badge.y * s);
        addChild(badge.get(), kPanel.badgeZ);
    }
}

void QuitPromoPanel::addBackdrop() {
    // The deep blue colour under the background picture, over the whole window.
    Director* director = Director::getInstance();
    const Size win = director->getWinSize();
    _colorLayer = LayerColor::create(kPanel.shade, win.width, win.height);
    if (_colorLayer) {
        const Vec2 origin = director->getSafeAreaRect().origin;
        _colorLayer->setPosition(-origin.x, -origin.y);
        addChild(_colorLayer.get(), -1);
        _colorLayer->setOpacity(255);
    }
    loadBackground(quitPicture("bg-quit-promo.png"));
}

bool QuitPromoPanel::addGameList() {
    // The list of promoted games (the first use of the catalogue).
    const float s = scale();
    const float W = panelSize.width, H = panelSize.height;
    _table = TableView::create(this, Size(W, H - kPanel.listMargin * s));
    if (!_table) return false;
    _table->setDirection(ScrollDirection::Vertical);
    _table->setDelegate(this);
    _table->setPosition(W / 2 - kPanel.listLeftOfCentre * s, kPanel.listBottom * s);
    addChild(_table.get(), 1);
    _table->reloadData();
    return true;
}

void QuitPromoPanel::addQuestion() {
    const float s = scale();
    const float W = panelSize.width;
    _question = StorePanel::createLabel(localized("DO YOU WANT TO QUIT THIS GAME?"), kPanel.questionFontSize);
    if (!_question) return;
    _question->setPosition(W / 2, kPanel.questionY * s);
    // The question at its size, made smaller only where it would not fit.
    const float room = W - kPanel.questionMargin * s;
    const float width = _question->getContentSize().width;
    _question->setScale(width * s > room && width > 0 ? room / width : s);
    _question->setTextColor(Color4B(255, 255, 255, 255));
    addChild(_question.get(), kPanel.z);
}

bool QuitPromoPanel::addExitButtons() {
    _yes = makeExitButton(kYesTag, localized("Yes"));
    _no = makeExitButton(kNoTag, localized("No"));
    if (!_yes || !_no) return false;
    const float s = scale();
    const float W = panelSize.width;
    const float yesX = singleGameLayout ? W / 2 - kPanel.singleYesLeft * s : W / 2 - kPanel.exitSpread * s;
    const float noX = singleGameLayout ? W / 2 : W / 2 + kPanel.exitSpread * s;
    for (auto [item, x] : {std::pair{_yes.get(), yesX}, std::pair{_no.get(), noX}}) {
        auto menu = Menu::create(item);
        menu->setPosition(x, kPanel.exitY * s);
        addChild(menu.get(), kPanel.z);
    }
    return true;
}

RefPtr<MenuItem> QuitPromoPanel::makeExitButton(int tag, const std::string& text) {
    auto button = StorePanel::createButton(quitPicture("yes-no-btn.png"));
    if (!button) return nullptr;
    button->setCallback([this](Ref* sender) { ExitCallBack(sender); });
    button->setScale(scale());
    button->setTag(tag);
    const Size pic = button->getContentSize();
    addCenterText(button.get(), text, 46, Vec2(pic.width / 2, pic.height / 2));
    return button;
}

bool QuitPromoPanel::onTouchBegan(Touch*, Event*) { return true; }
void QuitPromoPanel::onTouchMoved(Touch*, Event*) {}
void QuitPromoPanel::onTouchEnded(Touch*, Event*) {}

Size QuitPromoPanel::tableCellSizeForIndex(TableView* table, size_t) { return cellSizeForTable(table); }

Size QuitPromoPanel::cellSizeForTable(TableView*) { return Size(kCellSide * scale(), kCellSide * scale()); }

size_t QuitPromoPanel::numberOfCellsInTableView(TableView*) {
    AdsManager* ads = AdsManager::sharedManager();
    return ads ? ads->adsList.size() : 0;
}

RefPtr<TableViewCell> QuitPromoPanel::tableCellAtIndex(TableView* table, size_t idx) {
    AdsManager* ads = AdsManager::sharedManager();
    if (!ads || idx >= ads->adsList.size()) return nullptr;
    RefPtr<TableViewCell> cell = table->dequeueCell();
    if (cell)
        cell->removeAllChildrenWithCleanup(true);
    else
        cell = TableViewCell::create();
    const int i = static_cast<int>(idx);

    // 1: the cell in nominal units, scaled to the device.
    cell->setScale(scale());
    const std::string bundleId = ads->getAdsBundleId(i);
    const bool installed = VEXOApplicationWrapper::sharedManager()->isGameInstalledWithPackageName(bundleId);

    // 2: the tile.
    auto tile = addTile(cell.get(), i);
    if (!tile) return cell;
    const Size tileSize = tile->getContentSize();
    const Vec2 tileOrigin = tileOriginIn(tileSize);

    // 3-5: the logo over the tile's top, or the loading picture under it.
    const CrossPromoUnit unit(ads->adsList[idx]);
    if (RefPtr<SkeletonAnimation> logo = logoOf(unit, bundleId))
        addClippedLogo(tile.get(), logo.get(), installed);
    else
        addLoadingPicture(cell.get(), i, tileSize, tileOrigin);

    // 6: the button.
    addPlayButton(cell.get(), tileSize, tileOrigin, installed);
    return cell;
}

RefPtr<ScrollableButton> QuitPromoPanel::addTile(TableViewCell* cell, int index) {
    auto tile = ScrollableButton::create(adsPicture("Background/adloading-cellbg.png"));
    if (!tile) return nullptr;
    const Size tileSize = tile->getContentSize();
    tile->setTag(index);
    tile->setCallback([this](ScrollableButton* sender) { buttonClicked(sender); });
    tile->setPosition(tileOriginIn(tileSize) + Vec2(tileSize.width / 2, tileSize.height / 2));
    cell->addChild(tile.get());
    return tile;
}

void QuitPromoPanel::tableCellTouched(TableView*, TableViewCell*) {}
void QuitPromoPanel::tableCellHighlight(TableView*, TableViewCell*) {}
void QuitPromoPanel::tableCellUnhighlight(TableView*, TableViewCell*) {}
void QuitPromoPanel::tableCellWillRecycle(TableView*, TableViewCell*) {}

void QuitPromoPanel::buttonClicked(Ref* sender) {
    auto* node = dynamic_cast<Node*>(sender);
    AdsManager* ads = AdsManager::sharedManager();
    if (!node || !ads) return;
    const int i = node->getTag();
    if (i < 0 || static_cast<size_t>(i) >= ads->adsList.size()) return;
    ads->openURLAds(ads->getAdsBundleId(i), kName);
}

void QuitPromoPanel::ExitCallBack(Ref* sender) {
    auto* node = dynamic_cast<Node*>(sender);
    if (node && node->getTag() == kYesTag) {
        stopAllActions();
        removeFromParentAndCleanup(true);
        Director::getInstance()->end();
        return;
    }
    removeFromParentAndCleanup(true);
}

void QuitPromoPanel::blankClicked(Ref*) {}
