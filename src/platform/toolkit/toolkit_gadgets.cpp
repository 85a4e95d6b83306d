// The plain gadget classes: button (and the read-only status line), chooser, fuel gauge, string, label.
#include <algorithm>

#include <QCoreApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QResizeEvent>
#include <QShortcutEvent>

#include "platform/toolkit/toolkit_gadgets.h"
#include "platform/toolkit/toolkit_object.h"
#include "platform/toolkit/toolkit_paint_throttle.h"
#include "platform/toolkit/toolkit_text.h"

namespace {

// The status line's text: one too long for the line is shortened in its middle, so that both its
// start (what happened) and its end (the file's name) stay readable; the whole text is its tool tip.
// Its size never follows its text (the window gives the width, one line the height), so a new text
// repaints the line without laying the window out again.
class StatusLabel : public QLabel {
public:
    void setWholeText(const QString& text) {
        wholeText_ = text;
        // Assistive technology reads the whole text, however much of it fits.
        setAccessibleDescription(text);
        showFitted();
    }

    QSize sizeHint() const override { return oneLine(); }
    QSize minimumSizeHint() const override { return oneLine(); }

protected:
    void resizeEvent(QResizeEvent* event) override {
        QLabel::resizeEvent(event);
        showFitted();
    }

    void changeEvent(QEvent* event) override {
        if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) oneLine_ = QSize();
        QLabel::changeEvent(event);
    }

private:
    QSize oneLine() const {
        if (!oneLine_.isValid()) oneLine_ = QSize(0, fontMetrics().height() + height() - contentsRect().height() + 2 * margin());
        return oneLine_;
    }

    void showFitted() {
        const int room = std::max(0, contentsRect().width() - 2 * std::max(indent(), 0));
        const QString fitted = fontMetrics().elidedText(wholeText_, Qt::ElideMiddle, room);
        setText(fitted);
        setToolTip(fitted == wholeText_ ? QString() : wholeText_);
    }

    QString wholeText_;
    mutable QSize oneLine_;
};

// A push button that Return and Enter press while it has the keyboard, as Space does, and that
// its mnemonic presses at once (Qt's own press waits a moment to show itself pressed).
class CommandButton : public QPushButton {
protected:
    bool event(QEvent* event) override {
        if (event->type() == QEvent::Shortcut && !static_cast<QShortcutEvent*>(event)->isAmbiguous()) {
            setFocus(Qt::ShortcutFocusReason);
            click();
            return true;
        }
        return QPushButton::event(event);
    }

    void keyPressEvent(QKeyEvent* event) override {
        const bool returnKey = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
        if (returnKey && (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
            click();
            event->accept();
            return;
        }
        QPushButton::keyPressEvent(event);
    }
};

// button.gadget; with GA_ReadOnly it is a status line: a sunken, left-aligned text that takes no input.
struct ButtonGadget : Gadget {
    explicit ButtonGadget(bool isStatusLine) : Gadget(BUTTON_CLASS), readOnly(isStatusLine) {
        if (readOnly) {
            auto label = std::make_unique<StatusLabel>();
            label->setTextFormat(Qt::PlainText);
            label->setFrameStyle(QFrame::Panel | QFrame::Sunken);
            label->setLineWidth(1);
            label->setIndent(4);
            label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
            // A long status text is shortened to the window's width instead of widening the window.
            label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
            label->setMinimumHeight(label->fontMetrics().height() + 8);
            view = std::move(label);
            throttle = std::make_unique<PaintThrottle>(
                *view, [this] { static_cast<StatusLabel*>(view.get())->setWholeText(text.shown); });
        } else {
            auto button = std::make_unique<CommandButton>();
            button->setAutoDefault(false);
            QObject::connect(button.get(), &QPushButton::clicked, [this] { reportRelease(); });
            view = std::move(button);
        }
    }

    const bool readOnly;
    std::unique_ptr<QWidget> view;
    std::unique_ptr<PaintThrottle> throttle;  // a status line changes with every file of a batch
    RoundTripText text;
    LONG justification = BCJ_CENTER;

    QWidget* widget() override { return view.get(); }

    void showText() {
        if (readOnly)
            throttle->hold();
        else
            static_cast<QPushButton*>(view.get())->setText(withMnemonic(text.shown, underscore));
    }

    void showMnemonic() override {
        if (!readOnly) showText();
    }

    bool setAttribute(Tag tag, uintptr_t data) override {
        switch (tag) {
        case GA_Text:
            text.set(reinterpret_cast<const char*>(data));
            showText();
            return true;
        case GA_ReadOnly: return true;
        case BUTTON_Justification:
            justification = static_cast<LONG>(data);
            if (readOnly)
                static_cast<QLabel*>(view.get())
                    ->setAlignment((justification == BCJ_LEFT ? Qt::AlignLeft : Qt::AlignHCenter) | Qt::AlignVCenter);
            return true;
        case BUTTON_BevelStyle: return true;
        default: return Gadget::setAttribute(tag, data);
        }
    }

