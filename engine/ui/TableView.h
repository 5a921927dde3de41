#pragma once
// TableView: a ScrollView of cells in one column (vertical) or one row
// (horizontal), made on demand by a data source.
//
// Only the cells that overlap the view exist as children of the container;
// a cell that scrolls out of view is taken out (the delegate hears
// tableCellWillRecycle first) and kept for reuse: the data source's
// tableCellAtIndex should ask dequeueCell() before making a new one.
//
// Layout: cell i sits after cells 0..i-1 along the direction, each as large
// as the data source's size for it. Vertically the cells run top-down by
// default (cell 0 at the top; the view starts showing the top), or bottom-up.
// Horizontally cell 0 is at the left.
//
// Touches: a touch that starts on a cell highlights it; if the finger lifts
// without the content having moved (ScrollView::kMoveThreshold), the cell is
// touched. Moving the content unhighlights it.

#include <cstddef>
#include <deque>
#include <limits>
#include <vector>

#include "engine/ui/ScrollView.h"

namespace engine {

class TableView;

class TableViewCell : public Node {
public:
    static constexpr size_t kNoIndex = std::numeric_limits<size_t>::max();

    static RefPtr<TableViewCell> create();
    // The row (or column) the cell shows; kNoIndex while it waits for reuse.
    size_t getIdx() const { return _idx; }
    void setIdx(size_t idx) { _idx = idx; }
    // Forgets the index (the table does this when it recycles a cell).
    virtual void reset() { _idx = kNoIndex; }

private:
    size_t _idx = kNoIndex;
};

struct TableViewDataSource {
    virtual ~TableViewDataSource() = default;
    virtual size_t numberOfCellsInTableView(TableView* table) = 0;
    // The size of cell `idx`; by default every cell is cellSizeForTable.
    virtual Size tableCellSizeForIndex(TableView* table, size_t idx) {
        (void)idx;
        return cellSizeForTable(table);
    }
    virtual Size cellSizeForTable(TableView* table) {
        (void)table;
        return {};
    }
    // The cell for `idx`: a dequeued one (table->dequeueCell()) or a new one.
    // Null leaves the slot empty (and logs).
    virtual RefPtr<TableViewCell> tableCellAtIndex(TableView* table, size_t idx) = 0;
};

struct TableViewDelegate : ScrollViewDelegate {
    virtual void tableCellTouched(TableView* table, TableViewCell* cell) {
        (void)table;
        (void)cell;
    }
    virtual void tableCellHighlight(TableView* table, TableViewCell* cell) {
        (void)table;
        (void)cell;
    }
    virtual void tableCellUnhighlight(TableView* table, TableViewCell* cell) {
        (void)table;
        (void)cell;
    }
    // The cell leaves the view and goes to the reuse queue.
    virtual void tableCellWillRecycle(TableView* table, TableViewCell* cell) {
        (void)table;
        (void)cell;
    }
};

class TableView : public ScrollView {
public:
    enum class VerticalFillOrder { TopDown, BottomUp };

    // Vertical by default. The data source is not owned.
    static RefPtr<TableView> create(TableViewDataSource* dataSource, Size viewSize);
    bool initWithViewSize(Size viewSize, Node* container) override;

    void setDataSource(TableViewDataSource* source) { _dataSource = source; }
    TableViewDataSource* getDataSource() const { return _dataSource; }
    // Also the ScrollView delegate. Not owned.
    void setDelegate(TableViewDelegate* delegate);
    TableViewDelegate* getTableDelegate() const { return _tableDelegate; }

    void setVerticalFillOrder(VerticalFillOrder order);
    VerticalFillOrder getVerticalFillOrder() const { return _fillOrder; }

    // Asks the data source again for the count, sizes and visible cells (no
    // cell exists before the first call; set the direction and fill order
    // first). The first load shows the start (top, or left); later ones keep
    // the offset within the new bounds.
    void reloadData();
    // A cell waiting for reuse, or null.
    RefPtr<TableViewCell> dequeueCell();
    // The live cell for `idx`, or null when it is not in view.
    TableViewCell* cellAtIndex(size_t idx) const;
    // Re-asks the data source for one cell in view (e.g. its contents changed).
    void updateCellAtIndex(size_t idx);

    // The cells that exist now, in index order.
    std::vector<TableViewCell*> cellsInUse() const;
    size_t queuedCellCount() const { return _freed.size(); }
    size_t numberOfCells() const { return _count; }
    // Where cell `idx` sits in the container (its lower-left corner).
    Vec2 offsetFromIndex(size_t idx) const;
    // The cell index at a point in the container's space, or kNoIndex.
    size_t indexFromOffset(Vec2 containerPoint) const;

protected:
    TableView() = default;

    void onScroll() override;
    bool touchBegan(Touch* touch) override;
    void touchMoved(Touch* touch) override;
    void touchEnded(Touch* touch) override;
    void touchCancelled(Touch* touch) override;

    bool isVertical() const { return getDirection() != ScrollDirection::Horizontal; }
    // Positions along the direction: _positions[i] is where cell i starts
    // (from the top for TopDown), _positions[count] the total length.
    void computePositions();
    void updateContainerSize();
    void updateVisibleCells();
    void recycle(size_t usedIndex);
    void insertCell(size_t idx);
    size_t indexAtLength(float along) const;
    void clearHighlight();

    TableViewDataSource* _dataSource = nullptr;
    TableViewDelegate* _tableDelegate = nullptr;
    VerticalFillOrder _fillOrder = VerticalFillOrder::TopDown;
    std::vector<float> _positions;
    std::vector<RefPtr<TableViewCell>> _used;  // sorted by index
    std::deque<RefPtr<TableViewCell>> _freed;
    size_t _count = 0;
    bool _loaded = false;
    bool _updatingCells = false;
    RefPtr<TableViewCell> _touched;
};

}  // namespace engine
