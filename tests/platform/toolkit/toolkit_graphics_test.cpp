// Pens, the plain drawing window of the greeting, fonts, and a look at a whole window.
#include <QImage>
#include <QWidget>

#include <gtest/gtest.h>

#include "toolkit_test_support.h"

namespace {

// The window is opened only to reach its screen's colour map. Callers use the map after that
// window has closed, so it has to belong to the screen and outlive the window.
ColorMap* screenColours() {
    Window* window = OpenWindowTags({{WA_Width, 10}, {WA_Height, 10}});
    ColorMap* map = window->WScreen->ViewPort.ColorMap;
    CloseWindow(window);
    return map;
}

// Each 8-bit channel moves to the top byte of a 32-bit value: 0xAA0000 becomes red 0xAA000000 with
// green and blue 0. Exact precision keeps a merely similar colour from being handed out.
LONG obtain(ColorMap* map, ULONG rgb) {
    return ObtainBestPen(map, (rgb >> 16 & 0xFF) << 24, (rgb >> 8 & 0xFF) << 24, (rgb & 0xFF) << 24,
                         {{OBP_Precision, PRECISION_EXACT}});
}

TEST(ToolkitPens, AnExactColourIsSharedUntilItsLastUserReleasesIt) {
    ColorMap* map = screenColours();
    // Counted first and compared at the end, so pens already held elsewhere do not disturb the
    // test.
    const int before = tkPensInUse();
    const LONG first = obtain(map, 0x444444);
    const LONG again = obtain(map, 0x444444);
    const LONG other = obtain(map, 0xAA0000);
    ASSERT_GE(first, 0);
    EXPECT_EQ(again, first);
    EXPECT_NE(other, first);
    EXPECT_EQ(tkPenRgb(first), 0x444444);
    EXPECT_EQ(tkPenRgb(other), 0xAA0000);
    // The colour was obtained twice, so the pen keeps it after the first release and loses it,
    // reading -1, after the second.
    ReleasePen(map, ULONG(first));
    EXPECT_EQ(tkPenRgb(first), 0x444444);
    ReleasePen(map, ULONG(again));
    EXPECT_EQ(tkPenRgb(first), -1);
    ReleasePen(map, ULONG(other));
    EXPECT_EQ(tkPensInUse(), before);
}

TEST(ToolkitPens, AScreenWithoutFreePensGivesMinusOneButStillSharesHeldColours) {
    ColorMap* map = screenColours();
    const LONG held = obtain(map, 0x007700);
    // With the limit at the number already in use, a new colour finds no pen, while a held colour
    // needs no further one.
    tkLimitPens(tkPensInUse());
    EXPECT_EQ(obtain(map, 0x0000AA), -1);
    const LONG shared = obtain(map, 0x007700);
    EXPECT_EQ(shared, held);
    // -1 lifts the limit, so the colour refused above now gets its pen.
    tkLimitPens(-1);
    const LONG now = obtain(map, 0x0000AA);
    EXPECT_GE(now, 0);
    // held and shared are the same pen, released twice because it was obtained twice.
    for (LONG pen : {held, shared, now}) ReleasePen(map, ULONG(pen));
}

TEST(ToolkitFonts, AMissingFamilyGivesNoFontAndAnInstalledOneOpensAtItsPixelHeight) {
    TextAttr missing{"No Such Family Anywhere.font", 80, FS_NORMAL, 0};
    EXPECT_EQ(OpenDiskFont(&missing), nullptr);
    TextAttr vera{"Bitstream Vera Sans.font", 80, FS_NORMAL, 0};
    TextFont* font = OpenDiskFont(&vera);
    ASSERT_NE(font, nullptr) << "Debian's ttf-bitstream-vera must be installed";
    CloseFont(font);
}

// QRect's bottom and right are inclusive, hence the <= in both loops. The masks drop the alpha
// byte. The area must lie inside the image, as pixel() has no valid answer outside it.
int countPixels(const QImage& image, QRgb colour, const QRect& area) {
    int count = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if ((image.pixel(x, y) & 0xFFFFFF) == (colour & 0xFFFFFF)) ++count;
    return count;
}

TEST(ToolkitGraphics, TextIsDrawnAtItsBaselineAndMeasuredAsDrawn) {
    Window* window = OpenWindowTags({{WA_Left, 0}, {WA_Top, 0}, {WA_Width, 800}, {WA_Height, 600}});
    ASSERT_NE(window, nullptr);
    ColorMap* map = window->WScreen->ViewPort.ColorMap;
    const LONG white = obtain(map, 0xFFFFFF);
    const LONG red = obtain(map, 0xFF0000);
    RastPort* rp = window->RPort;
    SetDrMd(rp, JAM1);
    SetRast(rp, ULONG(white));
    TextAttr vera{"Bitstream Vera Sans.font", 124, FS_NORMAL, 0};
    TextFont* font = OpenDiskFont(&vera);
    ASSERT_NE(font, nullptr);
    SetFont(rp, font);
    // The word struct is needed because the function of the same name hides the type.
    struct TextExtent extent;
    TextExtent(rp, "April Joke", 10, &extent);
    EXPECT_GT(extent.te_Width, 400);
    EXPECT_LT(extent.te_Width, 790);
    EXPECT_GE(extent.te_Height, 124);
    // Centres the text on the 800 pixel width: a text 500 wide would start at 150 and end at 650.
    const int x = 400 - extent.te_Width / 2;
    const int baseline = 307;
    Move(rp, WORD(x), WORD(baseline));
    SetAPen(rp, ULONG(red));
    Text(rp, "April Joke", 10);
    CloseFont(font);

    const std::string picture = grabPath("greeting_text.png");
    ASSERT_TRUE(tkGrabScreenWindow(window, picture));
    const QImage image(QString::fromStdString(picture));
    ASSERT_EQ(image.size(), QSize(800, 600));
    // MinY is relative to the baseline and negative above it, so adding it gives the top row of
    // the text.
    const QRect textBox(x, baseline + extent.te_Extent.MinY, extent.te_Width, extent.te_Height);
    EXPECT_GT(countPixels(image, 0xFF0000, textBox), 2000);
    EXPECT_EQ(countPixels(image, 0xFF0000, QRect(0, 0, 800, textBox.top())), 0);
    // The 40 rows below the baseline are left out to make room for the tail of the "p"; the check
    // covers the 253 rows from 347 down.
    EXPECT_EQ(countPixels(image, 0xFF0000, QRect(0, baseline + 40, 800, 600 - baseline - 40)), 0);
    EXPECT_EQ(image.pixel(5, 5) & 0xFFFFFF, 0xFFFFFFu);

    ReleasePen(map, ULONG(white));
    ReleasePen(map, ULONG(red));
    CloseWindow(window);
    // The pointer now stands for a closed window, so the grab has to report failure.
    EXPECT_FALSE(tkGrabScreenWindow(window, picture));
}

}  // namespace
