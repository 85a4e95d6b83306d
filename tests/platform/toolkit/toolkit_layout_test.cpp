// Layout weights as a person sees them when a window grows, and a grab of a window like the main one.
#include <QWidget>

#include <gtest/gtest.h>

#include "platform/toolkit/toolkit_object.h"
#include "platform/toolkit/toolkit_window.h"
#include "toolkit_test_support.h"

namespace {

// A window laid out like the program's main window, with the worked example's rows.
struct MainLikeWindow {
    // The chooser is given the address of this list, so the nodes must stay until the window and
    // its gadgets are gone.
    List labels;
    RowList rows;
    Object* chooser = nullptr;
    Object* search = nullptr;
    Object* prefs = nullptr;
    Object* list = nullptr;
    Object* gauge = nullptr;
    Object* status = nullptr;
    Object* open = nullptr;
    Object* download = nullptr;
    Object* readme = nullptr;
    // The one owner here. The gadget pointers above are plain references into the tree below this
    // window object, and none of them is disposed of separately.
    OwnedObject window;
    Window* shown = nullptr;
    // One entry for each pen obtained, so that the destructor gives back as many as were taken.
    std::vector<LONG> pens;

    // Builds from the inside out: gadgets first, then the rows that hold them, then the outer
    // layout and the window around it. The window is opened last, when the tree is complete.
    MainLikeWindow() {
        // An Exec list must be initialised before AddTail can link a node into it.
        NewList(&labels);
        for (const char* text : {"All", "Downloaded", "New", "Changed", "New+Changed", "Obsolete", "Search Results"})
            AddTail(&labels, AllocChooserNode({{CNA_Text, text}}));
        chooser = NewObject(CHOOSER_CLASS, {{GA_ID, 10}, {GA_RelVerify, true}, {CHOOSER_PopUp, true},
                                            {CHOOSER_AutoFit, true}, {CHOOSER_Labels, &labels}});
        search = button("Search", 12);
        prefs = button("Prefs", 11);
        // A CHILD_ tag applies to the child added just before it. Search and Prefs get width
        // weight 0 and keep their size, so the chooser takes all the spare width in this row.
        Object* top = NewObject(LAYOUT_CLASS, {{LAYOUT_Orientation, LAYOUT_ORIENT_HORIZ},
                                               {LAYOUT_AddChild, chooser},
                                               {LAYOUT_AddChild, search},
                                               {CHILD_WeightedWidth, 0},
                                               {LAYOUT_AddChild, prefs},
                                               {CHILD_WeightedWidth, 0}});
        list = NewObject(LISTBROWSER_CLASS, {{GA_ID, 2}, {GA_RelVerify, true}, {LISTBROWSER_Hierarchical, true},
                                             {LISTBROWSER_ShowSelected, true}});
        gauge = NewObject(FUELGAUGE_CLASS, {{FUELGAUGE_Min, 0}});
        // A read-only button serves as the status line. With GA_Underscore at 0 no character marks
        // a shortcut, so a text such as "a_b" keeps its underscore.
        status = NewObject(BUTTON_CLASS, {{GA_ID, 1}, {GA_Text, ""}, {GA_ReadOnly, true}, {GA_Underscore, 0},
                                          {BUTTON_Justification, BCJ_LEFT}, {BUTTON_BevelStyle, BVS_STATUS}});
        open = button("Open", 7);
        download = button("Download", 8);
        readme = button("Readme", 9);
        // No weights are given, so the three buttons share the width equally.
        Object* commands = NewObject(LAYOUT_CLASS, {{LAYOUT_Orientation, LAYOUT_ORIENT_HORIZ},
                                                    {LAYOUT_AddChild, open},
                                                    {LAYOUT_AddChild, download},
                                                    {LAYOUT_AddChild, readme}});
        Object* batch = NewObject(LAYOUT_CLASS, {{LAYOUT_Orientation, LAYOUT_ORIENT_HORIZ},
                                                 {LAYOUT_AddChild, button("Download Changed", 4)},
                                                 {LAYOUT_AddChild, button("Delete Obsolete", 5)},
                                                 {LAYOUT_AddChild, button("Stop", 6)}});
        // Every child but the list has height weight 0, which leaves all the extra height to the
        // list.
        Object* layout = NewObject(LAYOUT_CLASS, {{LAYOUT_Orientation, LAYOUT_ORIENT_VERT},
                                                  {LAYOUT_AddChild, top},
                                                  {CHILD_WeightedHeight, 0},
                                                  {LAYOUT_AddChild, list},
                                                  {LAYOUT_AddChild, gauge},
                                                  {CHILD_WeightedHeight, 0},
                                                  {LAYOUT_AddChild, status},
                                                  {CHILD_WeightedHeight, 0},
                                                  {LAYOUT_AddChild, commands},
                                                  {CHILD_WeightedHeight, 0},
                                                  {LAYOUT_AddChild, batch},
                                                  {CHILD_WeightedHeight, 0}});
        window.reset(NewObject(WINDOW_CLASS, {{WA_Title, "RavelportGUI"}, {WA_Width, 600}, {WA_Height, 420},
                                              {WINDOW_Position, WPOS_CENTERSCREEN}, {WA_Activate, true},
                                              {WA_CloseGadget, true}, {WINDOW_Layout, layout}}));
        shown = RA_OpenWindow(window.get());
    }

