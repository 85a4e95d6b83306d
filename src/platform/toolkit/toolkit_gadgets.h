// What the test seams do to the plain gadget classes beyond pressing them.
#pragma once

#include <QString>

#include "platform/toolkit/toolkit.h"

// Picks a chooser entry as a person would (its release is reported); false for no chooser or index.
bool pickChooserEntry(Object* chooser, LONG index);
// Replaces the text of a string gadget (or the path field of a getfile gadget) as typing would;
// false for any other object.
bool typeIntoString(Object* stringGadget, const QString& text);
bool typeIntoGetFile(Object* getFileGadget, const QString& text);
// The grey text a string gadget shows while it is empty.
QString placeholderText(Object* stringGadget);
// The text of a label image; empty for any other object.
QString labelImageText(Object* label);
