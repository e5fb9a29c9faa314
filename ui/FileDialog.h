#pragma once
// The one way to ask the user for a file or a folder: open, save and folder dialogs. Every import,
// export and picture chooser goes through ChooseFile, so a test answers the dialog without a person:
// SetFileDialogResponder answers every call from then on (like plat::SetModalResponder does for the
// boxes), and with it set no dialog is shown. UI thread only.
//
// The real chooser is a modal window of its own over the main window (the outermost window above the
// owner), in the pop-ups' look: a title band with the title (the request's, else one for its kind)
// and a close button, dragged by the band; below it Qt's file dialog in detail view, at a size that
// shows its name, size, type and date columns. Return in its file-name field chooses, Esc cancels.
#include <QString>

#include <functional>
#include <string>

class QWidget;

namespace ui {

enum class FileDialogKind { Open, Save, Folder };

struct FileDialogRequest {
    FileDialogKind kind = FileDialogKind::Open;
    QWidget* owner = nullptr;
    QString title{};
    QString filter{};           // "xls Files (*.xls)"; Open and Save
    QString defaultSuffix{};    // Save: added when the user types none ("xls")
    std::string initialPath{};  // UTF-8, as the file system names it
};

// The chosen path in UTF-8 (the file system's form), or "" when the user cancelled.
std::string ChooseFile(const FileDialogRequest& request);

// Tests: answers every later ChooseFile with what the responder returns ("" cancels); an empty function
// restores the real dialogs.
using FileDialogResponder = std::function<std::string(const FileDialogRequest&)>;
void SetFileDialogResponder(FileDialogResponder responder);

}  // namespace ui
