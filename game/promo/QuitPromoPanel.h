#pragma once
// The quit panel that the back key opens on the game-over screen: "DO YOU
// WANT TO QUIT THIS GAME?" with Yes (the program ends) and No (the panel
// closes), over a scrolling list of the maker's other games from the
// promotion catalogue, each a large tile with its animated logo (or its
// loading picture) and a "Play Now!" or "Install Now!" button. A tap on a
// tile opens that game through AdsManager. The panel is modal: every touch
// that no button or tile takes is swallowed, the two bars included.
//
// sharedManager() answers the most recently built panel while it exists (a
// panel forgets itself when it is destroyed, so it never answers a freed one).

#include <string>

#include "engine/ui/TableView.h"
#include "game/shop/StorePanel.h"

namespace engine {
class LayerColor;
}  // namespace engine
class ScrollableButton;

class QuitPromoPanel : public StorePanel,
                       public engine::TableViewDataSource,
                       public engine::TableViewDelegate {
public:
    static constexpr const char* kName = "QuitPromoPanel";
    static constexpr int kZOrder = 1100;
    static constexpr int kYesTag = 1;
    static constexpr int kNoTag = 2;
    // A list cell's side before the device scale.
    static constexpr float kCellSide = 450;

    static engine::RefPtr<QuitPromoPanel> create();
    static QuitPromoPanel* sharedManager();
    ~QuitPromoPanel() override;

    virtual bool initQuitPanel();
    bool onTouchBegan(engine::Touch* touch, engine::Event* event) override;
    void onTouchMoved(engine::Touch* touch, engine::Event* event) override;
    void onTouchEnded(engine::Touch* touch, engine::Event* event) override;

    engine::Size tableCellSizeForIndex(engine::TableView* table, size_t idx) override;
    engine::Size cellSizeForTable(engine::TableView* table) override;
    engine::RefPtr<engine::TableViewCell> tableCellAtIndex(engine::TableView* table, size_t idx) override;
    size_t numberOfCellsInTableView(engine::TableView* table) override;
    void tableCellTouched(engine::TableView* table, engine::TableViewCell* cell) override;
    void tableCellHighlight(engine::TableView* table, engine::TableViewCell* cell) override;
    void tableCellUnhighlight(engine::TableView* table, engine::TableViewCell* cell) override;
    void tableCellWillRecycle(engine::TableView* table, engine::TableViewCell* cell) override;

    // A tile was tapped; the sender's tag is the list index.
    void buttonClicked(engine::Ref* sender);
    // Yes (tag 1) or No (tag 2).
    void ExitCallBack(engine::Ref* sender);
    // Taps on the top and bottom bars.
    void blankClicked(engine::Ref* sender);

    engine::TableView* getTableView() const { return _table.get(); }
    engine::MenuItem* getYesButton() const { return _yes.get(); }
    engine::MenuItem* getNoButton() const { return _no.get(); }
    engine::Label* getQuestionLabel() const { return _question.get(); }

    // The layout the game uses (false: the list).
    bool singleGameLayout = false;
    // The default promoted game (used only by the single-game layout).
    std::string defaultPackageId, defaultIcon, defaultTitle;

private:
    QuitPromoPanel() = default;

    // The steps of initQuitPanel(), top to bottom of the screen: a bar as
    // wide as the window with its top (atTop) or bottom edge on `edge`, taps
    // on it doing nothing; the title and the store badge; the colour and
    // the picture behind everything; the list (false: it could not be
    // made); the question; Yes and No (false: a button could not be made).
    void addBar(const char* picture, float edge, bool atTop);
    void addTitle();
    void addBackdrop();
    bool addGameList();
    void addQuestion();
    bool addExitButtons();
    engine::RefPtr<engine::MenuItem> makeExitButton(int tag, const std::string& text);

    // A list cell's tile, centred in `cell`: its picture, tagged with the
    // list index, a tap on it opening that game.
    engine::RefPtr<ScrollableButton> addTile(engine::TableViewCell* cell, int index);

    engine::RefPtr<engine::LayerColor> _colorLayer;
    engine::RefPtr<engine::TableView> _table;
    engine::RefPtr<engine::MenuItem> _yes, _no;
    engine::RefPtr<engine::Label> _question;
};
