#include "common/ui/Aboutbox.h"
#include "project/Lodrexdefinitions.h"

#include "Buildinfo.h"

#include <QLabel>
#include <gtest/gtest.h>

namespace {

TEST(AboutBox, RowsAndCopyright) {
    // 45351 is the day number of 2024-02-29 as computed by DayNumberOfIsoDate.
    Gui::TAboutBox box(nullptr, "Holmgate - Lodrex - 5.04", AboutInfo{"Lodrex", 45351});
    EXPECT_EQ(box.windowTitle(), QStringLiteral("Holmgate - Lodrex - 5.04"));
    EXPECT_EQ(box.Title->text(), QStringLiteral("Lodrex"));
    EXPECT_EQ(box.Version->text(), QStringLiteral(LODREX_CMAKE_VERSION));
    EXPECT_TRUE(box.BuildDate->isVisibleTo(&box));
    EXPECT_FALSE(box.BuildDate->text().isEmpty());
    EXPECT_TRUE(box.Copyright->text().startsWith(QStringLiteral("Copyright ") + QChar(0xA9) +
                                                 QLatin1Char(' ')));
    EXPECT_GT(box.Copyright->text().size(), 12);
    EXPECT_TRUE(box.EmailLink->text().contains(QStringLiteral("mailto:") +
                                               QString::fromLatin1(CompanySupportEmail)));
}

TEST(AboutBox, NoBuildDateHidesItsRow) {
    for (int date : {0, -5}) {
        Gui::TAboutBox box(nullptr, "c", AboutInfo{"Lodrex", date});
        EXPECT_FALSE(box.BuildDate->isVisibleTo(&box));
        EXPECT_FALSE(box.BuildDateCaption->isVisibleTo(&box));
        EXPECT_TRUE(box.Version->isVisibleTo(&box));
    }
}

TEST(AboutBox, ProgramInfoTakesNameAndBuildDate) {
    const AboutInfo info = ProgramAboutInfo();
    EXPECT_EQ(info.title, "Lodrex");
    EXPECT_GT(info.build_date, 0);
}

} // namespace
