/*
 * Works out where a file dialog starts by passing a core path through the resolvers of
 * common/Dialogutils.h, then hands the result to the QFileDialog as a Qt string: a folder for an
 * open dialog, a folder and a file name for a save dialog.
 */
#include "common/ui/Qtdialogutils.h"

#include "common/Dialogutils.h"
#include "common/ui/Qtstrings.h"

#include <QFileDialog>

void PrepareOpenDialog(QFileDialog& dialog, const std::string& path,
                       const std::string& defaultFolder) {
    const std::string folder = ResolveOpenFolder(OpenDialogPath(path), defaultFolder);
    if (!folder.empty())
        dialog.setDirectory(Ui::PathToQString(folder));
    // Selecting an empty name leaves the open dialog's file name field blank whether or not the
    // folder was changed.
    dialog.selectFile(QString());
}

void PrepareSaveDialog(QFileDialog& dialog, const std::string& path,
                       const std::string& defaultFolder) {
    const SaveTarget target = ResolveSaveTarget(path, defaultFolder);
    if (!target.folder.empty())
        dialog.setDirectory(Ui::PathToQString(target.folder));
    dialog.selectFile(Ui::PathToQString(target.fileName));
}
