#pragma once
// The common base of the program's own windows and dialogs, and the text
// conversions between the program's 8-bit texts and Qt's strings.
#include <QDialog>
#include <QFile>
#include <QString>

#include <string>

class QShowEvent;

// A plain window or dialog. Modal uses run it with exec(); modeless windows
// set Qt::WA_DeleteOnClose and free themselves when closed.
class XForm : public QDialog {
    Q_OBJECT
public:
    explicit XForm(QWidget* owner, Qt::WindowFlags flags = {});

protected:
    // Places the window in the middle of the screen when it is first shown.
    void SetCentredOnScreen(bool centred) { centred_ = centred; }
    void showEvent(QShowEvent* event) override;

private:
    bool centred_ = false;
    bool placed_ = false;
};

namespace Gui {

// Texts are 8-bit bytes shown as Latin-1: one byte is one character, both ways.
inline QString FromBytes(const std::string& text) {
    return QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
}
inline std::string ToBytes(const QString& text) {
    const QByteArray bytes = text.toLatin1();
    return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}
// Paths are the file system's bytes (the local 8-bit encoding).
inline QString FromPath(const std::string& path) {
    return QFile::decodeName(QByteArray(path.data(), static_cast<qsizetype>(path.size())));
}
inline std::string ToPath(const QString& path) {
    const QByteArray bytes = QFile::encodeName(path);
    return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

} // namespace Gui
