// The list browser: the tree built from generations, branches kept in the nodes, pens, scrolling and the wheel.
#include <QAbstractItemModel>
#include <QBrush>
#include <QIcon>
#include <QImage>
#include <QCoreApplication>
#include <QTreeView>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include "platform/toolkit/toolkit_listbrowser.h"
#include "toolkit_test_support.h"

namespace {

constexpr UWORD listId = 2;

// Opens a window holding one hierarchical list. Tests declare their rows after it, so the rows are
// destroyed first, while the window still exists; several tests leave them attached at that point.
struct ListWindow {
    Object* list = nullptr;
    OwnedObject window;
    Window* open = nullptr;

    // Without a hook the hook bits are 0 as well; with one, the window is asked to pass on
    // IDCMP_EXTENDEDMOUSE messages, the class the wheel arrives in.
    explicit ListWindow(Hook* hook = nullptr) {
        list = NewObject(LISTBROWSER_CLASS, {{GA_ID, listId},
                                             {GA_RelVerify, true},
                                             {LISTBROWSER_Hierarchical, true},
                                             {LISTBROWSER_ShowSelected, true}});
        Object* layout = NewObject(LAYOUT_CLASS, {{LAYOUT_Orientation, LAYOUT_ORIENT_VERT}, {LAYOUT_AddChild, list}});
        window.reset(NewObject(WINDOW_CLASS, {{WA_Width, 300},
                                              {WA_Height, 200},
                                              {WINDOW_IDCMPHook, hook},
                                              {WINDOW_IDCMPHookBits, hook ? IDCMP_EXTENDEDMOUSE : 0},
                                              {WINDOW_Layout, layout}}));
        // Opening comes last because it needs the complete window object, and attach and detach
        // pass the resulting pointer on.
        open = RA_OpenWindow(window.get());
    }
    // The gadget keeps the address of this list, which tkAttachedList returns, so the rows belong
    // to the caller throughout.
    void attach(RowList& rows) { SetGadgetAttrs(list, open, nullptr, {{LISTBROWSER_Labels, &rows.list}}); }
    // A null list takes the rows off. Tests do this before changing branch flags or freeing a
    // whole list; the selected node is still remembered afterwards.
    void detach() { SetGadgetAttrs(list, open, nullptr, {{LISTBROWSER_Labels, nullptr}}); }
    QTreeView* view() { return listBrowserView(*asListBrowser(list)); }
};

// The worked example: game/puzzle with two archives, util/arc with one.
struct ExampleRows {
    // rows must be declared first, since the members below add to it as they are initialised.
    // Their order is the order in the list, and the first argument is the generation: 1, 2, 3, 3,
    // 1, 2, 3 makes each row a child of the nearest earlier row one generation lower.
    RowList rows;
    Node* game = rows.add(1, "game", LBFLG_HASCHILDREN);
    Node* puzzle = rows.add(2, "puzzle", LBFLG_HASCHILDREN);
    Node* bar = rows.add(3, "Bar.lha (800):   Bar game", LBFLG_CUSTOMPENS);
    Node* foo = rows.add(3, "Foo.lha (1000):   Find the foo", LBFLG_CUSTOMPENS);
    Node* util = rows.add(1, "util", LBFLG_HASCHILDREN);
    Node* arc = rows.add(2, "arc", LBFLG_HASCHILDREN);
    Node* baz = rows.add(3, "Baz.lha (50)", LBFLG_CUSTOMPENS);
};

// Takes every row, hidden ones included, so the result shows the structure whatever is open.
std::vector<int> depths(const std::vector<TkRow>& rows) {
    std::vector<int> result;
    for (const TkRow& row : rows) result.push_back(row.depth);
    return result;
}

// Keeps the rows whose branches above are all open, in list order.
std::vector<std::string> visibleTexts(const std::vector<TkRow>& rows) {
    std::vector<std::string> result;
    for (const TkRow& row : rows)
        if (row.visible) result.push_back(row.text);
    return result;
}

TEST(ToolkitListBrowser, GenerationsGiveTheTreeAndClosedBranchesHideTheirRows) {
    ListWindow window;
    ExampleRows example;
    window.attach(example.rows);
    EXPECT_EQ(tkAttachedList(window.list), &example.rows.list);
    const std::vector<TkRow> rows = tkListRows(window.list);
    // All seven rows are reported although five are hidden; depth is the generation itself,
    // counted from 1.
    EXPECT_EQ(depths(rows), (std::vector<int>{1, 2, 3, 3, 1, 2, 3}));
    // No node has LBFLG_SHOWCHILDREN yet, so just the two rows of generation 1 can be seen.
    EXPECT_EQ(visibleTexts(rows), (std::vector<std::string>{"game", "util"}));

    QAbstractItemModel* model = window.view()->model();
    // The model has a row per top-level node, not per list entry: game and util. It is an
    // assertion because the indexes below are built on those rows.
    ASSERT_EQ(model->rowCount(), 2);
    const QModelIndex game = model->index(0, 0);
    const QModelIndex puzzle = model->index(0, 0, game);
    // The model knows the children of closed branches too; hiding them is left to the view.
    EXPECT_EQ(model->rowCount(game), 1);
    EXPECT_EQ(model->rowCount(puzzle), 2);
    EXPECT_EQ(model->index(1, 0, puzzle).data().toString().toStdString(), "Foo.lha (1000):   Find the foo");
    EXPECT_EQ(model->parent(model->index(1, 0, puzzle)), puzzle);
    // Row 1 at the top is util, whose single child is arc; baz counts under arc and not here.
    EXPECT_EQ(model->rowCount(model->index(1, 0)), 1);
}

TEST(ToolkitListBrowser, ShowAndHideAllSetTheFlagsThatAttachingFollows) {
    ListWindow window;
    ExampleRows example;
    // The flags are written while the rows are detached; attaching then reads them to decide which
    // branches start open.
    ShowAllListBrowserChildren(&example.rows.list);
    for (Node* node : {example.game, example.puzzle, example.util, example.arc}) {
        // Starts at 0 so that a call which writes nothing fails the check.
        uintptr_t flags = 0;
        GetListBrowserNodeAttrs(node, {{LBNA_Flags, &flags}});
        EXPECT_TRUE(flags & LBFLG_SHOWCHILDREN);
    }
    window.attach(example.rows);
    EXPECT_EQ(visibleTexts(tkListRows(window.list)).size(), 7u);

    window.detach();
    HideAllListBrowserChildren(&example.rows.list);
    window.attach(example.rows);
    EXPECT_EQ(visibleTexts(tkListRows(window.list)), (std::vector<std::string>{"game", "util"}));

    // Some branches open: exactly those show their rows.
    window.detach();
    // util is opened but arc is not, so arc appears and baz stays hidden; game is closed and hides
    // puzzle with everything below it.
    SetListBrowserNodeAttrs(example.util, {{LBNA_Flags, LBFLG_HASCHILDREN | LBFLG_SHOWCHILDREN}});
    window.attach(example.rows);
    EXPECT_EQ(visibleTexts(tkListRows(window.list)), (std::vector<std::string>{"game", "util", "arc"}));
}

TEST(ToolkitListBrowser, APersonOpeningABranchSetsItsFlag) {
    ListWindow window;
    ExampleRows example;
    window.attach(example.rows);
    QAbstractItemModel* model = window.view()->model();
    // Expanding goes through the Qt view, as a click would, and the view's change has to be
    // written back into the node. As attaching follows that flag, the branch would otherwise fall
    // shut at the next attach.
    window.view()->expand(model->index(0, 0));
    uintptr_t flags = 0;
    GetListBrowserNodeAttrs(example.game, {{LBNA_Flags, &flags}});
    EXPECT_TRUE(flags & LBFLG_SHOWCHILDREN);
    window.view()->collapse(model->index(0, 0));
    GetListBrowserNodeAttrs(example.game, {{LBNA_Flags, &flags}});
    EXPECT_FALSE(flags & LBFLG_SHOWCHILDREN);
}

TEST(ToolkitListBrowser, SelectingARowOpensTheBranchesAboveAndQueuesTheRelease) {
    ListWindow window;
    ExampleRows example;
    window.attach(example.rows);
    // baz lies under util and arc, both closed. Selecting it opens these two and leaves game shut,
    // which gives the four visible rows below.
    EXPECT_TRUE(tkSelectRow(window.list, example.baz));
    EXPECT_EQ(visibleTexts(tkListRows(window.list)), (std::vector<std::string>{"game", "util", "arc", "Baz.lha (50)"}));
    uintptr_t selected = 0;
    GetAttr(LISTBROWSER_SelectedNode, window.list, &selected);
    EXPECT_EQ(reinterpret_cast<Node*>(selected), example.baz);
    // Exactly one release is queued; opening the branches on the way adds none.
    EXPECT_EQ(takeAllInput(window.window.get()), std::vector<ULONG>{WMHI_GADGETUP | listId});

    // The program detaches, changes a row and attaches again: the selection stays.
    window.detach();
    // The selection is asked for while no list is attached, so it must be kept by the gadget and
    // not by the view's rows.
    GetAttr(LISTBROWSER_SelectedNode, window.list, &selected);
    EXPECT_EQ(reinterpret_cast<Node*>(selected), example.baz);
    window.attach(example.rows);
    GetAttr(LISTBROWSER_SelectedNode, window.list, &selected);
    EXPECT_EQ(reinterpret_cast<Node*>(selected), example.baz);
    EXPECT_TRUE(tkListRows(window.list).back().selected);
}

TEST(ToolkitListBrowser, ARebuiltListForgetsTheSelectionOfFreedRows) {
    ListWindow window;
    // Held by pointer so that the rows can be freed in the middle of the test while the window
    // lives on.
    auto first = std::make_unique<RowList>();
    Node* row = first->add(1, "only");
    window.attach(*first);
    EXPECT_TRUE(tkSelectRow(window.list, row));
    // Detaching alone keeps the selected node, as the test before shows. Once the rows are freed
    // that pointer would dangle, so freeing them has to clear it.
    window.detach();
    first.reset();
    RowList second;
    second.add(1, "new");
    window.attach(second);
    // Starts at 1, so the 0 expected below must have been written by GetAttr.
    uintptr_t selected = 1;
    GetAttr(LISTBROWSER_SelectedNode, window.list, &selected);
    EXPECT_EQ(selected, 0u);
}

TEST(ToolkitListBrowser, TheProgramSelectsARowOfARebuiltListAndScrollsItIntoView) {
    ListWindow window;
    RowList rows;
    std::vector<Node*> archives;
    rows.add(1, "game", LBFLG_HASCHILDREN);
    // With game in front as row 0, archives[i] is row i + 1. Its 60 children start out hidden, as
    // game is closed.
    for (int i = 0; i < 60; ++i) archives.push_back(rows.add(2, ("A" + std::to_string(i) + ".lha").c_str()));
    Node* last = rows.add(1, "zzz");
    // Chosen while the rows are detached, the selection shows once they are attached.
    SetGadgetAttrs(window.list, window.open, nullptr, {{LISTBROWSER_SelectedNode, last}});
    window.attach(rows);
    uintptr_t selected = 0;
    GetAttr(LISTBROWSER_SelectedNode, window.list, &selected);
    EXPECT_EQ(reinterpret_cast<Node*>(selected), last);
    EXPECT_TRUE(tkListRows(window.list).back().selected);

    SetGadgetAttrs(window.list, window.open, nullptr, {{LISTBROWSER_SelectedNode, archives[55]}});
    // Selecting and scrolling are separate requests. After both, game must be open, or the row
    // could not be seen at all.
    SetGadgetAttrs(window.list, window.open, nullptr, {{LISTBROWSER_MakeVisible, archives[55]}});
    GetAttr(LISTBROWSER_SelectedNode, window.list, &selected);
    EXPECT_EQ(reinterpret_cast<Node*>(selected), archives[55]);
    const std::vector<TkRow> shown = tkListRows(window.list);
    // archives[55] is row 56, one further on because of game.
    EXPECT_TRUE(shown[56].visible && shown[56].selected);
    uintptr_t flags = 0;
    GetListBrowserNodeAttrs(shown[0].node, {{LBNA_Flags, &flags}});
    EXPECT_TRUE(flags & LBFLG_SHOWCHILDREN);
    QTreeView* view = window.view();
    // visualRect answers in viewport coordinates, so it can be compared with the viewport's own
    // rectangle; the row must fit in whole, not just touch the edge.
    const QRect rowBox = view->visualRect(view->selectionModel()->currentIndex());
    EXPECT_TRUE(view->viewport()->rect().contains(rowBox)) << rowBox.y();
    // Row 56 does not fit into a window 200 high that still starts at row 0, so the top must have
    // moved.
    EXPECT_GT(tkListTop(window.list), 0);
    // What the program does to the list is no person's release.
    EXPECT_TRUE(takeAllInput(window.window.get()).empty());

    // A null node clears the selection, and reading it back then gives 0.
    SetGadgetAttrs(window.list, window.open, nullptr, {{LISTBROWSER_SelectedNode, nullptr}});
    GetAttr(LISTBROWSER_SelectedNode, window.list, &selected);
    EXPECT_EQ(selected, 0u);
    window.detach();
}

TEST(ToolkitListBrowser, RowsAreDrawnInTheirPens) {
    ListWindow window;
    ExampleRows example;
    // Colour parts are 32 bits wide with the significant byte on top: 0x77000000 stands for 0x77,
    // so the pen reads back as 0x007700.
    const LONG green = ObtainBestPen(window.open->WScreen->ViewPort.ColorMap, 0x00000000, 0x77000000, 0x00000000,
                                     {{OBP_Precision, PRECISION_EXACT}});
    // ObtainBestPen reports failure as -1, so 0 is a valid pen.
    ASSERT_GE(green, 0);
    SetListBrowserNodeAttrs(example.foo, {{LBNCA_FGPen, green}});
    ShowAllListBrowserChildren(&example.rows.list);
    window.attach(example.rows);
    QAbstractItemModel* model = window.view()->model();
    // The indexes nest from the inside out: game is top row 0, puzzle its row 0, and foo row 1
    // below that.
    const QModelIndex foo = model->index(1, 0, model->index(0, 0, model->index(0, 0)));
    // rgb() carries the alpha in its top byte; the mask leaves the colour alone.
    EXPECT_EQ(foo.data(Qt::ForegroundRole).value<QBrush>().color().rgb() & 0xFFFFFF, 0x007700u);
    // A row with no pen of its own returns no brush, which leaves the colour to the view.
    EXPECT_FALSE(model->index(0, 0).data(Qt::ForegroundRole).isValid());
    // This counts along the flat list, where foo is row 3, unlike its row 1 in the model.
    EXPECT_EQ(tkListRows(window.list)[3].pen, green);
    EXPECT_EQ(tkPenRgb(green), 0x007700);

    // Recolouring an attached row shows at once.
    const LONG blue = ObtainBestPen(window.open->WScreen->ViewPort.ColorMap, 0, 0, 0xAA000000, {});
    // The list is not detached around this call, and the same index is read again: the model has
    // to take the pen from the node when asked.
    SetListBrowserNodeAttrs(example.foo, {{LBNCA_FGPen, blue}});
    EXPECT_EQ(foo.data(Qt::ForegroundRole).value<QBrush>().color().rgb() & 0xFFFFFF, 0x0000AAu);
    // The rows come off before the pens they are drawn with are released.
    window.detach();
    ReleasePen(window.open->WScreen->ViewPort.ColorMap, ULONG(green));
    ReleasePen(window.open->WScreen->ViewPort.ColorMap, ULONG(blue));
}

// All rows are of generation 1, so none is hidden and a top position equals a row number.
void fillFlat(RowList& rows, int count) {
    for (int i = 0; i < count; ++i) rows.add(1, ("row " + std::to_string(i)).c_str());
}

TEST(ToolkitListBrowser, LineUpAndLineDownScrollOneRow) {
    ListWindow window;
    RowList rows;
    fillFlat(rows, 200);
    window.attach(rows);
    EXPECT_EQ(tkListTop(window.list), 0);
    // Each request moves by one row: three down reach 3, and the one up below gives 2.
    for (int i = 0; i < 3; ++i) SetGadgetAttrs(window.list, window.open, nullptr, {{LISTBROWSER_Position, LBP_LINEDOWN}});
    EXPECT_EQ(tkListTop(window.list), 3);
    SetGadgetAttrs(window.list, window.open, nullptr, {{LISTBROWSER_Position, LBP_LINEUP}});
    EXPECT_EQ(tkListTop(window.list), 2);
}

// Collects what the hook was sent, and gives it the gadget and window it scrolls. The wheel data
// is kept apart because a copied IntuiMessage still holds just the address in IAddress.
struct WheelRecord {
    std::vector<IntuiMessage> messages;
    std::vector<IntuiWheelData> wheels;
    Object* list = nullptr;
    Window* open = nullptr;
};

// Scrolls two lines a notch, as the program's hook does.
ULONG recordWheel(Hook* hook, Object* object, void* message) {
    // h_Data is the WheelRecord that the test placed in its Hook.
    auto* record = static_cast<WheelRecord*>(hook->h_Data);
    auto* intui = static_cast<IntuiMessage*>(message);
    record->messages.push_back(*intui);
    // The cast relies on the hook being registered for IDCMP_EXTENDEDMOUSE alone; another class
    // would carry something else in IAddress.
    auto* wheel = static_cast<IntuiWheelData*>(intui->IAddress);
    record->wheels.push_back(*wheel);
    // Just the sign is used: a negative WheelY goes up, anything else down, two rows per message.
    const ULONG step = wheel->WheelY < 0 ? LBP_LINEUP : LBP_LINEDOWN;
    for (int i = 0; i < 2; ++i) SetGadgetAttrs(record->list, record->open, nullptr, {{LISTBROWSER_Position, step}});
    return 0;
}

TEST(ToolkitListBrowser, TheWheelGoesToTheWindowsHookAndNeverScrollsTheListByItself) {
    // Record, hook and window are declared in this order so that the window is destroyed first and
    // never outlives the hook it points to.
    WheelRecord record;
    Hook hook{recordWheel, &record};
    ListWindow window(&hook);
    // These are filled in afterwards because the window needs the hook at construction; they must
    // be set before the first wheel message is handled.
    record.list = window.list;
    record.open = window.open;
    RowList rows;
    fillFlat(rows, 200);
    window.attach(rows);
    // Starting at row 5 leaves room above, so that an upward turn would show as well.
    for (int i = 0; i < 5; ++i) SetGadgetAttrs(window.list, window.open, nullptr, {{LISTBROWSER_Position, LBP_LINEDOWN}});

    EXPECT_TRUE(tkTurnWheel(window.window.get(), 1));
    // Turning the wheel only queues the message; neither the list nor the hook has reacted yet.
    EXPECT_EQ(tkListTop(window.list), 5);
    EXPECT_TRUE(record.messages.empty());
    // Reading the input is what runs the hook. The wheel message goes there and is not returned as
    // a code, so the result is empty.
    EXPECT_TRUE(takeAllInput(window.window.get()).empty());
    ASSERT_EQ(record.messages.size(), 1u);
    EXPECT_EQ(record.messages[0].Class, IDCMP_EXTENDEDMOUSE);
    EXPECT_EQ(record.messages[0].Code, IMSGCODE_INTUIWHEELDATA);
    EXPECT_EQ(record.wheels[0].WheelY, 1);
    // The hook's two steps take 5 to 7. A list that also scrolled by itself would end up further
    // down.
    EXPECT_EQ(tkListTop(window.list), 7);

    EXPECT_TRUE(tkTurnWheel(window.window.get(), -1));
    takeAllInput(window.window.get());
    EXPECT_EQ(record.wheels.back().WheelY, -1);
    // One notch back goes from 7 to 5.
    EXPECT_EQ(tkListTop(window.list), 5);
}

TEST(ToolkitListBrowser, AFineGrainedWheelReachesTheHookOncePerWholeNotch) {
    WheelRecord record;
    Hook hook{recordWheel, &record};
    ListWindow window(&hook);
    record.list = window.list;
    record.open = window.open;
    QWidget* target = listWheelTarget(*asListBrowser(window.list));
    const QPointF middle(target->width() / 2.0, target->height() / 2.0);
    // A third of a notch down each time, as a high-resolution wheel sends it.
    for (int i = 0; i < 5; ++i) {
        // Qt counts 120 to a notch and gives downward turns a negative angle. Five events of -40
        // make -200: one whole notch, with -80 left over that must not reach the hook.
        QWheelEvent part(middle, target->mapToGlobal(middle), QPoint(), QPoint(0, -40), Qt::NoButton, Qt::NoModifier,
                         Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(target, &part);
    }
    takeAllInput(window.window.get());
    ASSERT_EQ(record.wheels.size(), 1u);
    // The sign is reversed on the way: Qt's negative angle becomes a WheelY of 1, which is down.
    EXPECT_EQ(record.wheels[0].WheelY, 1);
}

TEST(ToolkitListBrowser, FreeingAnAttachedRowDetachesTheList) {
    ListWindow window;
    RowList rows;
    Node* row = rows.add(1, "doomed");
    window.attach(rows);
    // The node is unlinked before it is freed, so the list's own links stay intact and rows no
    // longer holds it when it is destroyed.
    Remove(row);
    FreeListBrowserNode(row);
    // The list itself still exists, but the gadget had been showing the freed node, so it lets go
    // of the whole list.
    EXPECT_EQ(tkAttachedList(window.list), nullptr);
}

// Each status mark tells itself apart by its shape alone: drawn in one colour, no two are alike.
TEST(ToolkitListBrowser, RowsCarryMarksOfDistinctShapesTheirHintsAndTheHintIsReadOut) {
    ListWindow window;
    RowList rows;
    const ULONG glyphs[] = {GLYPH_CHECK, GLYPH_CYCLE, GLYPH_PLUS, GLYPH_CROSS};
    std::vector<Node*> marked;
    for (ULONG glyph : glyphs) {
        // The glyph's number becomes part of the text, which is how the row marked GLYPH_PLUS
        // comes to be "row 3" in the check further down.
        Node* row = rows.add(1, ("row " + std::to_string(glyph)).c_str());
        SetListBrowserNodeAttrs(row, {{LBNCA_Glyph, glyph}, {LBNCA_CopyText, true}, {LBNCA_HintInfo, "Equal: on disk\n12 bytes"}});
        marked.push_back(row);
    }
    // Row 4 has neither glyph nor hint and serves as the counterexample for every check.
    Node* plain = rows.add(1, "plain");
    window.attach(rows);
    QAbstractItemModel* model = window.view()->model();
    std::vector<QImage> images;
    for (int row = 0; row < 4; ++row) {
        const QVariant decoration = model->data(model->index(row, 0), Qt::DecorationRole);
        ASSERT_TRUE(decoration.canConvert<QIcon>()) << row;
        const QIcon icon = decoration.value<QIcon>();
        ASSERT_FALSE(icon.isNull()) << row;
        // One size and one pixel format for all, so that a difference between images comes from
        // what is drawn and not from how it is stored.
        images.push_back(icon.pixmap(16, 16).toImage().convertToFormat(QImage::Format_ARGB32));
        EXPECT_EQ(model->data(model->index(row, 0), Qt::ToolTipRole).toString().toStdString(), "Equal: on disk\n12 bytes");
    }
    // Compares each pair once: with four images that is six comparisons.
    for (size_t a = 0; a < images.size(); ++a)
        for (size_t b = a + 1; b < images.size(); ++b) EXPECT_NE(images[a], images[b]) << a << " and " << b;
    // An unmarked row returns an invalid variant, not an empty icon or text, so the view adds
    // nothing to it.
    EXPECT_FALSE(model->data(model->index(4, 0), Qt::DecorationRole).isValid());
    EXPECT_FALSE(model->data(model->index(4, 0), Qt::ToolTipRole).isValid());

    // Text and hint are joined by a full stop, and so are the hint's lines, giving one sentence
    // after another; a row without a hint is read as its text alone.
    EXPECT_EQ(tkRowAccessibleText(window.list, marked[2]), "row 3. Equal: on disk. 12 bytes");
    EXPECT_EQ(tkRowAccessibleText(window.list, plain), "plain");
    const std::vector<TkRow> seen = tkListRows(window.list);
    EXPECT_EQ(seen[1].glyph, GLYPH_CYCLE);
    EXPECT_EQ(seen[1].hint, "Equal: on disk\n12 bytes");
    EXPECT_EQ(seen[4].glyph, GLYPH_NONE);
    window.detach();
}

}  // namespace
