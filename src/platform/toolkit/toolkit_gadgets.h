// What the test seams do to the plain gadget classes beyond pressing them.
#pragma once

#include <QString>

#include "platform/toolkit/toolkit.h"

// Picks a chooser entry as a person would (its release is reported); false for no chooser or index.
bool pickChooserEntry(Object* chooser, LONG index);
// Replaces the text of a string gadget as typing would; false for no string gadget.
bool typeIntoString(Object* stringGadget, const QString& text);
// The text of a label image; empty for any other object.
QString labelImageText(Object* label);
