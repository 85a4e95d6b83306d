// The modal requesters: EasyRequest and the directory requester of a getfile gadget.
#pragma once

#include <optional>
#include <string>

class QWidget;

// Asks for a drawer over the window; the chosen one, or none when the person cancelled.
std::optional<std::string> requestDrawer(QWidget* over, const std::string& title, const std::string& drawer,
                                         bool drawersOnly);
// The host directory the drawer requester opens in: the drawer (a leading '~' is the home
// directory) or the nearest existing directory above it, the home directory when none is given.
std::string drawerRequesterStart(const std::string& drawer);
// The requester on the screen now, or null.
QWidget* shownRequesterWidget();
