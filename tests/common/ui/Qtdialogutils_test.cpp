/*
 * Checks that the open and save dialog helpers start in the folder of the path given in the field,
 * and that the save dialog also preselects the file name from it.
 */
#include "common/ui/Qtdialogutils.h"

#include "testsupport/Testsupport.h"

#include <QDir>
#include <QFileDialog>
#include <gtest/gtest.h>

#include <filesystem>

namespace {

QString Q(const std::string& s) {
    return QString::fromStdString(s);
}

} // namespace

TEST(PrepareDialogs, FolderAndNameFromTheField) {
    testsupport::TempDir dir;
    std::filesystem::create_directory(dir.Path() / "data");
    // The folder is made first because canonicalPath gives an empty string for a path that does
    // not exist; canonical forms make the folder comparisons below independent of spelling.
    const QString data = QDir(Q(dir.File("data"))).canonicalPath();

    QFileDialog open;
    // A non-native dialog keeps its directory and selection in the QFileDialog object, where the
    // checks read them back.
    open.setOption(QFileDialog::DontUseNativeDialog);
    // A zip member field opens in the archive's folder.
    PrepareOpenDialog(open, dir.File("data/obs.zip") + " > day1/obs.txt", "");
    EXPECT_EQ(QDir(open.directory()).canonicalPath(), data);

    QFileDialog save;
    save.setOption(QFileDialog::DontUseNativeDialog);
    save.setAcceptMode(QFileDialog::AcceptSave);
    PrepareSaveDialog(save, dir.File("data/out.txt"), "");
    EXPECT_EQ(QDir(save.directory()).canonicalPath(), data);
    ASSERT_EQ(save.selectedFiles().size(), 1);
    // Only the ending is compared, since the selected path's folder may be spelled differently
    // from dir.File.
    EXPECT_TRUE(save.selectedFiles()[0].endsWith(QStringLiteral("/out.txt")))
        << save.selectedFiles()[0].toStdString();
}
