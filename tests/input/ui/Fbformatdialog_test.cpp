#include "input/ui/Fbformatdialog.h"

#include "common/Scriptedbridge.h"
#include "common/Stringutils.h"
#include "testsupport/Testsupport.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGuiApplication>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <gtest/gtest.h>
#include <zip.h>

#include <string>

using testsupport::TempDir;
using testsupport::WriteFile;

namespace {

fbformat_struct MakeFormat(const char* text, int fileFormat, int fieldType,
                           const char* delimiter = "") {
    fbformat_struct f;
    CopyToCharBuffer(text, f.format, sizeof f.format);
    f.file_format = fileFormat;
    f.field_type = fieldType;
    CopyToCharBuffer(delimiter, f.delimiter, sizeof f.delimiter);
    return f;
}

// Chooses item k of the "File format" list as the user does.
void ChooseFileFormat(TFBFormat& dialog, int k) {
    dialog.FileFormat()->setCurrentIndex(k);
    emit dialog.FileFormat()->activated(k);
}

fbformat_struct Result(const TFBFormat& dialog) {
    fbformat_struct f;
    dialog.GetDataFormat(f);
    return f;
}

// Saves what the dialog shows when LODREX_SCREENSHOT_DIR names a folder.
void SaveScreenshot(QWidget& widget, const char* name) {
    const QImage image = widget.grab().toImage();
    EXPECT_FALSE(image.isNull());
    const QString folder = qEnvironmentVariable("LODREX_SCREENSHOT_DIR");
    if (!folder.isEmpty()) {
        EXPECT_TRUE(image.save(folder + QLatin1Char('/') + QLatin1String(name)));
    }
}

const char* const kMarivaneData =
    "      2001       1001 123 10:15:07       5001       3001 1 T  123.45\r\n"
    "      2001       1002 123 10:15:19       5001       3001 1 T  124.10\r\n"
    "      2001       1003 123 10:15:31       5001       3001 1 T  125.02   extra columns "
    "that make the third line the widest of all, wider than the dialog was designed\r\n"
    "      2001       1004 123 10:15:43       5001       3001 1 T  126.77\r\n";

} // namespace

