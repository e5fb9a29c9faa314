#pragma once
// CPersonInfoMngControl: the staff list controller (personnel/core/PersonListControl.h): searches of
// kinds 0-5, five cards a page, the ticked persons, the save of a staff member (also of a person a
// terminal reports and the platform lacks) and the delete.
//
// The delete (DeletePersons, on a list worker) takes the ticked persons, or every person of the
// current search when none is ticked, soft-deletes them and their pass records, tells every online
// terminal in batches of kBatchDeleteIds ids and, once every online terminal took it, removes their
// attendance users. A terminal that refuses or does not answer is logged and told nothing more; the
// others are still told. A terminal that is offline at that moment keeps its copies: it gets one log
// line naming it. Results: 1 done (the selection is emptied), 2 the table refused (nothing else done),
// 3 an online terminal failed (the persons stay deleted, their attendance users stay with their
// punches, the selection stays so that the delete can be sent again). The rows carry the delete's
// intent from their commit on (CDataBaseOperation::Intent): an end before the terminals answered
// leaves the users, one after it removes them at the next start.
#include <cstdint>
#include <string>
#include <vector>

#include "personnel/core/PersonListControl.h"
#include "platform/win/Singleton.h"

namespace personnel {
// Ids a terminal gets in one batch delete.
constexpr size_t kBatchDeleteIds = 1000;
// The id texts of the batches, each "id,id,...," (every id followed by a comma), with the number of
// ids in each.
std::vector<std::pair<std::string, int>> BatchDeleteTexts(const std::vector<uint32_t>& ids,
                                                          size_t perBatch = kBatchDeleteIds);
}  // namespace personnel

class CPersonInfoMngControl : public personnel::PersonListControl, public TSingleton<CPersonInfoMngControl> {
public:
    CPersonInfoMngControl() : PersonListControl(personnel::SaveKind::Staff) {}

    // A person a terminal reported (texts ANSI, the picture after its record): saved as a new staff
    // member, silently, on the calling thread, under the customize id the terminal knows it by (the
    // key of its pass records; the next free one when it has none). Nothing is saved when a live
    // person already has that id. Her picture is one ReportedPicture took; without one she is saved
    // without a picture. Its department (the companion's) is written to both of the record's
    // fields, as the editor writes it; its ID number is kept as the platform keeps ID numbers (printable
    // ASCII, any other character made '?'). Returns the save's result (1 also when nothing was to be
    // saved).
    int SaveReportedPerson(const _stPersonItem& person, const _stPersonExtraItem& extra, const std::string& picture);
    // The picture of a person a terminal reported as her save keeps it (personnel::PictureRefusal):
    // null with kept filled, else why not. Any thread.
    static const char* ReportedPicture(const std::string& bytes, std::string& kept);

    // The delete of the page's DELETE button (calling thread; the page runs it on a worker).
    int DeletePersons();
    int DeleteSelected() override { return DeletePersons(); }
};
