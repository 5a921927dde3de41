/*
 * Keeps cells alive for the stretch of the list in view, working from a table of cumulative cell
 * positions. reloadData asks the data source for count and sizes, fills _positions, sizes the
 * container and sets the offset; after that, onScroll leads to updateVisibleCells, which recycles
 * cells outside the range and inserts missing ones. Cells move between _used, kept sorted for
 * binary search, and _freed, the reuse queue. _loaded and _updatingCells hold cell work back while
 * the layout is being rebuilt or an update is already running. Touches use the same positions to
 * find the cell under the finger.
 */
#include "engine/ui/TableView.h"

#include <algorithm>

#include "engine/base/Log.h"

namespace engine {

RefPtr<TableViewCell> TableViewCell::create() { return makeInit<TableViewCell>(); }

RefPtr<TableView> TableView::create(TableViewDataSource* dataSource, Size viewSize) {
    RefPtr<TableView> table(new TableView());
    if (!table->initWithViewSize(viewSize, nullptr)) return nullptr;
    table->setDataSource(dataSource);
    return table;
}

bool TableView::initWithViewSize(Size viewSize, Node* container) {
    if (!ScrollView::initWithViewSize(viewSize, container)) return false;
    setDirection(ScrollDirection::Vertical);
    return true;
}

void TableView::setDelegate(TableViewDelegate* delegate) {
    // Held twice: here with its own type for the cell callbacks, and in ScrollView for the
    // scrolling ones.
    _tableDelegate = delegate;
    ScrollView::setDelegate(delegate);
}

void TableView::setVerticalFillOrder(VerticalFillOrder order) {
    // Without this return, setting the same order again would throw the scroll position back to
    // the start.
    if (order == _fillOrder) return;
    _fillOrder = order;
    if (_loaded) {
        // Cells change places: lay them out afresh from the start.
        _loaded = false;
        reloadData();
    }
}

// ---- layout ---------------------------------------------------------------------

void TableView::computePositions() {
    // One entry more than there are cells: lengths 40, 60 and 50 give 0, 40, 100, 150.
    _positions.assign(_count + 1, 0.0f);
    float along = 0;
    for (size_t i = 0; i < _count; ++i) {
        _positions[i] = along;
        Size s = _dataSource ? _dataSource->tableCellSizeForIndex(this, i) : Size();
        // A negative size counts as zero, so positions never decrease; the binary searches depend
        // on that order.
        along += std::max(0.0f, isVertical() ? s.height : s.width);
    }
    _positions[_count] = along;
}

void TableView::updateContainerSize() {
    float length = _positions.empty() ? 0.0f : _positions.back();
    Size view = getViewSize();
    setContainerSize(isVertical() ? Size(view.width, length) : Size(length, view.height));
}

Vec2 TableView::offsetFromIndex(size_t idx) const {
    if (idx >= _count || _positions.size() != _count + 1) return {};
    if (!isVertical()) return {_positions[idx], 0};
    if (_fillOrder == VerticalFillOrder::BottomUp) return {0, _positions[idx]};
    // y grows upwards, so a top-down cell's lower edge is the total less the start of the next
    // cell. With lengths 40, 60 and 50, cell 0 sits at 150 - 40 = 110 and cell 2 at 0.
    return {0, _positions[_count] - _positions[idx + 1]};
}

size_t TableView::indexAtLength(float along) const {
    // The last cell that starts at or before `along`.
    auto it = std::upper_bound(_positions.begin(), _positions.begin() + static_cast<long>(_count), along);
    // The total length is left out of the search, so the result stays below _count. Where an empty
    // cell shares its start with the next one, the later cell is chosen.
    if (it == _positions.begin()) return 0;
    return static_cast<size_t>(it - _positions.begin()) - 1;
}

size_t TableView::indexFromOffset(Vec2 p) const {
    if (_count == 0 || _positions.size() != _count + 1) return TableViewCell::kNoIndex;
    float length = _positions[_count];
    Size container = getContainerSize();
    float along, across, acrossSize;
    if (isVertical()) {
        // Top-down positions count from the top edge: with a total of 150, y = 120 is 30 along.
        along = _fillOrder == VerticalFillOrder::TopDown ? length - p.y : p.y;
        across = p.x;
        acrossSize = container.width;
    } else {
        along = p.x;
        across = p.y;
        acrossSize = container.height;
    }
    // The stretch is half open: a shared edge belongs to the cell that starts there, and the far
    // end belongs to none.
    if (along < 0 || along >= length || across < 0 || across > acrossSize) return TableViewCell::kNoIndex;
    return indexAtLength(along);
}

// ---- cells ------------------------------------------------------------------------

RefPtr<TableViewCell> TableView::dequeueCell() {
    if (_freed.empty()) return nullptr;
    // Oldest first. This reference keeps the cell alive once the queue has dropped its own.
    RefPtr<TableViewCell> cell = _freed.front();
    _freed.pop_front();
    return cell;
}

TableViewCell* TableView::cellAtIndex(size_t idx) const {
    auto it = std::lower_bound(_used.begin(), _used.end(), idx,
                               [](const RefPtr<TableViewCell>& c, size_t i) { return c->getIdx() < i; });
    // The search stops at the first index not below idx, which is a larger one when idx has no
    // live cell.
    return it != _used.end() && (*it)->getIdx() == idx ? it->get() : nullptr;
}

std::vector<TableViewCell*> TableView::cellsInUse() const {
    std::vector<TableViewCell*> out;
    for (const auto& c : _used) out.push_back(c.get());
    return out;
}

void TableView::recycle(size_t usedIndex) {
    // Holds the cell while _used and the container let go of it.
    RefPtr<TableViewCell> cell = _used[usedIndex];
    // Done before the callbacks, so a delegate that calls cellAtIndex no longer finds the leaving
    // cell.
    _used.erase(_used.begin() + static_cast<long>(usedIndex));
    if (cell == _touched) clearHighlight();
    if (_tableDelegate) _tableDelegate->tableCellWillRecycle(this, cell.get());
    if (cell->getParent() == _container.get()) _container->removeChild(cell.get(), true);
    // Comes after the delegate calls, which can therefore still read the cell's index.
    cell->reset();
    _freed.push_back(cell);
}

void TableView::insertCell(size_t idx) {
    RefPtr<TableViewCell> cell = _dataSource->tableCellAtIndex(this, idx);
    if (!cell) {
        // The slot has no entry in _used, so the next update with this index in view asks again.
        log::warn("tableview", "no cell for index %zu", idx);
        return;
    }
    // A cell the data source made without dequeuing may still sit in the queue.
    std::erase(_freed, cell);
    // One object cannot stand for two indices: setIdx would alter its existing entry and upset the
    // order of _used.
    if (std::find(_used.begin(), _used.end(), cell) != _used.end()) {
        log::warn("tableview", "cell for index %zu is already in use; ignored", idx);
        return;
    }
    cell->setIdx(idx);
    cell->setIgnoreAnchorPointForPosition(false);
    // offsetFromIndex gives a lower-left corner, so the cell must be anchored there.
    cell->setAnchorPoint({0, 0});
    cell->setPosition(offsetFromIndex(idx));
    if (cell->getParent() != _container.get()) {
        if (cell->getParent()) cell->removeFromParentAndCleanup(true);
        _container->addChild(cell.get());
    }
    auto at = std::lower_bound(_used.begin(), _used.end(), idx,
                               [](const RefPtr<TableViewCell>& c, size_t i) { return c->getIdx() < i; });
    _used.insert(at, cell);
}

void TableView::updateVisibleCells() {
    // Data source and delegate callbacks run below and may scroll the table; a nested call returns
    // here and leaves _used to the outer loops.
    if (_updatingCells || !_loaded) return;
    _updatingCells = true;
    // Keeps the table alive if a callback drops the last outside reference to it.
    RefPtr<TableView> keep(this);

    bool any = false;
    size_t first = 0, last = 0;
    float length = _positions.empty() ? 0.0f : _positions.back();
    if (_count > 0 && length > 0 && _dataSource) {
        Vec2 offset = getContentOffset();
        Size view = getViewSize();
        float scale = getZoomScale() > 0 ? getZoomScale() : 1.0f;
        float lo, hi;  // the visible stretch, measured along the cells
        if (isVertical()) {
            // Undoes scroll and zoom to get container units: offset -50, scale 1 and a view 100
            // high show y from 50 to 150. With a total of 150, top-down cells then show from 0 to
            // 100.
            float yLo = -offset.y / scale, yHi = yLo + view.height / scale;
            if (_fillOrder == VerticalFillOrder::TopDown) {
                lo = length - yHi;
                hi = length - yLo;
            } else {
                lo = yLo;
                hi = yHi;
            }
        } else {
            lo = -offset.x / scale;
            hi = lo + view.width / scale;
        }
        if (hi > 0 && lo < length) {
            any = true;
            // First cell ending after lo; last cell starting before hi.
            first = indexAtLength(std::max(lo, 0.0f));
            auto it =
                std::lower_bound(_positions.begin(), _positions.begin() + static_cast<long>(_count), hi);
            // lower_bound leaves out a cell that starts exactly at hi. With starts 0, 40, 100 and
            // hi = 100, last is 1.
            last = it == _positions.begin() ? 0 : static_cast<size_t>(it - _positions.begin()) - 1;
            last = std::min(last, _count - 1);
            // A view of no height can cause this: lo = hi = 40 with those starts gives first 1 and
            // last 0.
            if (last < first) any = false;
        }
    }

    // Out of view, in index order (the reuse queue hands them out in the same order).
    for (size_t i = 0; i < _used.size();) {
        size_t idx = _used[i]->getIdx();
        if (!any || idx < first || idx > last)
            recycle(i);
        else
            ++i;
    }
    // Runs after the recycling, so that dequeueCell can hand out the cells just freed.
    if (any)
        for (size_t idx = first; idx <= last; ++idx)
            if (!cellAtIndex(idx)) insertCell(idx);
    _updatingCells = false;
}

void TableView::reloadData() {
    RefPtr<TableView> keep(this);
    clearHighlight();
    while (!_used.empty()) recycle(_used.size() - 1);
    _count = _dataSource ? _dataSource->numberOfCellsInTableView(this) : 0;
    bool first = !_loaded;
    _loaded = false;  // no cell work while the container changes size
    computePositions();
    updateContainerSize();
    _loaded = true;
    if (first) {
        // Show the start: the top for top-down cells, else the bottom or the left.
        Vec2 start = isVertical() ? Vec2(0, _fillOrder == VerticalFillOrder::TopDown ? minContainerOffset().y
                                                                                     : maxContainerOffset().y)
                                  : Vec2(maxContainerOffset().x, 0);
        setContentOffset(start, false);
    } else {
        // The list may have become shorter, so the old offset is brought back within the new
        // bounds.
        setContentOffset(clampOffset(getContentOffset()), false);
    }
    updateVisibleCells();
}

void TableView::updateCellAtIndex(size_t idx) {
    if (idx >= _count) return;
    for (size_t i = 0; i < _used.size(); ++i)
        if (_used[i]->getIdx() == idx) {
            // The old cell goes to the queue first, where the data source can pick it up again for
            // the same index.
            recycle(i);
            break;
        }
    insertCell(idx);
}

void TableView::onScroll() { updateVisibleCells(); }

// ---- touches --------------------------------------------------------------------------

void TableView::clearHighlight() {
    // Emptied before the callback, so a nested call finds nothing and the delegate hears of the
    // change once.
    RefPtr<TableViewCell> cell = std::move(_touched);
    if (cell && _tableDelegate) _tableDelegate->tableCellUnhighlight(this, cell.get());
}

bool TableView::touchBegan(Touch* touch) {
    // Read before the base class handles the touch, since that may end the movement.
    bool wasMoving = isMoving();
    if (!ScrollView::touchBegan(touch)) return false;
    // A touch that stops a moving table only stops it.
    if (wasMoving) return true;
    size_t idx = indexFromOffset(_container->convertToNodeSpace(touch->getLocation()));
    // An index can be valid and still have no live cell, for instance when the data source gave
    // none.
    if (TableViewCell* cell = idx == TableViewCell::kNoIndex ? nullptr : cellAtIndex(idx)) {
        _touched = cell;
        if (_tableDelegate) _tableDelegate->tableCellHighlight(this, cell);
    }
    return true;
}

void TableView::touchMoved(Touch* touch) {
    ScrollView::touchMoved(touch);
    if (_touched && isTouchMoved()) clearHighlight();
}

void TableView::touchEnded(Touch* touch) {
    RefPtr<TableView> keep(this);
    RefPtr<TableViewCell> cell = _touched;
    // Read before ScrollView::touchEnded, which may change the state of the touch.
    bool moved = isTouchMoved();
    clearHighlight();
    // The unhighlight callback may have reloaded the table; a cell that has left the container is
    // not reported as touched.
    if (cell && !moved && _tableDelegate && cell->getParent() == _container.get()) {
        size_t idx = indexFromOffset(_container->convertToNodeSpace(touch->getLocation()));
        // The finger must also lift over the cell it went down on.
        if (idx == cell->getIdx()) _tableDelegate->tableCellTouched(this, cell.get());
    }
    ScrollView::touchEnded(touch);
}

void TableView::touchCancelled(Touch* touch) {
    clearHighlight();
    ScrollView::touchCancelled(touch);
}

}  // namespace engine
