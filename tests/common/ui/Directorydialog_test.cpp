/*
 * Scripts TDirectoryDialog through InvokeDirectoryDialog. A typed folder is returned even though
 * it does not exist, with accepted set, while Cancel returns the start folder unchanged, even a
 * missing one, with accepted cleared.
 */
#include "common/ui/Directorydialog.h"

#include "testsupport/Testsupport.h"
#include "testsupport/ui/Modaldriver.h"

#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <gtest/gtest.h>

namespace {

TEST(DirectoryDialog, TypedFolderThatDoesNotExistIsAccepted) {
    testsupport::TempDir dir;
    const std::string typed = dir.File("new/sub");
    testsupport::WhenModal([&](QWidget* w) {
        auto* d = qobject_cast<TDirectoryDialog*>(w);
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(d->windowTitle(), QStringLiteral("Output File Folder"));
        // The edit starts at the existing start folder.
        EXPECT_EQ(QDir(d->Directory->text()).canonicalPath(),
                  QDir(QString::fromStdString(dir.Path().string())).canonicalPath());
        d->Directory->setText(QString::fromStdString(typed));
        d->OKBtn->click();
    });
    bool accepted = false;
    // The typed path comes back as typed, without being created or checked for existence.
    EXPECT_EQ(InvokeDirectoryDialog(dir.Path().string(), "Output File Folder", accepted), typed);
    EXPECT_TRUE(accepted);
}

TEST(DirectoryDialog, CancelReturnsTheStartFolderEvenWhenMissing) {
    const std::string missing = "/nonexistent-lodrex-folder/x";
    testsupport::WhenModal([](QWidget* w) {
        auto* d = qobject_cast<TDirectoryDialog*>(w);
        ASSERT_NE(d, nullptr);
        // A missing start folder opens the list at the current folder.
        EXPECT_EQ(QDir(d->Directory->text()).canonicalPath(), QDir::current().canonicalPath());
        d->CancelBtn->click();
    });
    // Starting at true shows that Cancel actively sets accepted to false.
    bool accepted = true;
    EXPECT_EQ(InvokeDirectoryDialog(missing, "Source File Folder", accepted), missing);
    EXPECT_FALSE(accepted);
}

} // namespace
