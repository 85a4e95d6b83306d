// OpenWindowTags, fonts and drawing: a raster port is an image shown by a plain top-level window.
#include "platform/toolkit/toolkit_graphics.h"

#include <algorithm>
#include <memory>
#include <vector>

#include <QCoreApplication>
#include <QCloseEvent>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <QWidget>

#include "platform/toolkit/toolkit_object.h"
#include "platform/toolkit/toolkit_pens.h"
#include "platform/toolkit/toolkit_text.h"

// Gives each window of OpenWindowTags an image to draw on and a frameless widget that shows it.
// Text and SetRast change the image at once and then ask the widget for an update; its paintEvent
// copies the image to the screen later. Pen, font and position are state of the RastPort, so they
// must be set before the Text call they are meant for. Callers hold bare pointers into a
// ScreenWindow, which stay valid until CloseWindow or closeAllScreenWindows destroys it.
struct TextFont {
    QFont font;
};

// The port owns its image but borrows surface and font. A null font means Qt's default font, and
// position is the left end of the text's baseline.
struct RastPort {
    QImage image;
    QWidget* surface = nullptr;
    ULONG foregroundPen = 1;
    ULONG drawMode = JAM1;
    QPoint position;
    TextFont* font = nullptr;
};

namespace {

class ScreenWindowWidget : public QWidget {
public:
    explicit ScreenWindowWidget(RastPort& port) : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint), rastPort(port) {
        // Qt need not clear the background first, because the image has the widget's fixed size
        // and covers all of it.
        setAttribute(Qt::WA_OpaquePaintEvent);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.drawImage(0, 0, rastPort.image);
    }
    // The window has no close gadget: only CloseWindow closes it.
    void closeEvent(QCloseEvent* event) override { event->ignore(); }

private:
    RastPort& rastPort;
};

// The widget is declared last so that it is destroyed first, while the rastPort it refers to still
// exists.
struct ScreenWindow {
    Window window;
    RastPort rastPort;
    std::unique_ptr<ScreenWindowWidget> widget;
};

// The entries are held by pointer, so growth of the vector moves no Window or RastPort that a
// caller points to.
std::vector<std::unique_ptr<ScreenWindow>>& screenWindows() {
    static std::vector<std::unique_ptr<ScreenWindow>> windows;
    return windows;
}

// Compares addresses without reading through the argument, so a null or unknown pointer simply
// finds nothing.
ScreenWindow* findScreenWindow(Window* window) {
    for (auto& candidate : screenWindows())
        if (&candidate->window == window) return candidate.get();
    return nullptr;
}

QFont fontOf(const RastPort& rp) { return rp.font ? rp.font->font : QFont(); }

}  // namespace

QWidget* screenWindowWidget(Window* window) {
    ScreenWindow* found = findScreenWindow(window);
    return found ? found->widget.get() : nullptr;
}

Window* OpenWindowTags(std::initializer_list<TagItem> tags) {
    // Widgets cannot be made before the application object exists.
    if (!QCoreApplication::instance()) return nullptr;
    const int left = static_cast<int>(tagData(tags, WA_Left, 0));
    const int top = static_cast<int>(tagData(tags, WA_Top, 0));
    const int width = static_cast<int>(tagData(tags, WA_Width, 640));
    const int height = static_cast<int>(tagData(tags, WA_Height, 480));
    if (width <= 0 || height <= 0) return nullptr;
    auto made = std::make_unique<ScreenWindow>();
    made->rastPort.image = QImage(width, height, QImage::Format_RGB32);
    made->rastPort.image.fill(penColour(0));
    // The widget keeps a reference to this port; moving the unique_ptr into the list later does
    // not move the port itself.
    made->widget = std::make_unique<ScreenWindowWidget>(made->rastPort);
    made->rastPort.surface = made->widget.get();
    made->window.WScreen = defaultScreen();
    made->window.RPort = &made->rastPort;
    made->widget->setFixedSize(width, height);
    made->widget->move(left, top);
    made->widget->show();
    screenWindows().push_back(std::move(made));
    return &screenWindows().back()->window;
}

