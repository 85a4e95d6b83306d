// The toolkit's objects: the common record of windows, layouts, gadgets and images, and the
// {tag, data} helpers every class reads its attributes with.
#pragma once

#include <functional>
#include <initializer_list>
#include <memory>

#include <QString>

#include "platform/toolkit/toolkit.h"

class QWidget;
struct WindowObject;

using TagList = std::initializer_list<TagItem>;

// The data of the first tag in the list, or fallback when the list does not hold it.
uintptr_t tagData(TagList tags, Tag tag, uintptr_t fallback);

struct Object {
    explicit Object(ToolkitClass cls) : objectClass(cls) {}
    virtual ~Object() = default;
    Object(const Object&) = delete;
    Object& operator=(const Object&) = delete;

    const ToolkitClass objectClass;
    // The layout or window object that owns this one; null while nobody does.
    Object* owner = nullptr;

    // Applies one attribute; false when the class does not know it.
    virtual bool setAttribute(Tag tag, uintptr_t data) { return false; }
    // Stores one attribute; false when the class does not know it.
    virtual bool getAttribute(Tag tag, uintptr_t* storage) { return false; }
    virtual uintptr_t doMethod(ULONG method, uintptr_t argument) { return 0; }
    // Runs once after the creation attributes were applied.
    virtual void finishCreation() {}
    // The widget that stands for the object inside a layout; null for a window object.
    virtual QWidget* widget() { return nullptr; }
    // Has the object drawn with the next round of events, after its attributes changed.
    virtual void redraw();
    // Hands an owned child back to the caller; null when it is not a child of this object.
    virtual std::unique_ptr<Object> releaseChild(Object* child) { return nullptr; }
    // Visits every object this one owns, depth first.
    virtual void forEachChild(const std::function<void(Object*)>& visit) {}
};

// What every gadget has: an id, whether it reports releases, whether it is disabled, its label,
// its mnemonic marker, its help bubble and its name for assistive technology.
struct Gadget : Object {
    using Object::Object;

    UWORD id = 0;
    bool reportsRelease = false;
    bool disabled = false;
    QChar underscore = QLatin1Char('_');
    // The label image placed before the gadget; its layout owns it.
    Object* labelImage = nullptr;

    bool setAttribute(Tag tag, uintptr_t data) override;
    bool getAttribute(Tag tag, uintptr_t* storage) override;
    void finishCreation() override;

    // The widget that takes the keyboard and speaks for the gadget (a getfile gadget's path field).
    virtual QWidget* focusWidget() { return widget(); }
    // The marker changed: the text is shown again with its new mnemonic.
    virtual void showMnemonic() {}

    // Acts as a person's click (Return for a string gadget); false when the gadget cannot.
    virtual bool press() { return false; }
    // The text a person reads on the gadget.
    virtual QString shownText() { return {}; }
    // Queues a release of this gadget at its window, when it reports releases (listEvent: what a
    // list's release was, handed back to the list when the message is taken).
    void reportRelease(UWORD code = 0, ULONG listEvent = 0);
};

// The window object an object sits in; null while it is in none.
WindowObject* windowOf(Object* object);
// The window object whose window holds the widget; null for widgets of no window object.
WindowObject* windowOfWidget(QWidget* widget);
// Redraws a gadget now when its window is open.
void redrawGadget(Object* gadget);

// The classes' constructors: a new object built from its creation attributes, or null.
std::unique_ptr<Object> newWindowObject(TagList tags);
std::unique_ptr<Object> newLayoutObject(TagList tags);
std::unique_ptr<Object> newButtonObject(TagList tags);
std::unique_ptr<Object> newChooserObject(TagList tags);
std::unique_ptr<Object> newListBrowserObject(TagList tags);
std::unique_ptr<Object> newFuelGaugeObject(TagList tags);
std::unique_ptr<Object> newStringObject(TagList tags);
std::unique_ptr<Object> newGetFileObject(TagList tags);
std::unique_ptr<Object> newLabelObject(TagList tags);

// Applies every attribute of the list; the count of those the object knew.
ULONG applyAttributes(Object& object, TagList tags);
