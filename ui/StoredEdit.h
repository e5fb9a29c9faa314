#pragma once
// ui::EditStored: the edit of a stored record, one flow for every editor of the program (a person, an
// account, a leave record, a period, a holiday ...). A page describes the record it edits as a
// StoredRecord (how it is read, the editor that shows it, how what the editor gives back is written)
// and the flow does the rest:
//  - the record is read as it is stored now before its editor opens, so the editor opens on what is
//    stored, never on a copy the page held; one stored no more is told and no editor opens;
//  - after OK the write names the record as it was read (store::WriteAsRead: look, compare and write in
//    one transaction, only the columns the operator changed);
//  - a record changed elsewhere while the editor was open is told ("The record was changed
//    elsewhere"), nothing is written, and its editor opens again on what is stored now with the
//    operator's own edits put back where she made them (EditorFrame::Edits, KeepEdits); one deleted
//    elsewhere is told, nothing written.
// A record whose write is answered later (a save that goes on on a worker after the editor closed)
// answers nullopt from Write; the page keeps the edits the flow hands back and, when the answer comes,
// tells it (TellStored) and, for a change elsewhere, runs the flow again with them.
//
// UI thread only.
#include <functional>
#include <memory>
#include <optional>

#include "platform/text/Language.h"
#include "store/AsRead.h"
#include "ui/EditorFrame.h"
#include "ui/core/PersonGone.h"

class QWidget;

namespace ui {

// The words for a record an edit could not write (a person stored no more: kPersonGone).
LangKey RecordChangedText();
LangKey RecordGoneText();

struct StoredEditTexts {
    LangKey changed = RecordChangedText();
    LangKey gone = RecordGoneText();
};

class StoredRecord {
public:
    virtual ~StoredRecord() = default;
    // Reads the record as it is stored now and keeps it, with its stamp, for Editor and Write: kDone,
    // kGone (stored no more) or kFailed.
    virtual store::AsReadAnswer Read() = 0;
    // An editor on the record as Read kept it.
    virtual std::unique_ptr<EditorFrame> Editor() = 0;
    // After OK: the write of what the editor holds, naming the record as Read kept it (an editor whose
    // own save job wrote it answers from its SaveResult); nullopt when the answer comes later.
    virtual std::optional<store::AsReadAnswer> Write(EditorFrame& editor) = 0;
    virtual StoredEditTexts Texts() const { return {}; }
};

struct StoredEditEnd {
    enum Kind { kCancelled, kWritten, kGone, kFailed, kPending };
    Kind kind = kCancelled;
    FieldValues edits{};  // kPending: the operator's edits, for a round that follows a change elsewhere
};

// The flow above; run shows an editor modally on the page and answers its IDOK or IDCANCEL. kept: the
// operator's edits of an earlier round, put back once the editor opens. A failed read or write is not
// told here (the page's Failed tip or message).
StoredEditEnd EditStored(QWidget* owner, StoredRecord& record, const std::function<int(EditorFrame&)>& run,
                         FieldValues kept = {});

// An editor's save result for an answer (1 written or nothing to write, 2 failed, kSaveGone,
// kSaveChanged), and back.
int SaveResultOf(const store::AsReadAnswer& answer);
store::AsReadAnswer AnswerOfSaveResult(int result);

// Tells the operator a record was changed or deleted elsewhere (the answer's kind); true when it did.
bool TellStored(QWidget* owner, const store::AsReadAnswer& answer, const StoredEditTexts& texts = {});

}  // namespace ui
