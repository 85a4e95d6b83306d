// The console window: a read-only text that the first console text opens, closable, reopened by
// the next text; it never takes the keyboard from the program's windows.
#include "platform/toolkit/toolkit_console.h"

#include <memory>

#include <QPlainTextEdit>
#include <QScrollBar>
#include <QVBoxLayout>

#include "platform/dos/console_sink.h"
#include "platform/dos/printable_text.h"
#include "platform/toolkit/toolkit_text.h"
#include "platform/toolkit/toolkit_window.h"

namespace {

// Its own title, so that a person tells it from the main window in the window list.
constexpr const char* CONSOLE_TITLE = "RavelportGUI console";
// A program that writes without end must not fill the memory with its console.
constexpr int MAXIMUM_CONSOLE_LINES = 5000;

struct ConsoleWindow {
    std::unique_ptr<QWidget> frame;
    QPlainTextEdit* text = nullptr;  // owned by frame
};

std::unique_ptr<ConsoleWindow> consoleWindow;

ConsoleWindow& makeConsoleWindow() {
    auto made = std::make_unique<ConsoleWindow>();
    made->frame = std::make_unique<QWidget>(nullptr, Qt::Window);
    made->frame->setWindowTitle(QString::fromLatin1(CONSOLE_TITLE));
    made->frame->setAttribute(Qt::WA_ShowWithoutActivating);
    auto* column = new QVBoxLayout(made->frame.get());
    column->setContentsMargins(0, 0, 0, 0);
    made->text = new QPlainTextEdit(made->frame.get());
    made->text->setReadOnly(true);
    made->text->setLineWrapMode(QPlainTextEdit::NoWrap);
    made->text->setMaximumBlockCount(MAXIMUM_CONSOLE_LINES);
    made->text->setFont(QFont(QStringLiteral("Monospace")));
    column->addWidget(made->text);
    const QFontMetrics metrics(made->text->font());
    made->frame->resize(metrics.averageCharWidth() * 80, metrics.lineSpacing() * 12);
    made->frame->setMinimumSize(metrics.averageCharWidth() * 20, metrics.lineSpacing() * 3);
    consoleWindow = std::move(made);
    return *consoleWindow;
}

void showConsoleText(const char* bytes, std::size_t count) {
    ConsoleWindow& window = consoleWindow ? *consoleWindow : makeConsoleWindow();
    QTextCursor end(window.text->document());
    end.movePosition(QTextCursor::End);
    // The window shows text, so control characters ('\r' and the separators would break lines) are escaped.
    const std::string text = printableText(std::string_view(bytes, count), PrintableMode::Lines);
    end.insertText(textFromBytes(text.data(), text.size()));
    window.text->verticalScrollBar()->setValue(window.text->verticalScrollBar()->maximum());
    if (!window.frame->isVisible()) {
        // Where the window manager puts it, unless that is partly out of reach.
        window.frame->show();
        fitOnScreen(*window.frame);
    }
}

}  // namespace

void openConsoleWindow() { setConsoleSink(showConsoleText); }

void closeConsoleWindow() {
    setConsoleSink(nullptr);
    consoleWindow.reset();
}

QWidget* consoleWindowWidget() { return consoleWindow ? consoleWindow->frame.get() : nullptr; }

bool consoleWindowShown() { return consoleWindow && consoleWindow->frame->isVisible(); }

std::string consoleWindowText() { return consoleWindow ? bytesFromText(consoleWindow->text->toPlainText()) : std::string(); }
