// The modal requesters: EasyRequest and the directory requester of a getfile gadget.
#pragma once

#include <optional>
#include <string>

class QWidget;

// Asks for a drawer over the window; the chosen one, or none when the person cancelled.
std::optional<std::string> requestDrawer(QWidget* over, const std::string& title, const std::string& drawer,
                                         bool drawersOnly);
// The requester on the screen now, or null.
QWidget* shownRequesterWidget();
