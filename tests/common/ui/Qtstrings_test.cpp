/*
 * Checks byte-string conversions to and from QString. It also checks that numbers read from
 * controls take a dot as the decimal point under any C locale, with zero for a null control or
 * unreadable text.
 */
#include "common/ui/Qtstrings.h"

#include <QComboBox>
#include <QLineEdit>
#include <QSpinBox>
#include <gtest/gtest.h>

#include <clocale>
#include <string>

TEST(QtStrings, BytesPathsAndMessages) {
    const std::string bytes = "A\xE9\xFF";
    EXPECT_EQ(Ui::Latin1ToQString(bytes).size(), 3);
    EXPECT_EQ(Ui::QStringToLatin1(Ui::Latin1ToQString(bytes)), bytes) << "lossless both ways";
    // Valid UTF-8 decodes as UTF-8; the lone 0xE9 below is not valid UTF-8 and is read as Latin-1.
    EXPECT_EQ(Ui::MessageToQString("Fil \xC3\xA9"), QString::fromUtf8("Fil \xC3\xA9"));
    EXPECT_EQ(Ui::MessageToQString("Line \xE9"), QString::fromLatin1("Line \xE9"));
    EXPECT_EQ(Ui::QStringToPath(Ui::PathToQString("/d/\xC3\xB8.sps")), "/d/\xC3\xB8.sps");
}

TEST(ControlNumbers, DotWhateverTheLocale) {
    const std::string saved = std::setlocale(LC_ALL, nullptr);
    // Records whether the comma-decimal German locale could be set; without it the same checks run
    // under the C locale.
    const bool comma = std::setlocale(LC_ALL, "de_DE.UTF-8") != nullptr;
    QLineEdit edit(QStringLiteral(" 2.25 "));
    QComboBox combo;
    combo.setEditable(true);
    combo.setEditText(QStringLiteral("1,5"));
    QSpinBox spin;
    spin.setValue(42);
    EXPECT_EQ(EditToFloat(&edit), 2.25);
    EXPECT_EQ(ControlToFloat(&edit), 2.25);
    EXPECT_EQ(ControlToFloat(&combo), 0.0) << "a comma is no separator";
    EXPECT_EQ(ControlToInt(&spin), 42);
    // " 2.25 " is no whole number, so reading it as an int gives 0.
    EXPECT_EQ(EditToInt(&edit), 0);
    EXPECT_EQ(EditToFloat(nullptr), 0.0);
    EXPECT_EQ(ControlToInt(nullptr), 0);
    std::setlocale(LC_ALL, saved.c_str());
    if (!comma)
        GTEST_SKIP() << "locale de_DE.UTF-8 is not installed; checked under the C locale only";
}
