// Table views: which cells exist, recycling and reuse while scrolling, and
// cell touches.

#include <gtest/gtest.h>

#include "Input.h"
#include "engine/ui/TableView.h"

using engine::RefPtr;
using engine::ScrollDirection;
using engine::Size;
using engine::TableView;
using engine::TableViewCell;
using engine::Vec2;

namespace {

// Runs a table view against a counting data source and checks which cells it holds, where they lie
// and which events it reports. Source serves as data source and delegate at once: it hands back a
// dequeued cell if the table has one, creates one otherwise, and logs the cell's index in each
// delegate call. The fixture puts a table into the scene but does not load it, so a test calls
// reloadData() first, then scrolls by offset or drag and compares the cells in use and Source's
// logs with the expected indices.
struct Source : engine::TableViewDataSource, engine::TableViewDelegate {
    size_t count = 100;
    Size cell{300, 50};
    int made = 0, reused = 0;
    std::vector<size_t> recycled, touched, highlighted, unhighlighted;

    size_t numberOfCellsInTableView(TableView*) override { return count; }
    Size cellSizeForTable(TableView*) override { return cell; }
    RefPtr<TableViewCell> tableCellAtIndex(TableView* table, size_t) override {
        RefPtr<TableViewCell> c = table->dequeueCell();
        if (c) {
            ++reused;
        } else {
            c = TableViewCell::create();
            ++made;
        }
        // Set on reused cells as well as new ones, so both have the size that cellSizeForTable()
        // reports.
        c->setContentSize(cell);
        return c;
    }
    // The index is read during the call: the cell must still carry its old row here, as the
    // expected {0, 1} in the scrolling test shows.
    void tableCellWillRecycle(TableView*, TableViewCell* c) override { recycled.push_back(c->getIdx()); }
    void tableCellTouched(TableView*, TableViewCell* c) override { touched.push_back(c->getIdx()); }
    void tableCellHighlight(TableView*, TableViewCell* c) override { highlighted.push_back(c->getIdx()); }
    void tableCellUnhighlight(TableView*, TableViewCell* c) override { unhighlighted.push_back(c->getIdx()); }
};

// Keeps the order of cellsInUse(), so comparing with range() also checks that the cells are listed
// by rising index.
std::vector<size_t> indices(const TableView& t) {
    std::vector<size_t> out;
    for (auto* c : t.cellsInUse()) out.push_back(c->getIdx());
    return out;
}

// Both ends are included: range(0, 7) holds eight indices.
std::vector<size_t> range(size_t from, size_t to) {
    std::vector<size_t> out;
    for (size_t i = from; i <= to; ++i) out.push_back(i);
    return out;
}

// A 300 x 400 table at (100, 200): eight 50-unit cells fit the view.
class TableViewTest : public scene_test::UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        table = TableView::create(&source, Size(300, 400));
        table->setPosition(100, 200);
        table->setDelegate(&source);
        scene->addChild(table.get());
    }

    // Declared before table and so destroyed after it: the table was given this object's address
    // twice, as data source and as delegate.
    Source source;
    RefPtr<TableView> table;
};

TEST_F(TableViewTest, OnlyTheVisibleCellsExistAndTheFirstIsAtTheTop) {
    EXPECT_TRUE(table->cellsInUse().empty());  // nothing before the first load
    table->reloadData();
    EXPECT_EQ(indices(*table), range(0, 7));
    EXPECT_EQ(table->getContainer()->getChildrenCount(), 8u);
    EXPECT_EQ(source.made, 8);
    // Cell 0's top edge is the view's top edge (world y 600).
    TableViewCell* first = table->cellAtIndex(0);
    ASSERT_NE(first, nullptr);
    // (0, 50) is the cell's own top-left corner; the table's y of 200 plus its height of 400 gives
    // 600.
    EXPECT_EQ(first->convertToWorldSpace({0, 50}), Vec2(100, 600));
    EXPECT_EQ(table->cellAtIndex(8), nullptr);

    // A partly visible cell exists too.
    table->setContentOffset(table->getContentOffset() + Vec2(0, 25));
    // Half of cell 0 has left at the top and half of cell 8 has come in at the bottom, so nine
    // cells exist.
    EXPECT_EQ(indices(*table), range(0, 8));
}