// The presets set the controls as the list promises, and the user's own
// values come back when a user format is chosen again.
TEST(FbFormatDialog, PresetsSetTheControls) {
    TFBFormat dialog(nullptr, MakeFormat("hrx", kFileFormatUser1, kFormatDelimited, ","), "");
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Data Format"));
    EXPECT_TRUE(dialog.windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_FALSE(dialog.isModal());
    ASSERT_EQ(dialog.FileFormat()->count(), kPredefinedFormatCount);
    EXPECT_EQ(dialog.FileFormat()->itemText(4), QStringLiteral("Trackpoint X/Y"));
    EXPECT_FALSE(dialog.DescriptionPanel()->isVisibleTo(&dialog));

    ChooseFileFormat(dialog, kFileFormatTrackpointXY);
    fbformat_struct f = Result(dialog);
    EXPECT_STREQ(f.format, "rh###XY#g");
    EXPECT_EQ(f.file_format, kFileFormatTrackpointXY);
    EXPECT_EQ(f.field_type, kFormatDelimited);
    EXPECT_TRUE(dialog.FieldButton(kFormatDelimited)->isChecked());
    EXPECT_EQ(dialog.Delimiter()->text(), QStringLiteral(" "));
    EXPECT_TRUE(dialog.Delimiter()->isEnabled());
    EXPECT_TRUE(dialog.IgnoreConsecutiveDelimiters()->isChecked());
    EXPECT_EQ(dialog.FormatDescription()->text(), QStringLiteral("Trackpoint II X and Y"));
    EXPECT_TRUE(dialog.FieldPanel()->isVisibleTo(&dialog));
    EXPECT_TRUE(dialog.DetailsBtn()->isVisibleTo(&dialog));

    ChooseFileFormat(dialog, kFileFormatObrl);
    EXPECT_FALSE(dialog.FieldPanel()->isVisibleTo(&dialog));
    EXPECT_FALSE(dialog.DetailsBtn()->isVisibleTo(&dialog));
    EXPECT_STREQ(Result(dialog).format, ""); // OBRL's single blank is trailing white space

    ChooseFileFormat(dialog, kFileFormatMarivaneSps21);
    f = Result(dialog);
    EXPECT_TRUE(dialog.FieldPanel()->isVisibleTo(&dialog));
    EXPECT_TRUE(dialog.DetailsBtn()->isVisibleTo(&dialog));
    EXPECT_TRUE(dialog.FieldButton(kFormatFixedWidth)->isChecked());
    EXPECT_FALSE(dialog.Delimiter()->isEnabled());
    EXPECT_EQ(f.field_type, kFormatFixedWidth);
    EXPECT_STREQ(f.format, kPredefinedFormats[kFileFormatMarivaneSps21].format);
    EXPECT_EQ(dialog.Format()->cursorPosition(), 0);

    // A user format keeps whatever the controls hold.
    dialog.Format()->setText(QStringLiteral("SsRrx"));
    ChooseFileFormat(dialog, kFileFormatUser2);
    f = Result(dialog);
    EXPECT_STREQ(f.format, "SsRrx");
    EXPECT_EQ(f.file_format, kFileFormatUser2);
    EXPECT_EQ(f.field_type, kFormatFixedWidth);
    EXPECT_EQ(dialog.FormatDescription()->text(),
              QString::fromLatin1(kPredefinedFormats[kFileFormatUser2].description));
}

// Construction shows the record; an empty format string takes the preset's,
// so OK alone changes nothing.
TEST(FbFormatDialog, ConstructionShowsTheRecord) {
    fbformat_struct given = MakeFormat("", kFileFormatTrackpointRange, kFormatFixedWidth, ";");
    given.ignore_consecutive = false;
    given.override_line = true;
    given.line_number = 5012.5;
    TFBFormat dialog(nullptr, given, "");
    EXPECT_EQ(dialog.Format()->text(), QStringLiteral("rh##L"));
    // The record's own field settings win over the preset's.
    EXPECT_TRUE(dialog.FieldButton(kFormatFixedWidth)->isChecked());
    EXPECT_FALSE(dialog.Delimiter()->isEnabled());
    EXPECT_EQ(dialog.Delimiter()->text(), QStringLiteral(";"));
    EXPECT_FALSE(dialog.IgnoreConsecutiveDelimiters()->isChecked());
    EXPECT_TRUE(dialog.OverrideRLineNum()->isChecked());
    EXPECT_TRUE(dialog.RLineNumber()->isVisibleTo(&dialog));
    EXPECT_EQ(dialog.RLineNumber()->text(), QStringLiteral("5012.5"));

    dialog.OverrideRLineNum()->click();
    EXPECT_FALSE(dialog.RLineNumber()->isVisibleTo(&dialog));
    dialog.OverrideRLineNum()->click();
    EXPECT_TRUE(dialog.RLineNumber()->isVisibleTo(&dialog));

    int closed = 0;
    QObject::connect(&dialog, &TFBFormat::Closed, [&](TFBFormat* d) {
        EXPECT_EQ(d, &dialog);
        ++closed;
    });
    dialog.show();
    dialog.OkBtn()->click();
    EXPECT_EQ(closed, 1);
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_FALSE(dialog.ClosedWithCancel());
    EXPECT_FALSE(dialog.Modified());
    fbformat_struct f = Result(dialog);
    EXPECT_STREQ(f.format, "rh##L");
    EXPECT_DOUBLE_EQ(f.line_number, 5012.5);

    // A file format outside the list shows the first item, which OK reports
    // as a change.
    TFBFormat odd(nullptr, MakeFormat("hrx", 17, kFormatFixedWidth), "");
    EXPECT_EQ(odd.FileFormat()->currentIndex(), 0);
    odd.show();
    odd.OkBtn()->click();
    EXPECT_TRUE(odd.Modified());
    EXPECT_EQ(Result(odd).file_format, 0);
}

// OK sets the modified flag exactly when the format differs from the one the
// dialog was given; Cancel, Escape and the close button clear it and count as
// cancelled.
TEST(FbFormatDialog, ModifiedFlag) {
    struct Case {
        const char* name;
        bool override;
        void (*edit)(TFBFormat&);
        bool modified;
    };
    const Case cases[] = {
        {"no change", false, [](TFBFormat&) {}, false},
        {"line number without override", false,
         [](TFBFormat& d) { d.RLineNumber()->setText(QStringLiteral("77")); }, false},
        {"line number with override", true,
         [](TFBFormat& d) { d.RLineNumber()->setText(QStringLiteral("77")); }, true},
        {"same number written otherwise", true,
         [](TFBFormat& d) { d.RLineNumber()->setText(QStringLiteral(" 12.50")); }, false},
        {"trailing blanks only", false,
         [](TFBFormat& d) { d.Format()->setText(QStringLiteral("hrx   ")); }, false},
        {"format string", false, [](TFBFormat& d) { d.Format()->setText(QStringLiteral("hrxx")); },
         true},
        {"field type", false, [](TFBFormat& d) { d.FieldButton(kFormatFixedWidth)->click(); },
         true},
        {"delimiter", false, [](TFBFormat& d) { d.Delimiter()->setText(QStringLiteral("^t")); },
         true},
        {"ignore consecutive", false,
         [](TFBFormat& d) { d.IgnoreConsecutiveDelimiters()->click(); }, true},
        {"override on", false, [](TFBFormat& d) { d.OverrideRLineNum()->click(); }, true},
        {"file format", false, [](TFBFormat& d) { ChooseFileFormat(d, kFileFormatUser2); }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fbformat_struct given = MakeFormat("hrx", kFileFormatUser1, kFormatDelimited, ",");
        given.override_line = c.override;
        given.line_number = 12.5;
        TFBFormat dialog(nullptr, given, "");
        dialog.show();
        c.edit(dialog);
        dialog.OkBtn()->click();
        EXPECT_EQ(dialog.Modified(), c.modified);
        EXPECT_FALSE(dialog.ClosedWithCancel());
    }

    // Ways of cancelling, each after a change that OK would have reported.
    enum Way { CancelButton, EscapeKey, CloseButton };
    for (Way way : {CancelButton, EscapeKey, CloseButton}) {
        SCOPED_TRACE(way);
        TFBFormat dialog(nullptr, MakeFormat("hrx", kFileFormatUser1, kFormatFixedWidth), "");
        int closed = 0;
        QObject::connect(&dialog, &TFBFormat::Closed, [&](TFBFormat*) { ++closed; });
        dialog.show();
        dialog.Format()->setText(QStringLiteral("hrxx"));
        if (way == CancelButton) {
            dialog.CancelBtn()->click();
        } else if (way == EscapeKey) {
            QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
            QApplication::sendEvent(&dialog, &escape);
        } else {
            dialog.close();
        }
        EXPECT_FALSE(dialog.isVisible());
        EXPECT_EQ(closed, 1);
        EXPECT_TRUE(dialog.ClosedWithCancel());
        EXPECT_FALSE(dialog.Modified());
    }
}

// OK refuses a delimited format without its delimiter, with a message, and
// the dialog stays open on it; a blank is a delimiter, and a fixed-width
// format needs none.
TEST(FbFormatDialog, OkRefusesADelimitedFormatWithoutItsDelimiter) {
    struct Case {
        const char* name;
        int fieldType;
        const char* delimiter;
        bool taken;
    };
    const Case cases[] = {{"delimited, none", kFormatDelimited, "", false},
                          {"delimited, a blank", kFormatDelimited, " ", true},
                          {"delimited, a tab", kFormatDelimited, "^t", true},
                          {"fixed width, none", kFormatFixedWidth, "", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Ui::ScriptedUiBridge bridge;
        Ui::BridgeInstaller installer(bridge);
        TFBFormat dialog(nullptr, MakeFormat("hrx", kFileFormatUser1, kFormatDelimited, ","), "");
        int closed = 0;
        QObject::connect(&dialog, &TFBFormat::Closed, [&](TFBFormat*) { ++closed; });
        dialog.show();
        dialog.FieldButton(c.fieldType)->click();
        dialog.Delimiter()->setText(QString::fromLatin1(c.delimiter));
        dialog.OkBtn()->click();
        EXPECT_EQ(dialog.isVisible(), !c.taken);
        EXPECT_EQ(closed, c.taken ? 1 : 0);
        if (c.taken) {
            EXPECT_TRUE(bridge.Messages().empty());
            continue;
        }
        ASSERT_EQ(bridge.Messages().size(), 1u);
        EXPECT_EQ(bridge.Messages()[0].kind, Ui::MessageKind::Warning);
        EXPECT_EQ(bridge.Messages()[0].text,
                  "A delimited format needs its field delimiter.\n\nType the delimiter "
                  "character(s) in Field delimiter (^t for a tab), or choose Fixed Width.");
        // Given a delimiter, OK takes it.
        dialog.Delimiter()->setText(QStringLiteral(";"));
        dialog.OkBtn()->click();
        EXPECT_FALSE(dialog.isVisible());
        EXPECT_EQ(closed, 1);
        EXPECT_TRUE(dialog.Modified());
        EXPECT_STREQ(Result(dialog).delimiter, ";");
    }
}

// The owner applies a format without asking by closing the dialog before it
// was shown: that is not a cancel, the file is not read, and the format
// comes back as given.
TEST(FbFormatDialog, ClosingUnshownAppliesTheFormat) {
    TempDir dir;
    const std::string path = dir.File("picks.txt");
    WriteFile(path, kMarivaneData);
    TFBFormat dialog(nullptr, MakeFormat("", kFileFormatMarivaneSps21, kFormatFixedWidth), path);
    int closed = 0;
    QObject::connect(&dialog, &TFBFormat::Closed, [&](TFBFormat*) { ++closed; });
    EXPECT_TRUE(dialog.close());
    EXPECT_EQ(closed, 1);
    EXPECT_TRUE(dialog.close()); // closed already: no second report
    EXPECT_EQ(closed, 1);
    EXPECT_FALSE(dialog.ClosedWithCancel());
    EXPECT_FALSE(dialog.Modified());
    EXPECT_FALSE(dialog.PreviewLoaded());
    EXPECT_TRUE(dialog.Data()->document()->isEmpty());
    EXPECT_STREQ(Result(dialog).format, kPredefinedFormats[kFileFormatMarivaneSps21].format);
}

// A format string is stored without trailing white space; leading blanks
// (columns of a fixed-width format) and 8-bit characters stay as typed.
TEST(FbFormatDialog, TrailingBlanksStripped) {
    TFBFormat dialog(nullptr, MakeFormat("hrx", kFileFormatUser1, kFormatFixedWidth), "");
    dialog.Format()->setText(QStringLiteral("  SSSS ssss   xx \t  "));
    EXPECT_STREQ(Result(dialog).format, "  SSSS ssss   xx");
    dialog.Format()->setText(QStringLiteral("\u00E9hrx "));
    EXPECT_STREQ(Result(dialog).format, "\xE9hrx");
    dialog.RLineNumber()->setText(QStringLiteral("12,5"));
    EXPECT_DOUBLE_EQ(Result(dialog).line_number, 12.0); // read as far as it converts
    dialog.RLineNumber()->setText(QStringLiteral("line"));
    EXPECT_DOUBLE_EQ(Result(dialog).line_number, 0.0);
}

// The data character at the format's caret is selected, as many characters
// as the format has selected, and the selection keeps its colours while the
// format has the focus.
TEST(FbFormatDialog, CaretColumnHighlight) {
    TempDir dir;
    const std::string path = dir.File("picks.txt");
    WriteFile(path, kMarivaneData);
    TFBFormat dialog(nullptr, MakeFormat("", kFileFormatMarivaneSps21, kFormatFixedWidth), path);
    EXPECT_FALSE(dialog.PreviewLoaded());
    dialog.show();
    ASSERT_TRUE(dialog.PreviewLoaded());
    EXPECT_FALSE(dialog.PreviewTruncated());
    ASSERT_EQ(dialog.Data()->document()->blockCount(), 4);
    const QString first = dialog.Data()->document()->firstBlock().text();
    EXPECT_EQ(first.size(), 68); // the CR before the LF is not shown

    // At the start the first column is marked.
    EXPECT_EQ(dialog.Data()->textCursor().selectionStart(), 0);
    EXPECT_EQ(dialog.Data()->textCursor().selectionEnd(), 1);

    dialog.Format()->setCursorPosition(10);
    QTextCursor selection = dialog.Data()->textCursor();
    EXPECT_EQ(selection.selectionStart(), 10);
    EXPECT_EQ(selection.selectionEnd(), 11);
    EXPECT_EQ(selection.selectedText(), first.mid(10, 1));

    dialog.Format()->setSelection(35, 10); // the receiver line's columns
    selection = dialog.Data()->textCursor();
    EXPECT_EQ(selection.selectionStart(), 35);
    EXPECT_EQ(selection.selectedText(), QStringLiteral("      5001"));
    dialog.Format()->setSelection(45, -10); // selected backwards: the same columns
    EXPECT_EQ(dialog.Data()->textCursor().selectionStart(), 35);
    EXPECT_EQ(dialog.Data()->textCursor().selectionEnd(), 45);

    // Past the data's end the selection stops at the end.
    TFBFormat empty(nullptr, MakeFormat("hrx", kFileFormatUser1, kFormatFixedWidth), "");
    empty.show();
    empty.Format()->setCursorPosition(3);
    EXPECT_FALSE(empty.Data()->textCursor().hasSelection());

    const QPalette palette = dialog.Data()->palette();
    EXPECT_EQ(palette.color(QPalette::Inactive, QPalette::Highlight),
              palette.color(QPalette::Active, QPalette::Highlight));
    EXPECT_EQ(palette.color(QPalette::Inactive, QPalette::HighlightedText),
              palette.color(QPalette::Active, QPalette::HighlightedText));
}

// The preview: bounded, read when shown, wide enough for the third line
// within the screen, bytes as Latin-1, zip members read like files, and the
// format's text starts at the data's left edge.
TEST(FbFormatDialog, DataPreview) {
    TempDir dir;
    const std::string path = dir.File("picks.txt");
    WriteFile(path, kMarivaneData);
    TFBFormat dialog(nullptr, MakeFormat("", kFileFormatMarivaneSps21, kFormatFixedWidth), path);
    const int designWidth = dialog.width();
    dialog.show();
    const QScreen* screen = dialog.screen();
    ASSERT_NE(screen, nullptr);
    // The work area less the window's frame.
    const int available =
        screen->availableGeometry().width() - (dialog.frameGeometry().width() - dialog.width());
    EXPECT_GT(dialog.width(), designWidth);
    EXPECT_LE(dialog.width(), available);
    if (dialog.width() < available) {
        // The whole third line shows.
        const QTextBlock third = dialog.Data()->document()->findBlockByNumber(2);
        QTextCursor end(third);
        end.movePosition(QTextCursor::EndOfBlock);
        EXPECT_LE(dialog.Data()->cursorRect(end).right(), dialog.Data()->viewport()->width());
    }
    // Column 0 of the format over column 0 of the data.
    dialog.Format()->setCursorPosition(0);
    const QRect caret = dialog.Format()->inputMethodQuery(Qt::ImCursorRectangle).toRect();
    const int formatX = dialog.Format()->mapTo(&dialog, caret.topLeft()).x();
    QTextCursor origin(dialog.Data()->document());
    const int dataX =
        dialog.Data()->viewport()->mapTo(&dialog, dialog.Data()->cursorRect(origin).topLeft()).x();
    EXPECT_NEAR(formatX, dataX, 1);
    SaveScreenshot(dialog, "dataformat.png");
    dialog.DetailsBtn()->click();
    SaveScreenshot(dialog, "dataformat-help.png");

    // Only a third line widens the dialog.
    const std::string twoLines = dir.File("two.txt");
    WriteFile(twoLines, std::string(300, 'a') + "\n" + std::string(300, 'b') + "\n");
    TFBFormat narrow(nullptr, MakeFormat("hrx", kFileFormatUser1, kFormatFixedWidth), twoLines);
    narrow.show();
    EXPECT_EQ(narrow.width(), designWidth);

    // A long file shows its first lines and says so; control bytes keep their
    // column, 8-bit bytes show as Latin-1.
    std::string longFile = "caf\xE9\x01x\r\n";
    for (int i = 0; i < 2000; ++i)
        longFile += "line " + std::to_string(i) + "\n";
    const std::string longPath = dir.File("long.txt");
    WriteFile(longPath, longFile);
    TFBFormat longDialog(nullptr, MakeFormat("hrx", kFileFormatUser1, kFormatFixedWidth), longPath);
    longDialog.LoadPreview();
    EXPECT_TRUE(longDialog.PreviewTruncated());
    EXPECT_EQ(longDialog.Data()->document()->blockCount(), 500);
    EXPECT_EQ(longDialog.Data()->document()->firstBlock().text(),
              QStringLiteral("caf\u00E9\u00B7x"));
    EXPECT_TRUE(
        longDialog.findChild<QLabel*>(QStringLiteral("PreviewNote"))->isVisibleTo(&longDialog));

    // A zip member.
    const std::string zipPath = dir.File("picks.zip");
    zipFile zf = zipOpen64(zipPath.c_str(), APPEND_STATUS_CREATE);
    ASSERT_NE(zf, nullptr);
    for (const char* member : {"other.txt", "picks.txt"}) {
        zip_fileinfo info{};
        ASSERT_EQ(zipOpenNewFileInZip(zf, member, &info, nullptr, 0, nullptr, 0, nullptr,
                                      Z_DEFLATED, Z_DEFAULT_COMPRESSION),
                  ZIP_OK);
        const std::string text = std::string(member) + " first line\n";
        ASSERT_EQ(zipWriteInFileInZip(zf, text.data(), static_cast<unsigned>(text.size())), ZIP_OK);
        ASSERT_EQ(zipCloseFileInZip(zf), ZIP_OK);
    }
    ASSERT_EQ(zipClose(zf, nullptr), ZIP_OK);
    TFBFormat zipped(nullptr, MakeFormat("hrx", kFileFormatUser1, kFormatFixedWidth),
                     zipPath + " > picks.txt");
    zipped.LoadPreview();
    EXPECT_EQ(zipped.Data()->toPlainText(), QStringLiteral("picks.txt first line"));

    // A file that is gone leaves the data empty and says why.
    TFBFormat missing(nullptr, MakeFormat("hrx", kFileFormatUser1, kFormatFixedWidth),
                      dir.File("gone.txt"));
    missing.LoadPreview();
    EXPECT_TRUE(missing.Data()->document()->isEmpty());
    EXPECT_TRUE(missing.Data()->placeholderText().startsWith(QStringLiteral("Cannot open ")));
}

// The help shows the text for the chosen format and grows the dialog and its
// bottom panel by up to 200 pixels (what the work area has room for); the
// Delimiter follows the field type.
TEST(FbFormatDialog, HelpAndFieldType) {
    TFBFormat dialog(nullptr, MakeFormat("hrx", kFileFormatUser1, kFormatFixedWidth), "");
    dialog.show();
    EXPECT_FALSE(dialog.Delimiter()->isEnabled());
    dialog.FieldButton(kFormatDelimited)->click();
    EXPECT_TRUE(dialog.Delimiter()->isEnabled());

    const int height = dialog.height();
    const int panel = dialog.BottomPanel()->height();
    EXPECT_EQ(panel, 193);
    dialog.DetailsBtn()->click();
    EXPECT_TRUE(dialog.DescriptionPanel()->isVisible());
    EXPECT_TRUE(dialog.Format1()->isVisible());
    EXPECT_FALSE(dialog.Format2()->isVisible());
    const int room = dialog.screen()->availableGeometry().height() -
                     (dialog.frameGeometry().height() - dialog.height());
    EXPECT_EQ(dialog.height(), std::min(height + 200, room));
    EXPECT_GT(dialog.BottomPanel()->height(), panel);
    EXPECT_LE(dialog.BottomPanel()->height(), panel + 200);
    const QStringList help = dialog.Format1()->toPlainText().split(QLatin1Char('\n'));
    ASSERT_EQ(help.size(), 39);
    EXPECT_EQ(help[2], QStringLiteral("S = source line number    "));
    EXPECT_EQ(help[38], QStringLiteral("format: Ss#Rrx      field delimiter: ,"));
    dialog.OverrideRLineNum()->click();
    SaveScreenshot(dialog, "dataformat-user1.png");
    dialog.OverrideRLineNum()->click();

    ChooseFileFormat(dialog, kFileFormatTrackpointRange);
    EXPECT_FALSE(dialog.Format1()->isVisible());
    EXPECT_TRUE(dialog.Format2()->isVisible());
    EXPECT_EQ(dialog.Format2()->toPlainText().split(QLatin1Char('\n')).size(), 25);

    dialog.DetailsBtn()->click();
    EXPECT_FALSE(dialog.DescriptionPanel()->isVisible());
    EXPECT_EQ(dialog.height(), height);
    EXPECT_EQ(dialog.BottomPanel()->height(), panel);
}

// With the help shown the dialog stays whole on a low work area (the test
// screen is 600 pixels high; the dialog with its help asks for 833): OK and
// Cancel in view, the help a few lines that scroll.
TEST(FbFormatDialog, HelpKeepsTheDialogOnTheWorkArea) {
    TFBFormat dialog(nullptr, MakeFormat("hrx", kFileFormatUser1, kFormatFixedWidth), "");
    dialog.show();
    const QRect area = dialog.screen()->availableGeometry();
    ASSERT_LT(area.height(), 833);
    dialog.DetailsBtn()->click();
    EXPECT_TRUE(area.contains(dialog.frameGeometry()))
        << dialog.frameGeometry().height() << " in " << area.height();
    for (const char* name : {"OkBtn", "CancelBtn", "DetailsBtn"}) {
        SCOPED_TRACE(name);
        const auto* button = dialog.findChild<QPushButton*>(QString::fromLatin1(name));
        ASSERT_NE(button, nullptr);
        EXPECT_TRUE(area.contains(QRect(button->mapToGlobal(QPoint(0, 0)), button->size())));
    }
    EXPECT_GE(dialog.Format1()->height(), 60);
    EXPECT_GT(dialog.Format1()->verticalScrollBar()->maximum(), 0);
    dialog.DetailsBtn()->click();
    EXPECT_FALSE(dialog.DescriptionPanel()->isVisible());
    EXPECT_TRUE(area.contains(dialog.frameGeometry()));
}