    bool getAttribute(Tag tag, uintptr_t* storage) override {
        if (tag == GA_Text) {
            *storage = reinterpret_cast<uintptr_t>(text.bytes.c_str());
            return true;
        }
        return Gadget::getAttribute(tag, storage);
    }

    bool press() override {
        if (readOnly || !reportsRelease) return false;
        static_cast<QPushButton*>(view.get())->click();
        return true;
    }

    QString shownText() override { return readOnly ? text.shown : withoutMnemonic(text.shown, underscore); }
};

// chooser.gadget: a pop-up of the label nodes; a person's pick reports a release with the index.
struct ChooserGadget : Gadget {
    ChooserGadget() : Gadget(CHOOSER_CLASS), combo(std::make_unique<QComboBox>()) {
        combo->setSizeAdjustPolicy(QComboBox::AdjustToContents);
        QObject::connect(combo.get(), &QComboBox::activated, [this](int index) { reportRelease(UWORD(index)); });
    }

    std::unique_ptr<QComboBox> combo;
    List* labels = nullptr;

    QWidget* widget() override { return combo.get(); }

    bool setAttribute(Tag tag, uintptr_t data) override {
        switch (tag) {
        case CHOOSER_PopUp:
        case CHOOSER_AutoFit: return true;
        case CHOOSER_Labels: {
            const int selected = std::max(0, combo->currentIndex());
            labels = reinterpret_cast<List*>(data);
            const QSignalBlocker quiet(combo.get());
            combo->clear();
            if (labels && labels->lh_Head) {
                for (Node* node = labels->lh_Head; node->ln_Succ; node = node->ln_Succ)
                    combo->addItem(textFromBytes(node->ln_Name));
            }
            if (selected < combo->count()) combo->setCurrentIndex(selected);
            return true;
        }
        case CHOOSER_Selected: {
            const QSignalBlocker quiet(combo.get());
            combo->setCurrentIndex(static_cast<int>(static_cast<LONG>(data)));
            return true;
        }
        default: return Gadget::setAttribute(tag, data);
        }
    }

    bool getAttribute(Tag tag, uintptr_t* storage) override {
        if (tag == CHOOSER_Selected) {
            *storage = static_cast<uintptr_t>(std::max(0, combo->currentIndex()));
            return true;
        }
        if (tag == CHOOSER_Labels) {
            *storage = reinterpret_cast<uintptr_t>(labels);
            return true;
        }
        return Gadget::getAttribute(tag, storage);
    }

    bool pick(int index) {
        if (index < 0 || index >= combo->count()) return false;
        combo->setCurrentIndex(index);
        emit combo->activated(index);
        return true;
    }

    QString shownText() override { return combo->currentText(); }
};

// fuelgauge.gadget: a progress bar; a level above the maximum shows as full.
struct FuelGaugeGadget : Gadget {
    FuelGaugeGadget()
        : Gadget(FUELGAUGE_CLASS), bar(std::make_unique<QProgressBar>()), throttle(*bar, [this] { showLevel(); }) {
        bar->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        showLevel();
    }

    std::unique_ptr<QProgressBar> bar;
    // A transfer sets the gauge after every read; it paints at the display's pace instead.
    PaintThrottle throttle;
    LONG minimum = 0;
    LONG maximum = 100;
    LONG level = 0;

    QWidget* widget() override { return bar.get(); }

    void showLevel() {
        // Qt shows a busy bar when the range is empty, which a gauge never does.
        const LONG top = maximum > minimum ? maximum : minimum + 1;
        bar->setRange(minimum, top);
        bar->setValue(std::clamp(level, minimum, top));
    }

    // The throttle shows the level and paints the bar when its time comes.
    void redraw() override {}

    bool setAttribute(Tag tag, uintptr_t data) override {
        switch (tag) {
        case FUELGAUGE_Min: minimum = static_cast<LONG>(data); break;
        case FUELGAUGE_Max: maximum = static_cast<LONG>(data); break;
        case FUELGAUGE_Level: level = static_cast<LONG>(data); break;
        default: return Gadget::setAttribute(tag, data);
        }
        throttle.hold();
        return true;
    }

