#include "ui/FileDialog.h"

#include <QFileDialog>


namespace ui {
namespace {
FileDialogResponder& Responder()
{
    static FileDialogResponder responder;
    return responder;
}
}  // namespace

void SetFileDialogResponder(FileDialogResponder responder)
{
    Responder() = std::move(responder);
}

std::string ChooseFile(const FileDialogRequest& request)
{
    if (Responder()) return Responder()(request);
    const QString start = QString::fromStdString(request.initialPath);
    QString chosen;
    switch (request.kind) {
    case FileDialogKind::Open:
        chosen = QFileDialog::getOpenFileName(request.owner, request.title, start, request.filter);
        break;
    case FileDialogKind::Save: {
        QFileDialog dialog(request.owner, request.title, start, request.filter);
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setFileMode(QFileDialog::AnyFile);
        dialog.setDefaultSuffix(request.defaultSuffix);
        if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty())
            chosen = dialog.selectedFiles().first();
        break;
    }
    case FileDialogKind::Folder:
        chosen = QFileDialog::getExistingDirectory(request.owner, request.title, start);
        break;
    }
    return chosen.toStdString();
}

}  // namespace ui
