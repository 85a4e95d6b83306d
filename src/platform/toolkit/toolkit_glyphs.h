// The status marks of list-browser rows (LBNCA_Glyph): small shapes drawn with QPainter.
#pragma once

#include <QColor>
#include <QIcon>

#include "platform/toolkit/toolkit.h"

// The mark of that shape in colour, at a size that fits a row of the application's font; a null
// icon for GLYPH_NONE or an unknown shape. The same shape and colour give the same icon.
QIcon glyphIcon(ULONG glyph, const QColor& colour);
