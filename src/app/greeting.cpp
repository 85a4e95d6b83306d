// The greeting screen of 1 April 2008: three large texts drawn one after the other, then the end.
#include "app/greeting.h"

#include <cstring>
#include <memory>

#include "platform/toolkit/toolkit.h"

namespace {

enum GreetingPen { PEN_BLACK, PEN_WHITE, PEN_RED, PEN_COUNT };

struct GreetingStep {
    UWORD fontHeight;
    CONST_STRPTR text;
    GreetingPen pen;
    WORD baseline;
    bool shadowed;  // a black copy lies 3 pixels to the left and 3 pixels lower, under the text
    LONG pauseTicks;
};

constexpr GreetingStep GREETING_STEPS[] = {
    {80, "Sorry for the lame", PEN_BLACK, 200, false, 80},
    {124, "April Joke", PEN_RED, 307, true, 80},
    {60, "Have a nice 1st of April :)", PEN_BLACK, 450, false, 500},
};

constexpr WORD GREETING_WIDTH = 800;
constexpr WORD GREETING_HEIGHT = 600;
constexpr WORD TEXT_CENTRE_X = 400;
constexpr WORD SHADOW_OFFSET = 3;
constexpr CONST_STRPTR GREETING_FONT = "Bitstream Vera Sans.font";

GreetingStepHook greetingStepHook = nullptr;

void reportStep(Window* window, int step) {
    if (greetingStepHook)
        greetingStepHook(window, step);
}

// Components of ObtainBestPen are left-justified 32-bit values.
constexpr ULONG component(UBYTE value) { return static_cast<ULONG>(value) << 24; }

// The screen's own pens, drawn with when an exact pen cannot be had: its text pen (black), its
// shine pen (white) and its fill pen, which keeps the red text apart from its black shadow.
constexpr ULONG FALLBACK_PENS[PEN_COUNT] = {1, 2, 3};

// The greeting's window and its three pens; the pens go back before the window closes.
class GreetingScreen {
public:
    GreetingScreen() = default;
    GreetingScreen(const GreetingScreen&) = delete;
    GreetingScreen& operator=(const GreetingScreen&) = delete;
    ~GreetingScreen() {
        for (LONG pen : obtained_)
            if (pen >= 0)
                ReleasePen(colorMap_, static_cast<ULONG>(pen));
        if (window_)
            CloseWindow(window_);
    }

    bool open() {
        window_ = OpenWindowTags({{WA_Left, 0}, {WA_Top, 0}, {WA_Width, GREETING_WIDTH}, {WA_Height, GREETING_HEIGHT}});
        if (!window_)
            return false;
        colorMap_ = window_->WScreen ? window_->WScreen->ViewPort.ColorMap : nullptr;
        obtained_[PEN_BLACK] = obtainExactPen(0, 0, 0);
        obtained_[PEN_WHITE] = obtainExactPen(255, 255, 255);
        obtained_[PEN_RED] = obtainExactPen(255, 0, 0);
        return true;
    }

    Window* window() const { return window_; }
    RastPort* rastPort() const { return window_->RPort; }
    ULONG pen(GreetingPen which) const {
        return obtained_[which] >= 0 ? static_cast<ULONG>(obtained_[which]) : FALLBACK_PENS[which];
    }

private:
    LONG obtainExactPen(UBYTE red, UBYTE green, UBYTE blue) {
        return ObtainBestPen(colorMap_, component(red), component(green), component(blue),
                             {{OBP_Precision, PRECISION_EXACT}});
    }

    Window* window_ = nullptr;
    ColorMap* colorMap_ = nullptr;
    LONG obtained_[PEN_COUNT] = {-1, -1, -1};
};

using FontHandle = std::unique_ptr<TextFont, decltype(&CloseFont)>;

void drawCentredText(RastPort* rp, CONST_STRPTR text, ULONG length, WORD centreX, WORD baseline, ULONG pen) {
    struct TextExtent extent;
    TextExtent(rp, text, length, &extent);
    Move(rp, static_cast<WORD>(centreX - extent.te_Width / 2), baseline);
    SetAPen(rp, pen);
    Text(rp, text, length);
}

bool presentGreeting() {
    GreetingScreen screen;
    if (!screen.open())
        return false;
    RastPort* rp = screen.rastPort();
    SetDrMd(rp, JAM1);
    SetRast(rp, screen.pen(PEN_WHITE));
    reportStep(screen.window(), 0);

    int stepNumber = 0;
    for (const GreetingStep& step : GREETING_STEPS) {
        ++stepNumber;
        TextAttr attr;
        attr.ta_Name = GREETING_FONT;
        attr.ta_YSize = step.fontHeight;
        attr.ta_Style = FS_NORMAL;
        attr.ta_Flags = 0;
        FontHandle font(OpenDiskFont(&attr), &CloseFont);
        if (!font)
            return false;
        SetFont(rp, font.get());
        const auto length = static_cast<ULONG>(std::strlen(step.text));
        if (step.shadowed)
            drawCentredText(rp, step.text, length, TEXT_CENTRE_X - SHADOW_OFFSET,
                            static_cast<WORD>(step.baseline + SHADOW_OFFSET), screen.pen(PEN_BLACK));
        drawCentredText(rp, step.text, length, TEXT_CENTRE_X, step.baseline, screen.pen(step.pen));
        font.reset();
        Delay(step.pauseTicks);
        reportStep(screen.window(), stepNumber);
    }
    return true;
}

}  // namespace

void setGreetingStepHook(GreetingStepHook hook) { greetingStepHook = hook; }

bool showGreeting() { return presentGreeting(); }
