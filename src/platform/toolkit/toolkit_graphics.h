// Plain screen windows of OpenWindowTags, backed by an image their raster port draws on.
#pragma once

#include "platform/toolkit/toolkit.h"

class QWidget;

// The widget that shows a window of OpenWindowTags; null for any other window.
QWidget* screenWindowWidget(Window* window);
// Closes every window of OpenWindowTags still open, before the toolkit goes away.
void closeAllScreenWindows();
