// The status marks: a tick, a circular arrow, a plus and a cross, each told apart by its shape alone.
#include "platform/toolkit/toolkit_glyphs.h"

#include <algorithm>
#include <map>
#include <utility>

#include <QFontMetrics>
#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace {

// Drawn on a 16-unit square, scaled to the pixmap.
void drawGlyph(QPainter& painter, ULONG glyph, const QColor& colour) {
    QPen pen(colour, 2.4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    switch (glyph) {
    case GLYPH_CHECK: {
        const QPointF tick[] = {{3.0, 8.5}, {6.5, 12.0}, {13.0, 4.0}};
        painter.drawPolyline(tick, 3);
        break;
    }
    case GLYPH_CYCLE: {
        // Three quarters of a circle, and an arrowhead at its open end.
        painter.drawArc(QRectF(3.0, 3.0, 10.0, 10.0), 90 * 16, 270 * 16);
        QPainterPath head;
        head.moveTo(8.0, 0.5);
        head.lineTo(12.5, 3.0);
        head.lineTo(8.0, 5.5);
        head.closeSubpath();
        painter.setPen(QPen(colour, 1.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter.setBrush(colour);
        painter.drawPath(head);
        break;
    }
    case GLYPH_PLUS:
        pen.setWidthF(2.8);
        painter.setPen(pen);
        painter.drawLine(QPointF(8.0, 2.5), QPointF(8.0, 13.5));
        painter.drawLine(QPointF(2.5, 8.0), QPointF(13.5, 8.0));
        break;
    case GLYPH_CROSS:
        painter.drawLine(QPointF(3.5, 3.5), QPointF(12.5, 12.5));
        painter.drawLine(QPointF(12.5, 3.5), QPointF(3.5, 12.5));
        break;
    default:
        break;
    }
}

QIcon makeGlyphIcon(ULONG glyph, const QColor& colour) {
    const int side = std::max(12, QFontMetrics(QGuiApplication::font()).height() - 2);
    const qreal ratio = qApp ? qApp->devicePixelRatio() : 1.0;
    QPixmap pixmap(QSize(side, side) * ratio);
    pixmap.setDevicePixelRatio(ratio);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.scale(side / 16.0, side / 16.0);
    drawGlyph(painter, glyph, colour);
    painter.end();
    return QIcon(pixmap);
}

}  // namespace

QIcon glyphIcon(ULONG glyph, const QColor& colour) {
    if (glyph < GLYPH_CHECK || glyph > GLYPH_CROSS) return {};
    // A list of 100,000 rows has four shapes in four colours: each is drawn once.
    // Never destroyed, so no icon outlives the application object that drew it.
    static auto& drawn = *new std::map<std::pair<ULONG, QRgb>, QIcon>;
    const auto key = std::make_pair(glyph, colour.rgba());
    auto found = drawn.find(key);
    if (found == drawn.end()) found = drawn.emplace(key, makeGlyphIcon(glyph, colour)).first;
    return found->second;
}
