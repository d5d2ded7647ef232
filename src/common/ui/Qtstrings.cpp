/*
 * Carries text between byte strings and QString in three ways: Latin-1 for file contents, the
 * file-system encoding for paths, and UTF-8 with a Latin-1 fallback for messages. Numbers are read
 * from controls by fetching the text the control shows, turning it into Latin-1 bytes and parsing
 * those with the core's string routines.
 */
#include "common/ui/Qtstrings.h"

#include "common/Stringutils.h"

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QStringDecoder>

namespace Ui {

QString Latin1ToQString(std::string_view bytes) {
    // The explicit size keeps embedded zero bytes instead of stopping at the first one.
    return QString::fromLatin1(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

std::string QStringToLatin1(const QString& text) {
    // Characters above U+00FF have no Latin-1 byte and are replaced by toLatin1, so only text that
    // came from Latin1ToQString round-trips exactly.
    return text.toLatin1().toStdString();
}

QString PathToQString(const std::string& path) {
    return QFile::decodeName(QByteArray(path.data(), static_cast<qsizetype>(path.size())));
}

std::string QStringToPath(const QString& path) {
    return QFile::encodeName(path).toStdString();
}

QString MessageToQString(std::string_view text) {
    // The stateless decoder handles the whole text in one call, and hasError then tells whether
    // any byte sequence in it was invalid UTF-8.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString decoded = utf8.decode(QByteArrayView(text.data(), static_cast<qsizetype>(text.size())));
    if (!utf8.hasError())
        return decoded;
    // The fallback converts the original bytes, not the partly decoded string, so every byte is
    // shown as one character.
    return Latin1ToQString(text);
}

} // namespace Ui

QString ControlText(const QWidget* control) {
    // qobject_cast yields null for a widget of another class and for a null control, so such input
    // falls through every test to the empty string.
    if (const auto* edit = qobject_cast<const QLineEdit*>(control))
        return edit->text();
    if (const auto* combo = qobject_cast<const QComboBox*>(control))
        return combo->currentText();
    if (const auto* spin = qobject_cast<const QAbstractSpinBox*>(control))
        return spin->text();
    if (const auto* label = qobject_cast<const QLabel*>(control))
        return label->text();
    if (const auto* button = qobject_cast<const QAbstractButton*>(control))
        return button->text();
    return {};
}

double EditToFloat(const QLineEdit* edit) {
    // A null edit gives 0 without parsing; an edit's text goes to StrToFloatDot with 0.0 as the
    // fallback value, while ControlToFloat uses TextToFloat.
    return edit ? StrToFloatDot(Ui::QStringToLatin1(edit->text()), 0.0) : 0.0;
}
double ControlToFloat(const QWidget* control) {
    // A control of an unsupported type yields an empty text here, which is then parsed like any
    // other text.
    return TextToFloat(Ui::QStringToLatin1(ControlText(control)));
}
int32_t EditToInt(const QLineEdit* edit) {
    return edit ? TextToInt(Ui::QStringToLatin1(edit->text())) : 0;
}
int32_t ControlToInt(const QWidget* control) {
    return TextToInt(Ui::QStringToLatin1(ControlText(control)));
}
