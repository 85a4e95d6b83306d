// How the toolkit turns the program's byte texts into what Qt shows, and back.
#pragma once

#include <QString>
#include <string>

// A byte text as a person should read it: UTF-8 when the bytes are valid UTF-8, ISO-8859-1 otherwise.
QString textFromBytes(const char* bytes);
QString textFromBytes(const char* bytes, size_t length);
bool isValidUtf8(const char* bytes, size_t length);
// The text for a widget that reads '&' as a shortcut marker (QPushButton, QComboBox), so every
// character shows as it is.
QString withoutShortcutMarkers(const QString& text);
// As withoutShortcutMarkers, but the character after the first marker (none when marker is 0)
// becomes the widget's mnemonic: "_Open" with '_' is "&Open", Alt+O.
QString withMnemonic(const QString& text, QChar marker);
// The text a person reads: the first marker taken out ("_Open" is "Open").
QString withoutMnemonic(const QString& text, QChar marker);
// The bytes the program gets back for a text a person typed or chose.
std::string bytesFromText(const QString& text);

// A text the program set and may read back: the bytes it gave are returned unchanged as long
// as the person has not changed what is shown.
struct RoundTripText {
    std::string bytes;
    QString shown;

    void set(const char* newBytes);
    // The bytes for what is shown now.
    const std::string& bytesFor(const QString& nowShown);
};
