#include "records/SnapshotPerson.h"

namespace records {
namespace {
SnapshotPersonEditor& Installed()
{
    static SnapshotPersonEditor& editor = *new SnapshotPersonEditor;  // never destroyed, not even by exit()
    return editor;
}
}  // namespace

void InstallSnapshotPersonEditor(SnapshotPersonEditor editor)
{
    Installed() = std::move(editor);
}

bool RunSnapshotPersonEditor(QWidget* owner, const std::string& picture, PageResultCallback done)
{
    const SnapshotPersonEditor editor = Installed();  // a copy: the editor may install another
    return editor && editor(owner, picture, done);
}

}  // namespace records
