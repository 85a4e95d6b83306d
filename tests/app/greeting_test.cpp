// The entry point's date check and the greeting of 1 April 2008, looked at step by step.
#include "greeting_fixture.h"

#include <QColor>
#include <ostream>

namespace {

// Runs the program's entry on the days around the greeting's, then measures the pictures grabbed
// at steps 0 to 3. The day cases tell the greeting from the normal start by the grabbed steps, the
// ticks waited and the requester titles. The picture tests compare a grab with the one before it,
// so that only the pixels a step added are measured. runGreeting has to come before grab, since it
// fills the images that grab indexes.
struct DayCase {
    const char* name;
    LONG day;
    bool greeting;
};

// Names the case in test listings instead of dumping its bytes.
void PrintTo(const DayCase& testCase, std::ostream* out) { *out << testCase.name; }

const DayCase DAY_CASES[] = {
    {"31_March_2008", GREETING_DAY - 1, false},
    {"1_April_2008", GREETING_DAY, true},
    {"2_April_2008", GREETING_DAY + 1, false},
};

class GreetingDayTest : public GreetingTest, public ::testing::WithParamInterface<DayCase> {};

TEST_P(GreetingDayTest, ShowsTheGreetingOnlyOnItsDayAndTheApplicationOnEveryOther) {
    const int pensBefore = tkPensInUse();
    EXPECT_EQ(runEntryOn(GetParam().day), 0);
    if (GetParam().greeting) {
        EXPECT_EQ(greetingGrabs().steps, (std::vector<int>{0, 1, 2, 3}));
        // The waits add up to 660 ticks; the virtual clock makes that total exact.
        EXPECT_EQ(dosVirtualTicksWaited(), 80 + 80 + 500);
        EXPECT_TRUE(person.requesterTitles.empty());
    } else {
        EXPECT_TRUE(greetingGrabs().steps.empty());
        EXPECT_EQ(dosVirtualTicksWaited(), 0);
        EXPECT_EQ(person.requesterTitles, std::vector<std::string>{"RavelportGUI"});
    }
    EXPECT_EQ(tkPensInUse(), pensBefore);
    EXPECT_TRUE(tkOpenWindows().empty());
}

// The test framework accepts only letters, digits and underscores in these names, so the dates are
// spelt with underscores.
INSTANTIATE_TEST_SUITE_P(Days, GreetingDayTest, ::testing::ValuesIn(DAY_CASES),
                         [](const auto& testCase) { return std::string(testCase.param.name); });

// ---- What a person sees ---------------------------------------------------------------------

bool isRed(QRgb pixel) { return qRed(pixel) > 200 && qGreen(pixel) < 70 && qBlue(pixel) < 70; }
bool isBlack(QRgb pixel) { return qRed(pixel) < 70 && qGreen(pixel) < 70 && qBlue(pixel) < 70; }

struct Ink {
    // The bounds start inverted, so the first pixel sets them all: add(5, 9) on an empty box gives
    // 5, 5, 9, 9. A maxX still at -1 means that nothing was added.
    int minX = 1 << 30, maxX = -1, minY = 1 << 30, maxY = -1;
    bool any() const { return maxX >= 0; }
    int centreX() const { return (minX + maxX) / 2; }
    void add(int x, int y) {
        minX = std::min(minX, x);
        maxX = std::max(maxX, x);
        minY = std::min(minY, y);
        maxY = std::max(maxY, y);
    }
};

// The pixels of that kind which the step added to the picture before it.
Ink addedInk(const QImage& before, const QImage& after, bool (*kind)(QRgb)) {
    // Both pictures are read at the same coordinates, so they must have the same size, which
    // runGreeting asserts for the four grabs.
    Ink ink;
    for (int y = 0; y < after.height(); ++y)
        for (int x = 0; x < after.width(); ++x)
            if (kind(after.pixel(x, y)) && !kind(before.pixel(x, y)))
                ink.add(x, y);
    return ink;
}

// The lowest row holding ink of that kind between the two columns.
int lowestInkIn(const QImage& image, bool (*kind)(QRgb), int fromX, int toX) {
    // Scans upwards from the bottom row, so the first hit is the lowest one; -1 means no ink. Both
    // columns are included and must lie inside the picture.
    for (int y = image.height() - 1; y >= 0; --y)
        for (int x = fromX; x <= toX; ++x)
            if (kind(image.pixel(x, y)))
                return y;
    return -1;
}

class GreetingPictureTest : public GreetingTest {
protected:
    void runGreeting() {
        ASSERT_EQ(runEntryOn(GREETING_DAY), 0);
        ASSERT_EQ(greetingGrabs().images.size(), 4u);
        for (const QImage& image : greetingGrabs().images)
            ASSERT_EQ(image.size(), QSize(800, 600));
    }
    const QImage& grab(int step) { return greetingGrabs().images[static_cast<size_t>(step)]; }
};

// Glyph side bearings move the ink a few pixels away from the measured extent.
constexpr int CENTRE_TOLERANCE = 6;

TEST_F(GreetingPictureTest, EachTextIsCentredOnItsBaselineWithTheRedTextOverItsShadow) {
    runGreeting();
    const QImage& blank = grab(0);
    for (int y = 0; y < blank.height(); y += 7)
        for (int x = 0; x < blank.width(); x += 7)
            ASSERT_EQ(blank.pixel(x, y) & 0xFFFFFF, 0xFFFFFFu) << x << "," << y;

    const Ink first = addedInk(grab(0), grab(1), isBlack);
    ASSERT_TRUE(first.any());
    EXPECT_NEAR(first.centreX(), 400, CENTRE_TOLERANCE);
    EXPECT_LE(first.maxY, 200 + 80 / 3);  // only descenders go below the baseline
    EXPECT_GE(first.minY, 200 - 80);
    EXPECT_FALSE(addedInk(grab(0), grab(1), isRed).any());

    const Ink red = addedInk(grab(1), grab(2), isRed);
    const Ink shadow = addedInk(grab(1), grab(2), isBlack);
    ASSERT_TRUE(red.any());
    ASSERT_TRUE(shadow.any());
    EXPECT_NEAR(red.centreX(), 400, CENTRE_TOLERANCE);
    // Only the first 21 columns of the red text are searched, which keeps the descenders of later
    // letters out of the result.
    EXPECT_NEAR(lowestInkIn(grab(2), isRed, red.minX, red.minX + 20), 307, 2);  // the foot of the 'A'
    EXPECT_LE(red.maxY, 307 + 124 / 3);
    // The shadow lies three pixels to the left of the red text and three below it, so its left and
    // bottom edges stay uncovered and can be measured.
    EXPECT_NEAR(shadow.minX, red.minX - 3, 1);
    EXPECT_NEAR(shadow.maxY, red.maxY + 3, 1);

    const Ink last = addedInk(grab(2), grab(3), isBlack);
    ASSERT_TRUE(last.any());
    EXPECT_NEAR(last.centreX(), 400, CENTRE_TOLERANCE);
    EXPECT_GE(last.minY, 450 - 60);
    EXPECT_LE(last.maxY, 450 + 60 / 3);
}

TEST_F(GreetingPictureTest, WithoutExactPensTheScreensOwnPensStillShowEveryText) {
    tkLimitPens(0);
    runGreeting();
    tkLimitPens(-1);
    EXPECT_TRUE(addedInk(grab(0), grab(1), isBlack).any());
    // Counts pixels whose blue exceeds their red by more than 40. White, grey and black have equal
    // parts and never count.
    const Ink joke = addedInk(grab(1), grab(2), [](QRgb pixel) { return qBlue(pixel) > qRed(pixel) + 40; });
    // This also fails when no ink was found: the empty box's centre is (1073741824 - 1) / 2 =
    // 536870911, far from 400.
    EXPECT_NEAR(joke.centreX(), 400, CENTRE_TOLERANCE);
    EXPECT_TRUE(addedInk(grab(2), grab(3), isBlack).any());
}

}  // namespace
