/*
 * Answers a file request through the installed chooser if there is one, otherwise through a modal
 * dialog.
 */
#include "ui/FileChooser.h"

#include <QApplication>
#include <QFile>
#include <QFileDialog>

namespace korvel {

namespace {
FileChooser& StandIn()
{
    // Built on first use, so a chooser can be set even during static initialisation.
    static FileChooser chooser;
    return chooser;
}

QFileDialog::FileMode FileModeOf(FileUse use)
{
    switch (use) {
    case FileUse::Save:
        return QFileDialog::AnyFile;
    case FileUse::Folder:
        return QFileDialog::Directory;
    case FileUse::Open:
        break;
    }
    return QFileDialog::ExistingFile;
}

std::string AskWithDialog(const FileRequest& request)
{
    QFileDialog dialog(QApplication::activeWindow(), QString::fromStdString(request.title), QString(),
                       QString::fromStdString(request.filter));
    dialog.setAcceptMode(request.use == FileUse::Save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dialog.setFileMode(FileModeOf(request.use));
    dialog.setDefaultSuffix(QString::fromStdString(request.suffix));
    // An accepted dialog without a selection counts as cancelled too.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return "";
    // encodeName gives the bytes used for file names on this system, where QString's own
    // toStdString would give UTF-8.
    return QFile::encodeName(dialog.selectedFiles().constFirst()).toStdString();
}
}  // namespace

void SetFileChooser(FileChooser chooser) { StandIn() = std::move(chooser); }

std::string ChooseFile(const FileRequest& request)
{
    // An empty std::function tests as false, which selects the dialog.
    return StandIn() ? StandIn()(request) : AskWithDialog(request);
}

}  // namespace korvel
