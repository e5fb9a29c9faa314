/*
 * Runs the edit of a stored record as rounds of read, edit and write, and puts a conflict into
 * words for the operator. EditStored drives a StoredRecord through each round and leaves its loop
 * on every result but a change elsewhere. The two converters let a write's answer travel as the
 * plain int of an editor's save result.
 */
#include "ui/StoredEdit.h"

#include "platform/win/Window.h"
#include "ui/MessageBoxes.h"

namespace ui {

LangKey RecordChangedText() { return LANG_KEY("The record was changed elsewhere", "STORED RECORD"); }
LangKey RecordGoneText() { return LANG_KEY("The record was deleted elsewhere", "STORED RECORD"); }

int SaveResultOf(const store::AsReadAnswer& answer)
{
    switch (answer.kind) {
    case store::AsReadAnswer::kDone:
    case store::AsReadAnswer::kUnchanged: return 1;
    case store::AsReadAnswer::kGone: return kSaveGone;
    case store::AsReadAnswer::kChanged: return kSaveChanged;
    case store::AsReadAnswer::kFailed: break;
    }
    return 2;
}

store::AsReadAnswer AnswerOfSaveResult(int result)
{
    if (result == 1) return {};
    if (result == kSaveGone) return {store::AsReadAnswer::kGone};
    if (result == kSaveChanged) return {store::AsReadAnswer::kChanged};
    // A failure keeps no error code on its way through the int: whatever went in, and an unknown
    // number too, comes back as SQLITE_ERROR.
    return store::AsReadAnswer::Failed(SQLITE_ERROR);
}

bool TellStored(QWidget* owner, const store::AsReadAnswer& answer, const StoredEditTexts& texts)
{
    if (answer.kind != store::AsReadAnswer::kChanged && answer.kind != store::AsReadAnswer::kGone) return false;
    ShowTipBox(owner, answer.kind == store::AsReadAnswer::kGone ? texts.gone : texts.changed);
    return true;
}

StoredEditEnd EditStored(QWidget* owner, StoredRecord& record, const std::function<int(EditorFrame&)>& run,
                         FieldValues kept)
{
    const StoredEditTexts texts = record.Texts();
    for (;;) {
        const store::AsReadAnswer read = record.Read();
        if (read.kind == store::AsReadAnswer::kGone) {
            TellStored(owner, read, texts);
            return {StoredEditEnd::kGone};
        }
        if (!read.Ok()) return {StoredEditEnd::kFailed};
        std::unique_ptr<EditorFrame> editor = record.Editor();
        if (!editor) return {StoredEditEnd::kCancelled};
        // The move leaves kept with unspecified content; the assignment after OK fills it again
        // before another round can use it.
        editor->KeepEdits(std::move(kept));
        if (run(*editor) != plat::IDOK) return {StoredEditEnd::kCancelled};
        kept = editor->Edits();
        const std::optional<store::AsReadAnswer> written = record.Write(*editor);
        if (!written) return {StoredEditEnd::kPending, std::move(kept)};
        if (written->Ok()) return {StoredEditEnd::kWritten};
        // TellStored answers false for anything but a change or a deletion, so what ends here is a
        // failed write, left to the caller to tell.
        if (!TellStored(owner, *written, texts)) return {StoredEditEnd::kFailed};
        if (written->kind == store::AsReadAnswer::kGone) return {StoredEditEnd::kGone};
        // Changed elsewhere: its editor again, on what is stored now, with her edits.
    }
}

}  // namespace ui