// Destroys the widget instead of asking it to close, a request its closeEvent ignores. A window
// that is not in the list changes nothing.
void CloseWindow(Window* window) {
    auto& windows = screenWindows();
    windows.erase(std::remove_if(windows.begin(), windows.end(),
                                 [window](const std::unique_ptr<ScreenWindow>& candidate) {
                                     return &candidate->window == window;
                                 }),
                  windows.end());
}

void closeAllScreenWindows() { screenWindows().clear(); }

// Drops the five characters of ".font" and looks for the rest among the installed families without
// regard to case: "courier.font" finds "Courier". A missing family gives null, where a QFont made
// from the name would silently use a substitute.
TextFont* OpenDiskFont(const TextAttr* attr) {
    if (!attr || !attr->ta_Name || attr->ta_YSize == 0 || !QCoreApplication::instance()) return nullptr;
    QString family = textFromBytes(attr->ta_Name);
    if (family.endsWith(QLatin1String(".font"), Qt::CaseInsensitive)) family.chop(5);
    const QStringList installed = QFontDatabase::families();
    const auto match = std::find_if(installed.begin(), installed.end(), [&family](const QString& candidate) {
        return candidate.compare(family, Qt::CaseInsensitive) == 0;
    });
    if (match == installed.end()) return nullptr;
    auto font = std::make_unique<TextFont>();
    font->font = QFont(*match);
    font->font.setPixelSize(attr->ta_YSize);
    font->font.setItalic(false);
    font->font.setBold(false);
    // The caller owns the font from here and gives it back with CloseFont.
    return font.release();
}

void CloseFont(TextFont* font) { delete font; }

// The port keeps the bare pointer, so the font must stay open for as long as the port draws or
// measures with it.
void SetFont(RastPort* rp, TextFont* font) {
    if (rp) rp->font = font;
}

void SetRast(RastPort* rp, ULONG pen) {
    if (!rp) return;
    rp->image.fill(penColour(pen));
    if (rp->surface) rp->surface->update();
}

void SetAPen(RastPort* rp, ULONG pen) {
    if (rp) rp->foregroundPen = pen;
}

void SetDrMd(RastPort* rp, ULONG mode) {
    if (rp) rp->drawMode = mode;
}

void Move(RastPort* rp, WORD x, WORD y) {
    if (rp) rp->position = QPoint(x, y);
}

void Text(RastPort* rp, CONST_STRPTR text, ULONG count) {
    if (!rp || !text) return;
    const QString shown = textFromBytes(text, count);
    const QFont font = fontOf(*rp);
    {
        QPainter painter(&rp->image);
        painter.setRenderHint(QPainter::TextAntialiasing);
        painter.setFont(font);
        painter.setPen(penColour(rp->foregroundPen));
        // JAM1 draws the glyphs only; the background stays as it was.
        painter.drawText(rp->position, shown);
    }
    // The next Text continues where this one ended: from x 10, texts 30 and 20 pixels wide leave x
    // at 60.
    rp->position.rx() += QFontMetrics(font).horizontalAdvance(shown);
    if (rp->surface) rp->surface->update();
}

// Measures relative to the baseline start, with inclusive edges, and draws nothing. With width 50,
// ink ending at pixel 47, ascent 12 and descent 4, MaxX is max(50, 48) - 1 = 49 and the rows run
// from -12 to 3. Ink that reaches past either side of the width widens the extent.
void TextExtent(RastPort* rp, CONST_STRPTR text, ULONG count, struct TextExtent* extent) {
    if (!rp || !extent) return;
    const QString shown = textFromBytes(text ? text : "", text ? count : 0);
    const QFontMetrics metrics(fontOf(*rp));
    const int width = metrics.horizontalAdvance(shown);
    const QRect ink = metrics.boundingRect(shown);
    extent->te_Width = static_cast<UWORD>(width);
    extent->te_Height = static_cast<UWORD>(metrics.height());
    extent->te_Extent.MinX = static_cast<WORD>(std::min(0, ink.left()));
    extent->te_Extent.MinY = static_cast<WORD>(-metrics.ascent());
    extent->te_Extent.MaxX = static_cast<WORD>(std::max(width, ink.right() + 1) - 1);
    extent->te_Extent.MaxY = static_cast<WORD>(metrics.descent() - 1);
}