TEST_F(TableViewTest, ScrollingRecyclesCellsAndReusesThem) {
    table->reloadData();
    table->setContentOffset(table->getContentOffset() + Vec2(0, 100));  // two cells on
    EXPECT_EQ(indices(*table), range(2, 9));
    EXPECT_EQ(source.recycled, (std::vector<size_t>{0, 1}));
    // Cells 0 and 1 are recycled before 8 and 9 are asked for, so both new rows come from the
    // queue and nothing is created.
    EXPECT_EQ(source.made, 8);
    EXPECT_EQ(source.reused, 2);

    // A long fling through the whole table never makes more than a view's worth.
    drag({250, 250}, {250, 590}, 4);
    // The frame limit ends the loop even if the table never comes to rest.
    for (int i = 0; i < 600 && table->isMoving(); ++i) {
        frames(1);
        // Nine is the most a 400-unit view can touch: seven whole cells and two cut ones.
        EXPECT_LE(table->getContainer()->getChildrenCount(), 9u);
    }
    EXPECT_LE(source.made, 9);
    EXPECT_GT(source.reused, 20);
    // A cell is either in use or queued; a smaller sum would mean that one was lost.
    EXPECT_EQ(table->cellsInUse().size() + table->queuedCellCount(), static_cast<size_t>(source.made));
    for (auto* c : table->cellsInUse()) EXPECT_TRUE(table->isNodeVisible(c)) << c->getIdx();
}

TEST_F(TableViewTest, TouchesReportTheCellUnderTheFinger) {
    table->reloadData();
    // Cell 3 covers world y 400..450 (top at 600, 50 each).
    tap({200, 420});
    EXPECT_EQ(source.touched, (std::vector<size_t>{3}));
    EXPECT_EQ(source.highlighted, (std::vector<size_t>{3}));
    EXPECT_EQ(source.unhighlighted, (std::vector<size_t>{3}));

    // A drag is a scroll, not a touch.
    drag({200, 420}, {200, 520}, 10);
    EXPECT_EQ(source.touched.size(), 1u);
    // The drag highlighted the cell under the finger, then took the highlight back once it became
    // a scroll.
    EXPECT_EQ(source.unhighlighted.size(), 2u);
    for (int i = 0; i < 600 && table->isMoving(); ++i) frames(1);

    // After scrolling the same spot shows another cell.
    table->setContentOffset(Vec2(0, -3600));  // 1000 units down from the top (-4600)
    // The top offset is the view height less the content height: 400 - 100 * 50 = -4600.
    tap({200, 420});
    ASSERT_EQ(source.touched.size(), 2u);
    EXPECT_EQ(source.touched[1], 23u);  // 1000 units further: twenty cells on
}

TEST_F(TableViewTest, LayoutFollowsDirectionAndFillOrder) {
    // Y grows upward, so top-down puts cell 0 at 5000 - 50 = 4950 and bottom-up at 0. Horizontally
    // 300 / 70 is a little over 4, so a fifth, cut cell shows.
    struct Case {
        const char* name;
        ScrollDirection direction;
        TableView::VerticalFillOrder order;
        Size cell;
        Vec2 cell0;  // lower-left of cell 0 in the container
        std::vector<size_t> visible;
    } cases[] = {
        {"top-down",
         ScrollDirection::Vertical,
         TableView::VerticalFillOrder::TopDown,
         {300, 50},
         {0, 4950},
         range(0, 7)},
        {"bottom-up",
         ScrollDirection::Vertical,
         TableView::VerticalFillOrder::BottomUp,
         {300, 50},
         {0, 0},
         range(0, 7)},
        {"horizontal",
         ScrollDirection::Horizontal,
         TableView::VerticalFillOrder::TopDown,
         {70, 400},
         {0, 0},
         range(0, 4)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        source.cell = c.cell;
        auto t = TableView::create(&source, Size(300, 400));
        // Direction and fill order are set before the load, which lays the cells out by them.
        t->setDirection(c.direction);
        t->setVerticalFillOrder(c.order);
        scene->addChild(t.get());
        t->reloadData();
        EXPECT_EQ(indices(*t), c.visible);
        EXPECT_EQ(t->offsetFromIndex(0), c.cell0);
        ASSERT_NE(t->cellAtIndex(0), nullptr);
        EXPECT_EQ(t->cellAtIndex(0)->getPosition(), c.cell0);
        t->removeFromParent();
    }
}

TEST_F(TableViewTest, ReloadWithFewerCellsKeepsTheOffsetInBounds) {
    table->reloadData();
    table->setContentOffset(Vec2(0, 0));  // the bottom: cells 92..99
    EXPECT_EQ(indices(*table), range(92, 99));
    source.count = 3;  // now shorter than the view: shown at the top
    table->reloadData();
    EXPECT_EQ(indices(*table), range(0, 2));
    // Three cells are 150 high; 400 - 150 = 250 lifts them to the top of the view.
    EXPECT_EQ(table->getContentOffset(), Vec2(0, 250));
    EXPECT_EQ(table->cellAtIndex(0)->convertToWorldSpace({0, 50}), Vec2(100, 600));
    source.count = 0;
    table->reloadData();
    EXPECT_TRUE(table->cellsInUse().empty());
}

}  // namespace