    // The order matters. Releasing pens needs the colour map, which is reached through the open
    // window, so that comes first. The window goes next, because its chooser refers to the labels,
    // and the label nodes are freed last, until RemHead returns null.
    ~MainLikeWindow() {
        for (LONG pen : pens) ReleasePen(defaultColours(), ULONG(pen));
        window.reset();
        while (Node* node = RemHead(&labels)) FreeChooserNode(node);
    }

    // Valid only while the window is open, since it reads through shown.
    ColorMap* defaultColours() { return shown->WScreen->ViewPort.ColorMap; }

    // GA_RelVerify makes the gadget report its release, and the id tells which button it was.
    static Object* button(const char* text, UWORD id) {
        return NewObject(BUTTON_CLASS, {{GA_ID, id}, {GA_Text, text}, {GA_RelVerify, true}});
    }

    // Adds all rows while the list is still detached, then attaches them in one step. Call it once
    // the window is open, because the pens come from its screen.
    void fillExample() {
        // Takes 8-bit channels and moves each to the top byte, so 0x77 becomes 0x77000000. The pen
        // is also noted for release in the destructor.
        auto pen = [this](ULONG r, ULONG g, ULONG b) {
            pens.push_back(ObtainBestPen(defaultColours(), r << 24, g << 24, b << 24, {{OBP_Precision, PRECISION_EXACT}}));
            return pens.back();
        };
        const LONG equal = pen(0x00, 0x77, 0x00), changed = pen(0x00, 0x00, 0xAA), fresh = pen(0xAA, 0x00, 0x00),
                   obsolete = pen(0x44, 0x44, 0x44);
        // The custom pens flag goes with the foreground pen set on the next line; the branch rows
        // carry neither and keep the default colour.
        auto archive = [this](LONG generation, const char* text, LONG colour) {
            Node* node = rows.add(generation, text, LBFLG_CUSTOMPENS);
            SetListBrowserNodeAttrs(node, {{LBNCA_FGPen, colour}});
            return node;
        };
        // The order of the calls makes the tree: a row belongs to the nearest earlier row of the
        // next lower generation. Bar, Foo and Old at 3 go under puzzle at 2, which goes under game
        // at 1.
        rows.add(1, "game", LBFLG_HASCHILDREN);
        rows.add(2, "puzzle", LBFLG_HASCHILDREN);
        archive(3, "Bar.lha (800):   Bar game", changed);
        Node* foo = archive(3, "Foo.lha (1000):   Find the foo & more_", equal);
        archive(3, "Old.lha (300)", obsolete);
        rows.add(1, "util", LBFLG_HASCHILDREN);
        rows.add(2, "arc", LBFLG_HASCHILDREN);
        archive(3, "Baz.lha (50)", fresh);
        // 0xe9 is an e with an acute accent in Latin-1, a single byte that is not valid UTF-8
        // here.
        archive(3, "Caf\xe9.lha (7)", fresh);
        // Sets the branch flags before the list is attached, since attaching reads them to decide
        // which branches start open.
        ShowAllListBrowserChildren(&rows.list);
        SetGadgetAttrs(list, shown, nullptr, {{LISTBROWSER_Labels, &rows.list}});
        // Selecting a row this way acts like a person's click and queues a release, which the next
        // line takes off the queue.
        tkSelectRow(list, foo);
        takeAllInput(window.get());
        SetGadgetAttrs(status, shown, nullptr, {{GA_Text, "Equal: 1, Obsolete: 1, New: 2, Changed: 1 (a_b & c)"}});
        // The maximum is set before the level, so that 40 is taken on a scale from 0 to 100.
        SetGadgetAttrs(gauge, shown, nullptr, {{FUELGAUGE_Max, 100}});
        SetGadgetAttrs(gauge, shown, nullptr, {{FUELGAUGE_Level, 40}});
        SetGadgetAttrs(readme, shown, nullptr, {{GA_Disabled, true}});
    }
};

// Maps the gadget's corner to window coordinates, so gadgets in different nested rows can be
// compared.
QRect geometryOf(Object* gadget) {
    QWidget* view = gadget->widget();
    return QRect(view->mapTo(view->window(), QPoint(0, 0)), view->size());
}

TEST(ToolkitLayout, ExtraHeightGoesToTheListAndExtraWidthToTheWeightedChildren) {
    MainLikeWindow main;
    // Qt settles a layout while handling events, so they are processed before measuring, and again
    // after the resize.
    processPendingEvents();
    const QRect listBefore = geometryOf(main.list), statusBefore = geometryOf(main.status);
    const QRect searchBefore = geometryOf(main.search), chooserBefore = geometryOf(main.chooser);
    const QRect openBefore = geometryOf(main.open);
    auto* window = static_cast<WindowObject*>(main.window.get());
    // Resizes the frame directly, as dragging its border would: 200 wider and 150 higher.
    window->frame->resize(window->frame->width() + 200, window->frame->height() + 150);
    processPendingEvents();

    EXPECT_EQ(geometryOf(main.list).height(), listBefore.height() + 150);
    EXPECT_EQ(geometryOf(main.status).height(), statusBefore.height());
    EXPECT_EQ(geometryOf(main.search).width(), searchBefore.width());
    EXPECT_EQ(geometryOf(main.chooser).width(), chooserBefore.width() + 200);
    // Three equal buttons share 200 pixels, 66 each in integer division; the tolerance of 2 allows
    // for the rounding.
    EXPECT_NEAR(geometryOf(main.open).width(), openBefore.width() + 200 / 3, 2);
    EXPECT_NEAR(geometryOf(main.open).width(), geometryOf(main.download).width(), 1);
}

TEST(ToolkitLayout, AWindowWithoutHeightTakesItsLayoutsHeight) {
    Object* field = NewObject(STRING_CLASS, {{GA_ID, 14}, {GA_RelVerify, true}});
    Object* layout = NewObject(LAYOUT_CLASS, {
        {LAYOUT_Orientation, LAYOUT_ORIENT_HORIZ},
        {LAYOUT_AddChild, field},
        {CHILD_WeightedHeight, 0},
        {CHILD_Label, NewObject(LABEL_CLASS, {{LABEL_Text, "Search Text:"}})},
        {LAYOUT_AddChild, NewObject(BUTTON_CLASS, {{GA_ID, 13}, {GA_Text, "Search"}, {GA_RelVerify, true}})},
        {CHILD_WeightedWidth, 0},
        {CHILD_WeightedHeight, 0},
    });
    // No WA_Height is given, so the height has to come from the layout, while the width stays at
    // the 500 asked for.
    OwnedObject window(NewObject(WINDOW_CLASS, {{WA_Title, "Search"}, {WA_Width, 500}, {WINDOW_Layout, layout}}));
    RA_OpenWindow(window.get());
    uintptr_t width = 0, height = 0;
    GetAttr(WA_Width, window.get(), &width);
    GetAttr(WA_Height, window.get(), &height);
    EXPECT_EQ(width, 500u);
    // The bounds are loose because the exact height depends on font and style; they only say that
    // the window is about one row of gadgets high.
    EXPECT_GT(height, 20u);
    EXPECT_LT(height, 80u);
    EXPECT_TRUE(tkGrabWindow(window.get(), grabPath("search_window.png")));
}

TEST(ToolkitLayout, AWindowLikeTheMainOneCanBeGrabbed) {
    MainLikeWindow main;
    main.fillExample();
    processPendingEvents();
    const std::string picture = grabPath("main_window.png");
    ASSERT_TRUE(tkGrabWindow(main.window.get(), picture));
    const QImage image(QString::fromStdString(picture));
    // The picture has to have the size given to the window in WA_Width and WA_Height.
    EXPECT_EQ(image.width(), 600);
    EXPECT_EQ(image.height(), 420);
}

}  // namespace
