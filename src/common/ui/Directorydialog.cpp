/*
 * Provides a folder-picking dialog built from a folder tree over the file system and an editable
 * path line. Whenever the tree's current item changes, its native path is written into the line.
 * On OK the line's text, possibly typed by hand, becomes the result. On Cancel the result falls
 * back to the start folder. showEvent opens the tree at the start folder, and
 * InvokeDirectoryDialog runs the whole sequence modally and reports whether OK was chosen.
 */
#include "common/ui/Directorydialog.h"

#include "common/Fileutils.h"

#include <QDir>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QTreeView>
#include <QVBoxLayout>

TDirectoryDialog::TDirectoryDialog(QWidget* owner)
    : XForm(owner, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint) {
    setWindowTitle(QStringLiteral("Directory"));
    SetCentredOnScreen(true);
    resize(420, 400);

    Directory = new QLineEdit(this);
    model_ = new QFileSystemModel(this);
    // The tree lists only folders and drives, without the . and .. entries.
    model_->setFilter(QDir::AllDirs | QDir::NoDotAndDotDot | QDir::Drives);
    model_->setRootPath(QDir::rootPath());
    DirectoryList = new QTreeView(this);
    DirectoryList->setModel(model_);
    DirectoryList->setHeaderHidden(true);
    // Every column after the name, such as size, type and date, is hidden.
    for (int c = 1; c < model_->columnCount(); ++c)
        DirectoryList->hideColumn(c);
    DirectoryList->setUniformRowHeights(true);
    DirectoryList->setAnimated(false);
    OKBtn = new QPushButton(QStringLiteral("OK"), this);
    OKBtn->setDefault(true);
    CancelBtn = new QPushButton(QStringLiteral("Cancel"), this);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("Folder:"), this));
    layout->addWidget(Directory);
    layout->addWidget(DirectoryList, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(OKBtn);
    buttons->addWidget(CancelBtn);
    layout->addLayout(buttons);

    connect(OKBtn, &QPushButton::clicked, this, &TDirectoryDialog::OKBtnClick);
    connect(CancelBtn, &QPushButton::clicked, this, &TDirectoryDialog::reject);
    connect(DirectoryList, &QTreeView::clicked, this, &TDirectoryDialog::DirectoryListChange);
    // Following the current index keeps the path line in step with keyboard navigation, not only
    // with clicks.
    connect(
        DirectoryList->selectionModel(), &QItemSelectionModel::currentChanged, this,
        [this](const QModelIndex& current, const QModelIndex&) { DirectoryListChange(current); });
}

void TDirectoryDialog::SetStartFolder(const std::string& folder) {
    startFolder_ = folder;
}

void TDirectoryDialog::showEvent(QShowEvent* event) {
    XForm::showEvent(event);
    // A start folder that does not exist falls back to "."; QDir then turns it into the current
    // working folder's absolute path.
    const QString start =
        DirectoryExists(startFolder_) ? Gui::FromPath(startFolder_) : QStringLiteral(".");
    const QString path = QDir(start).absolutePath();
    const QModelIndex index = model_->index(path);
    if (index.isValid()) {
        // Open the tree down to the start folder; the model fills folders in
        // the background, so scroll again once the folder's parent is read.
        for (QModelIndex up = index.parent(); up.isValid(); up = up.parent())
            DirectoryList->expand(up);
        DirectoryList->setCurrentIndex(index);
        DirectoryList->scrollTo(index, QAbstractItemView::PositionAtCenter);
        DirectoryListChange(index);
        const QString parent = QFileInfo(path).absolutePath();
        // Once the folder's parent has been read, the tree is scrolled to the folder again after
        // 50 ms, because the earlier scrollTo may have run before the rows existed.
        connect(model_, &QFileSystemModel::directoryLoaded, this,
                [this, path, parent](const QString& loaded) {
                    if (loaded == parent)
                        QTimer::singleShot(50, this, [this, path] {
                            DirectoryList->scrollTo(model_->index(path),
                                                    QAbstractItemView::PositionAtCenter);
                        });
                });
    }
}

void TDirectoryDialog::DirectoryListChange(const QModelIndex& index) {
    if (index.isValid())
        Directory->setText(QDir::toNativeSeparators(model_->filePath(index)));
}

void TDirectoryDialog::OKBtnClick() {
    accepted_ = true;
    // The result is taken from the path line, not from the tree, so a path typed by hand is
    // returned as typed, converted to the program's path form.
    directory_ = Gui::ToPath(QDir::fromNativeSeparators(Directory->text()));
    accept();
}

void TDirectoryDialog::reject() {
    accepted_ = false;
    // Cancel, including Escape and closing the window, makes GetDirectory return the start folder
    // unchanged.
    directory_ = startFolder_;
    QDialog::reject();
}

std::string InvokeDirectoryDialog(const std::string& startFolder, const std::string& caption,
                                  bool& accepted) {
    // The dialog has no owner and lives on the stack. The result is read after exec returns, while
    // the dialog still exists.
    TDirectoryDialog dialog(nullptr);
    dialog.setWindowTitle(Gui::FromBytes(caption));
    dialog.SetStartFolder(startFolder);
    dialog.exec();
    accepted = dialog.Accepted();
    return dialog.GetDirectory();
}

std::string InvokeDirectoryDialog(const std::string& startFolder, const std::string& caption) {
    // For callers that only need the folder: after Cancel it returns the start folder.
    bool accepted = false;
    return InvokeDirectoryDialog(startFolder, caption, accepted);
}
