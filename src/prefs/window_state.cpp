// The window's place, kept in a state file of its own: the person's settings are not rewritten
// each time the window moves.
#include <algorithm>
#include <string>

#include "prefs/prefs.h"
#include "prefs/whole_file.h"

namespace {

constexpr char kStateKey[] = "MAINWINDOW";
// A state file holds a line or two; anything much longer is no state file.
constexpr std::size_t kMaximumStateFileBytes = 4096;

}  // namespace

// "left,top,width,height": four decimal numbers of at most nine digits each (so that they fit a
// LONG), the first two possibly negative, the size at least 1 by 1; none for anything else.
std::optional<WindowBox> parseWindowBox(std::string_view text) {
    LONG numbers[4] = {};
    for (std::size_t field = 0; field < 4; ++field) {
        if (field > 0) {
            if (text.empty() || text.front() != ',') return std::nullopt;
            text.remove_prefix(1);
        }
        const bool negative = !text.empty() && text.front() == '-';
        if (negative) text.remove_prefix(1);
        std::size_t digits = 0;
        LONG value = 0;
        for (; digits < text.size() && text[digits] >= '0' && text[digits] <= '9'; ++digits) {
            if (digits == 9) return std::nullopt;
            value = value * 10 + (text[digits] - '0');
        }
        if (digits == 0) return std::nullopt;
        text.remove_prefix(digits);
        numbers[field] = negative ? -value : value;
    }
    if (!text.empty() || numbers[2] < 1 || numbers[3] < 1) return std::nullopt;
    return WindowBox{numbers[0], numbers[1], numbers[2], numbers[3]};
}

std::optional<WindowBox> readWindowState() {
    std::string text;
    if (readWholeFile(windowStateFileName(), text, kMaximumStateFileBytes) != WholeFileRead::Read) return std::nullopt;
    std::optional<WindowBox> box;
    std::string key, value;
    for (std::size_t start = 0; start < text.size();) {
        const std::size_t end = std::min(text.find('\n', start), text.size());
        if (parsePrefsLine(std::string_view(text).substr(start, end - start), key, value) && key == kStateKey)
            box = parseWindowBox(value);
        start = end + 1;
    }
    return box;
}

bool writeWindowState(const WindowBox& box) {
    const std::string text = "; RavelportGUI: where the main window was left\n" + std::string(kStateKey) + "=" +
                             std::to_string(box.left) + "," + std::to_string(box.top) + "," + std::to_string(box.width) +
                             "," + std::to_string(box.height) + "\n";
    return replaceWholeFile(windowStateFileName(), text);
}