    bool getAttribute(Tag tag, uintptr_t* storage) override {
        switch (tag) {
        case FUELGAUGE_Min: *storage = static_cast<uintptr_t>(minimum); return true;
        case FUELGAUGE_Max: *storage = static_cast<uintptr_t>(maximum); return true;
        case FUELGAUGE_Level: *storage = static_cast<uintptr_t>(level); return true;
        default: return Gadget::getAttribute(tag, storage);
        }
    }
};

// The field of a string gadget: Return that the gadget reports as its release goes no further,
// so its window does not also see it as a key.
class StringField : public QLineEdit {
public:
    explicit StringField(const bool& takesReturn) : takesReturn_(takesReturn) {}

protected:
    void keyPressEvent(QKeyEvent* event) override {
        QLineEdit::keyPressEvent(event);
        if (takesReturn_ && (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)) event->accept();
    }

private:
    const bool& takesReturn_;
};

// string.gadget: a one-line field; Return reports a release.
struct StringGadget : Gadget {
    StringGadget() : Gadget(STRING_CLASS), field(std::make_unique<StringField>(reportsRelease)) {
        QObject::connect(field.get(), &QLineEdit::returnPressed, [this] { reportRelease(); });
    }

    std::unique_ptr<QLineEdit> field;
    RoundTripText text;

    QWidget* widget() override { return field.get(); }

    bool setAttribute(Tag tag, uintptr_t data) override {
        switch (tag) {
        case STRINGA_TextVal:
            text.set(reinterpret_cast<const char*>(data));
            field->setText(text.shown);
            return true;
        case STRINGA_MaxChars:
            if (static_cast<LONG>(data) > 0) field->setMaxLength(static_cast<int>(data));
            return true;
        case STRINGA_Placeholder: field->setPlaceholderText(textFromBytes(reinterpret_cast<const char*>(data))); return true;
        default: return Gadget::setAttribute(tag, data);
        }
    }

    bool getAttribute(Tag tag, uintptr_t* storage) override {
        if (tag == STRINGA_TextVal) {
            *storage = reinterpret_cast<uintptr_t>(text.bytesFor(field->text()).c_str());
            return true;
        }
        return Gadget::getAttribute(tag, storage);
    }

    bool press() override {
        if (!reportsRelease) return false;
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
        QCoreApplication::sendEvent(field.get(), &press);
        QCoreApplication::sendEvent(field.get(), &release);
        return true;
    }

    void type(const QString& newText) { field->setText(newText); }

    QString shownText() override { return field->text(); }
};

// label.image: a plain text placed before a gadget; its layout makes that gadget the label's buddy,
// so the letter after '_' moves the keyboard there.
struct LabelImage : Object {
    LabelImage() : Object(LABEL_CLASS), label(std::make_unique<QLabel>()) { label->setTextFormat(Qt::PlainText); }

    std::unique_ptr<QLabel> label;
    RoundTripText text;

    QWidget* widget() override { return label.get(); }

    bool setAttribute(Tag tag, uintptr_t data) override {
        if (tag != LABEL_Text) return false;
        text.set(reinterpret_cast<const char*>(data));
        label->setText(withMnemonic(text.shown, QLatin1Char('_')));
        return true;
    }
};

template <class Made>
std::unique_ptr<Object> finish(std::unique_ptr<Made> object, TagList tags) {
    applyAttributes(*object, tags);
    object->finishCreation();
    return object;
}

}  // namespace

std::unique_ptr<Object> newButtonObject(TagList tags) {
    return finish(std::make_unique<ButtonGadget>(tagData(tags, GA_ReadOnly, 0) != 0), tags);
}
std::unique_ptr<Object> newChooserObject(TagList tags) { return finish(std::make_unique<ChooserGadget>(), tags); }
std::unique_ptr<Object> newFuelGaugeObject(TagList tags) { return finish(std::make_unique<FuelGaugeGadget>(), tags); }
std::unique_ptr<Object> newStringObject(TagList tags) { return finish(std::make_unique<StringGadget>(), tags); }
std::unique_ptr<Object> newLabelObject(TagList tags) { return finish(std::make_unique<LabelImage>(), tags); }

bool pickChooserEntry(Object* chooser, LONG index) {
    auto* gadget = dynamic_cast<ChooserGadget*>(chooser);
    return gadget && gadget->pick(static_cast<int>(index));
}

bool typeIntoString(Object* stringGadget, const QString& text) {
    auto* gadget = dynamic_cast<StringGadget*>(stringGadget);
    if (!gadget) return typeIntoGetFile(stringGadget, text);
    gadget->type(text);
    return true;
}

QString placeholderText(Object* stringGadget) {
    auto* gadget = dynamic_cast<StringGadget*>(stringGadget);
    return gadget ? gadget->field->placeholderText() : QString();
}

QString labelImageText(Object* label) {
    auto* image = dynamic_cast<LabelImage*>(label);
    return image ? withoutMnemonic(image->text.shown, QLatin1Char('_')) : QString();
}
