// getfile.gadget: a path field that takes typing, with a button; GFILE_REQUEST asks for a drawer and shows it.
#include <QHBoxLayout>
#include <QLineEdit>
#include <QStyle>
#include <QToolButton>

#include "platform/toolkit/toolkit_gadgets.h"
#include "platform/toolkit/toolkit_object.h"
#include "platform/toolkit/toolkit_requesters.h"
#include "platform/toolkit/toolkit_text.h"
#include "platform/toolkit/toolkit_window.h"

namespace {

// Joins a path field and a button in one box and keeps the path as bytes for the program. A click
// on the button only reports a release; the requester opens when the program then calls
// GFILE_REQUEST, which starts from the field's current text and writes the choice back through
// showDrawer. Typing changes the field alone, so each reader of the path passes the field's text
// to drawer.bytesFor instead of using the bytes last set.
struct GetFileGadget : Gadget {
    GetFileGadget() : Gadget(GETFILE_CLASS), box(std::make_unique<QWidget>()) {
        auto* row = new QHBoxLayout(box.get());
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(2);
        path = new QLineEdit(box.get());
        path->setMinimumWidth(path->fontMetrics().averageCharWidth() * 24);
        button = new QToolButton(box.get());
        button->setIcon(box->style()->standardIcon(QStyle::SP_DirOpenIcon));
        button->setText(QStringLiteral("..."));
        // A style without an icon for this leaves the button showing its dots, not blank.
        button->setToolButtonStyle(button->icon().isNull() ? Qt::ToolButtonTextOnly : Qt::ToolButtonIconOnly);
        row->addWidget(path, 1);
        row->addWidget(button, 0);
        box->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        // Focus given to the box lands in the path field, since the box itself takes no typing.
        box->setFocusProxy(path);
        button->setAccessibleName(QStringLiteral("Choose\u2026"));
        button->setToolTip(QStringLiteral("Choose a file"));
        QObject::connect(button, &QToolButton::clicked, [this] { reportRelease(); });
    }

    std::unique_ptr<QWidget> box;
    QLineEdit* path = nullptr;     // owned by box
    QToolButton* button = nullptr;  // owned by box
    RoundTripText drawer;
    std::string title;
    bool drawersOnly = false;

    QWidget* widget() override { return box.get(); }
    QWidget* focusWidget() override { return path; }

    void showDrawer(const char* bytes) {
        drawer.set(bytes);
        path->setText(drawer.shown);
    }

    bool setAttribute(Tag tag, uintptr_t data) override {
        switch (tag) {
        case GETFILE_TitleText: {
            const char* text = reinterpret_cast<const char*>(data);
            // A null title becomes an empty one, because a std::string must not be built from a
            // null pointer.
            title = text ? text : "";
            return true;
        }
        case GETFILE_DrawersOnly:
            drawersOnly = data != 0;
            button->setToolTip(drawersOnly ? QStringLiteral("Choose a directory") : QStringLiteral("Choose a file"));
            return true;
        case GETFILE_Drawer:
        case GETFILE_FullFile: showDrawer(reinterpret_cast<const char*>(data)); return true;
        default: return Gadget::setAttribute(tag, data);
        }
    }

    bool getAttribute(Tag tag, uintptr_t* storage) override {
        if (tag == GETFILE_Drawer || tag == GETFILE_FullFile) {
            *storage = reinterpret_cast<uintptr_t>(drawer.bytesFor(path->text()).c_str());
            return true;
        }
        return Gadget::getAttribute(tag, storage);
    }

    uintptr_t doMethod(ULONG method, uintptr_t argument) override {
        if (method != GFILE_REQUEST) return 0;
        WindowObject* window = windowOf(this);
        // The requester gets a parent only while the gadget's window is open; otherwise it is
        // passed null.
        QWidget* over = window && window->isOpen ? window->frame.get() : nullptr;
        const std::optional<std::string> chosen = requestDrawer(over, title, drawer.bytesFor(path->text()), drawersOnly);
        // No choice returns 0 before showDrawer, so the field keeps what was typed. An empty
        // string that was chosen still counts as a choice and returns 1.
        if (!chosen) return 0;
        showDrawer(chosen->c_str());
        return 1;
    }

    bool press() override {
        if (!reportsRelease) return false;
        button->click();
        return true;
    }

    QString shownText() override { return path->text(); }
};

}  // namespace

bool typeIntoGetFile(Object* getFileGadget, const QString& text) {
    auto* gadget = dynamic_cast<GetFileGadget*>(getFileGadget);
    if (!gadget) return false;
    // Leaves drawer untouched, as typing does; the next GETFILE_Drawer read or request picks the
    // new text up from the field.
    gadget->path->setText(text);
    return true;
}

std::unique_ptr<Object> newGetFileObject(TagList tags) {
    auto object = std::make_unique<GetFileGadget>();
    // The attributes must be in place before finishCreation runs.
    applyAttributes(*object, tags);
    object->finishCreation();
    return object;
}
