// NewObject, DisposeObject and the attribute and method calls, dispatched to the object's class.
#include "platform/toolkit/toolkit_object.h"

#include <QWidget>

#include "platform/toolkit/toolkit_input.h"
#include "platform/toolkit/toolkit_text.h"
#include "platform/toolkit/toolkit_window.h"

// Takes the first match and looks at nothing after TAG_DONE; a list without TAG_DONE is read to
// its end.
uintptr_t tagData(TagList tags, Tag tag, uintptr_t fallback) {
    for (const TagItem& item : tags) {
        if (item.ti_Tag == TAG_DONE) break;
        if (item.ti_Tag == tag) return item.ti_Data;
    }
    return fallback;
}

// Tags are applied in list order, so a gadget given GA_ID twice keeps the last value, where
// tagData would return the first. Both count towards the result.
ULONG applyAttributes(Object& object, TagList tags) {
    ULONG applied = 0;
    for (const TagItem& item : tags) {
        if (item.ti_Tag == TAG_DONE) break;
        if (object.setAttribute(item.ti_Tag, item.ti_Data)) ++applied;
    }
    return applied;
}

bool Gadget::setAttribute(Tag tag, uintptr_t data) {
    switch (tag) {
    case GA_ID:
        id = static_cast<UWORD>(data);
        return true;
    case GA_RelVerify:
        reportsRelease = data != 0;
        return true;
    case GA_Disabled:
        disabled = data != 0;
        // The flag is kept even while there is no widget; finishCreation passes it on once the
        // creation attributes are in.
        if (QWidget* view = widget()) view->setEnabled(!disabled);
        return true;
    case GA_Underscore:
        // Only the low byte counts, read as a Latin-1 character. It must be stored before
        // showMnemonic, which shows the text with the new marker.
        underscore = QChar(static_cast<char16_t>(data & 0xff));
        showMnemonic();
        return true;
    case GA_HintInfo:
        if (QWidget* view = widget()) view->setToolTip(textFromBytes(reinterpret_cast<const char*>(data)));
        return true;
    case GA_AccessibleName:
        if (QWidget* view = focusWidget()) view->setAccessibleName(textFromBytes(reinterpret_cast<const char*>(data)));
        return true;
    default:
        return false;
    }
}

// Writes through storage unchecked, so it must not be null; GetAttr tests that. An unknown tag
// leaves it untouched.
bool Gadget::getAttribute(Tag tag, uintptr_t* storage) {
    switch (tag) {
    case GA_ID:
        *storage = id;
        return true;
    case GA_Disabled:
        *storage = disabled;
        return true;
    default:
        return false;
    }
}

void Gadget::finishCreation() {
    if (QWidget* view = widget()) view->setEnabled(!disabled);
}

// Drops the release without a word when the gadget did not ask for reports, sits in no window, or
// its window is closed. The id shares a word with WMHI_GADGETUP, while code travels in its own
// field.
void Gadget::reportRelease(UWORD code, ULONG listEvent) {
    if (!reportsRelease) return;
    WindowObject* window = windowOf(this);
    if (!window || !window->isOpen) return;
    queueInput(*window, InputMessage{WMHI_GADGETUP | id, code, {}, false, listEvent});
}

// The search starts at the object itself, so a window object returns itself. The cast holds
// because the loop ends only at null or at a WINDOW_CLASS object.
WindowObject* windowOf(Object* object) {
    while (object && object->objectClass != WINDOW_CLASS) object = object->owner;
    return static_cast<WindowObject*>(object);
}

void Object::redraw() {
    WindowObject* window = windowOf(this);
    QWidget* view = widget();
    // Painted with the next round of events: a synchronous paint for each change would cost the
    // task more than the change itself.
    if (window && window->isOpen && view && view->isVisible()) view->update();
}

void redrawGadget(Object* gadget) { gadget->redraw(); }

// The caller owns the returned object until a layout or window becomes its owner. A class value
// outside the list gives null.
Object* NewObject(ToolkitClass cls, std::initializer_list<TagItem> tags) {
    std::unique_ptr<Object> object;
    switch (cls) {
    case WINDOW_CLASS: object = newWindowObject(tags); break;
    case LAYOUT_CLASS: object = newLayoutObject(tags); break;
    case BUTTON_CLASS: object = newButtonObject(tags); break;
    case CHOOSER_CLASS: object = newChooserObject(tags); break;
    case LISTBROWSER_CLASS: object = newListBrowserObject(tags); break;
    case FUELGAUGE_CLASS: object = newFuelGaugeObject(tags); break;
    case STRING_CLASS: object = newStringObject(tags); break;
    case GETFILE_CLASS: object = newGetFileObject(tags); break;
    case LABEL_CLASS: object = newLabelObject(tags); break;
    }
    return object.release();
}

void DisposeObject(Object* object) {
    if (!object) return;
    if (object->owner) {
        // The owner has to give the child up first, or it would still hold a pointer to a deleted
        // object. The child is destroyed when released goes out of scope.
        std::unique_ptr<Object> released = object->owner->releaseChild(object);
        return;
    }
    delete object;
}

ULONG SetAttrs(Object* object, std::initializer_list<TagItem> tags) {
    if (!object) return 0;
    const ULONG applied = applyAttributes(*object, tags);
    // Gadgets are redrawn even when no tag was known; window objects are left out.
    if (object->objectClass != WINDOW_CLASS) redrawGadget(object);
    return applied;
}

ULONG SetGadgetAttrs(Object* gadget, Window* window, void* requester, std::initializer_list<TagItem> tags) {
    return SetAttrs(gadget, tags);
}

ULONG GetAttr(ULONG attribute, Object* object, uintptr_t* storage) {
    if (!object || !storage) return 0;
    return object->getAttribute(attribute, storage) ? 1 : 0;
}

// A null object gives 0, the same as a class that does not implement the method.
uintptr_t IDoMethod(Object* object, ULONG method, uintptr_t argument) {
    return object ? object->doMethod(method, argument) : 0;
}
