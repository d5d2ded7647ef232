#pragma once
// Crossing between the core's 8-bit texts and Qt's strings, and numbers read
// from controls.
#include <QString>

#include <cstdint>
#include <string>
#include <string_view>

class QLineEdit;
class QWidget;

namespace Ui {

// Bytes from files shown in a window: one byte is one character, lossless
// both ways.
QString Latin1ToQString(std::string_view bytes);
std::string QStringToLatin1(const QString& text);

// File paths: the file system's own encoding (UTF-8 on the desktop).
QString PathToQString(const std::string& path);
std::string QStringToPath(const QString& path);

// Texts of message boxes mix the program's words, file paths and bytes from
// files: valid UTF-8 (which covers plain ASCII and paths) is shown as such,
// anything else byte for byte as Latin-1.
QString MessageToQString(std::string_view text);

} // namespace Ui

// Numbers typed into controls, with "." as the decimal separator whatever
// the desktop's locale; text that does not convert gives 0.
double EditToFloat(const QLineEdit* edit);
double ControlToFloat(const QWidget* control);
int32_t EditToInt(const QLineEdit* edit);
int32_t ControlToInt(const QWidget* control);
// The text a control shows: line edits, combo boxes, spin boxes, labels and
// buttons; "" for anything else.
QString ControlText(const QWidget* control);
