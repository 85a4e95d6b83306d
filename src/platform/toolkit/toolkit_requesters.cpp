// EasyRequest on a QMessageBox and the drawer requester on a QFileDialog; a Person answers them in tests.
#include "platform/toolkit/toolkit_requesters.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QFileDialog>
#include <QFontMetrics>
#include <QGridLayout>
#include <QMessageBox>
#include <QPushButton>
#include <QPointer>

#include "platform/dos/dos_host.h"
#include "platform/toolkit/toolkit_input.h"
#include "platform/toolkit/toolkit_text.h"
#include "platform/toolkit/toolkit_window.h"

namespace {

// The requester on the screen now, for a person who wants to look at it.
QPointer<QWidget> shownRequester;

QWidget* widgetOfWindow(Window* window) {
    if (!window) return nullptr;
    for (WindowObject* object : openWindowObjects())
        if (&object->window == window) return object->frame.get();
    return nullptr;
}

// A choice marked with a leading '*' is the default one, which Return presses.
constexpr QChar DEFAULT_MARK = QLatin1Char('*');

std::vector<QString> splitChoices(const char* gadgetFormat) {
    std::vector<QString> choices;
    const QStringList parts = textFromBytes(gadgetFormat).split(QLatin1Char('|'));
    for (const QString& part : parts) choices.push_back(part);
    return choices;
}

// The default choice: the one marked, else the first.
size_t defaultChoice(const std::vector<QString>& choices) {
    for (size_t i = 0; i < choices.size(); ++i)
        if (choices[i].startsWith(DEFAULT_MARK)) return i;
    return 0;
}

QString withoutDefaultMark(const QString& choice) { return choice.startsWith(DEFAULT_MARK) ? choice.mid(1) : choice; }

// A requester sized to its text alone can be too narrow for its title, which the window manager
// then cuts: its layout gets room for the title, bold as title bars often draw it, between the
// title bar's own buttons.
void makeRoomForTitle(QMessageBox& box) {
    auto* grid = qobject_cast<QGridLayout*>(box.layout());
    if (!grid) return;
    QFont bold = box.font();
    bold.setBold(true);
    const QFontMetrics metrics(bold);
    const int room = metrics.horizontalAdvance(box.windowTitle()) + 8 * metrics.height();
    grid->addItem(new QSpacerItem(room, 0, QSizePolicy::Minimum, QSizePolicy::Fixed), grid->rowCount(), 0, 1,
                  grid->columnCount());
}

// Choice i of n as EasyRequest numbers it: 1, 2, ... from the left, 0 for the rightmost.
LONG resultOfChoice(size_t index, size_t count) { return index + 1 == count ? 0 : static_cast<LONG>(index + 1); }

LONG resultOfButton(const std::vector<QAbstractButton*>& buttons, const QAbstractButton* clicked) {
    for (size_t i = 0; i < buttons.size(); ++i)
        if (buttons[i] == clicked) return resultOfChoice(i, buttons.size());
    return 0;
}

}  // namespace

LONG EasyRequest(Window* window, const EasyStruct* easy, ULONG* idcmp) {
    if (!easy || !QCoreApplication::instance()) return 0;
    QWidget* over = widgetOfWindow(window);
    QMessageBox box(over);
    box.setWindowTitle(textFromBytes(easy->es_Title));
    box.setTextFormat(Qt::PlainText);
    box.setText(textFromBytes(easy->es_TextFormat));
    box.setIcon(QMessageBox::NoIcon);
    const std::vector<QString> choices = splitChoices(easy->es_GadgetFormat ? easy->es_GadgetFormat : "OK");
    std::vector<QAbstractButton*> buttons;
    for (const QString& choice : choices)
        buttons.push_back(box.addButton(withoutShortcutMarkers(withoutDefaultMark(choice)), QMessageBox::ActionRole));
    box.setEscapeButton(buttons.back());
    QPushButton* defaultButton = static_cast<QPushButton*>(buttons[defaultChoice(choices)]);
    box.setDefaultButton(defaultButton);
    defaultButton->setFocus();
    makeRoomForTitle(box);

    if (InputSeam* person = inputSeam()) {
        box.setWindowModality(Qt::ApplicationModal);
        box.show();
        shownRequester = &box;
        processPendingEvents();
        const LONG answer = person->answerRequester(easy->es_Title ? easy->es_Title : "",
                                                    easy->es_TextFormat ? easy->es_TextFormat : "",
                                                    easy->es_GadgetFormat ? easy->es_GadgetFormat : "");
        shownRequester = nullptr;
        box.hide();
        // A key the person pressed in the requester (tkPressRequesterKey) answered it.
        if (box.clickedButton()) return resultOfButton(buttons, box.clickedButton());
        return answer;
    }

    shownRequester = &box;
    box.exec();
    shownRequester = nullptr;
    return resultOfButton(buttons, box.clickedButton());
}

std::string drawerRequesterStart(const std::string& drawer) {
    const QString home = QDir::homePath();
    std::string wanted = drawer;
    if (wanted == "~" || wanted.rfind("~/", 0) == 0) wanted = bytesFromText(home) + wanted.substr(1);
    const std::optional<std::string> host = wanted.empty() ? std::nullopt : dosResolveName(wanted.c_str());
    if (!host) return bytesFromText(home);
    // A drawer that does not exist (yet) opens at the nearest directory above it that does.
    QString path = QDir::cleanPath(QFileInfo(textFromBytes(host->c_str())).absoluteFilePath());
    while (!QFileInfo(path).isDir()) {
        const QString parent = QFileInfo(path).path();
        if (parent == path) return bytesFromText(home);
        path = parent;
    }
    return bytesFromText(path);
}

std::optional<std::string> requestDrawer(QWidget* over, const std::string& title, const std::string& drawer,
                                         bool drawersOnly) {
    if (InputSeam* person = inputSeam()) return person->chooseDirectory(title, drawer);
    const std::string start = drawerRequesterStart(drawer);
    QFileDialog dialog(over, textFromBytes(title.c_str()), textFromBytes(start.c_str()));
    dialog.setFileMode(drawersOnly ? QFileDialog::Directory : QFileDialog::ExistingFile);
    if (drawersOnly) dialog.setOption(QFileDialog::ShowDirsOnly, true);
    shownRequester = &dialog;
    const int accepted = dialog.exec();
    shownRequester = nullptr;
    if (accepted != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
    return bytesFromText(dialog.selectedFiles().front());
}

QWidget* shownRequesterWidget() { return shownRequester; }
