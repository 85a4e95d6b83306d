// The program's small windows (search, preferences): centred, activated, with every border gadget.
#pragma once

#include "platform/toolkit/toolkit.h"

// A window object around layout, its height taken from the layout, belonging to owner (which may
// be null: a window of its own); null when it cannot be made.
inline Object* newDialogWindow(CONST_STRPTR title, LONG width, Object* layout, Window* owner) {
    return NewObject(WINDOW_CLASS, {
        {WA_Title, title},
        {WA_Width, width},
        {WINDOW_Position, WPOS_CENTERSCREEN},
        {WA_Activate, true},
        {WA_CloseGadget, true},
        {WA_DepthGadget, true},
        {WA_DragBar, true},
        {WA_SizeGadget, true},
        {WA_SizeBBottom, true},
        {WINDOW_RefWindow, owner},
        {WINDOW_Layout, layout},
    });
}
