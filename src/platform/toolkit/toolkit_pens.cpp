// ObtainBestPen and ReleasePen on a table of colours per colour map, with fixed pens 0 to 3.
#include "platform/toolkit/toolkit_pens.h"

#include <vector>


struct ColorMap {
    struct Pen {
        QColor colour;
        int users = 0;  // 0: free; the fixed pens are never free
    };
    std::vector<Pen> pens;
    // How many pens beyond the fixed ones may be held at once; -1: as many as the table has.
    int obtainableLimit = -1;
};

namespace {

constexpr int penCount = 256;
constexpr int fixedPenCount = 4;

ColorMap makeColorMap() {
    ColorMap map;
    map.pens.resize(penCount);
    // The screen's own pens: background grey, text black, shine white, fill blue.
    const QColor fixedColours[fixedPenCount] = {QColor(0xAA, 0xAA, 0xAA), QColor(0, 0, 0), QColor(0xFF, 0xFF, 0xFF),
                                                QColor(0x66, 0x88, 0xBB)};
    for (int pen = 0; pen < fixedPenCount; ++pen) map.pens[pen] = {fixedColours[pen], 1};
    return map;
}

ColorMap& screenColorMap() {
    static ColorMap map = makeColorMap();
    return map;
}

Screen& screen() {
    static Screen theScreen = [] {
        Screen made;
        made.ViewPort.ColorMap = &screenColorMap();
        return made;
    }();
    return theScreen;
}

int obtainedPenCount(const ColorMap& map) {
    int count = 0;
    for (int pen = fixedPenCount; pen < penCount; ++pen)
        if (map.pens[pen].users > 0) ++count;
    return count;
}

}  // namespace

Screen* defaultScreen() { return &screen(); }

bool penIsHeld(LONG pen) {
    const ColorMap& map = screenColorMap();
    return pen >= 0 && pen < penCount && map.pens[pen].users > 0;
}

QColor penColour(ULONG pen) {
    const ColorMap& map = screenColorMap();
    if (pen >= penCount || map.pens[pen].users == 0) return QColor(0, 0, 0);
    return map.pens[pen].colour;
}

LONG ObtainBestPen(ColorMap* colorMap, ULONG red, ULONG green, ULONG blue, std::initializer_list<TagItem> tags) {
    if (!colorMap) return -1;
    const QColor wanted(int(red >> 24), int(green >> 24), int(blue >> 24));
    for (int pen = fixedPenCount; pen < penCount; ++pen) {
        ColorMap::Pen& slot = colorMap->pens[pen];
        if (slot.users > 0 && slot.colour == wanted) {
            ++slot.users;
            return pen;
        }
    }
    if (colorMap->obtainableLimit >= 0 && obtainedPenCount(*colorMap) >= colorMap->obtainableLimit) return -1;
    for (int pen = fixedPenCount; pen < penCount; ++pen) {
        ColorMap::Pen& slot = colorMap->pens[pen];
        if (slot.users == 0) {
            slot = {wanted, 1};
            return pen;
        }
    }
    return -1;
}

void ReleasePen(ColorMap* colorMap, ULONG pen) {
    if (!colorMap || pen < fixedPenCount || pen >= penCount) return;
    ColorMap::Pen& slot = colorMap->pens[pen];
    if (slot.users > 0) --slot.users;
}

void limitObtainablePens(int obtainablePens) { screenColorMap().obtainableLimit = obtainablePens; }

int obtainedPens() { return obtainedPenCount(screenColorMap()); }
