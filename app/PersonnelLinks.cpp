#include "app/PersonnelLinks.h"

#include <string>

#include "device/OrvantisMngPlateformControl.h"
#include "device/StoreLinkServices.h"
#include "personnel/AdvancedSearch.h"
#include "personnel/ExportDlg.h"
#include "personnel/PersonInfoWndDlg.h"
#include "personnel/GroupInfoMngDlg.h"
#include "personnel/core/PersonInfoMngControl.h"
#include "records/SnapshotPerson.h"
#include "records/TopSearchDlg.h"
#include "records/core/FirstPageInfoControl.h"
#include "ui/RecordExport.h"

namespace app {
namespace {

// The departments as the store holds them (a department added while the link runs counts at once);
// reported persons go to the person controller's save.
class PersonnelServices : public CStorePersonnelServices {
public:
    const char* TakeReportedPicture(const std::string& bytes, std::string& kept) override
    {
        return CPersonInfoMngControl::ReportedPicture(bytes, kept);
    }
    int SaveReportedPerson(const _stPersonItem& person, const _stPersonExtraItem& extra,
                           const std::string& picture) override
    {
        return TSingleton<CPersonInfoMngControl>::GetInstance()->SaveReportedPerson(person, extra, picture);
    }
};

}  // namespace

void InstallPersonnelServices(COrvantisMngPlateformControl& control)
{
    static PersonnelServices& services = *new PersonnelServices;  // never destroyed: the link calls it to the end
    control.Services().SetPersonnel(&services);
}

void LinkDepartmentPage()
{
    TSingleton<CGroupInfoMngDlg>::GetInstance()->SetGroupsChangedHandler(
        [] { TSingleton<CFirstPageInfoControl>::GetInstance()->ReloadGroups(); });
}

void InstallRecordExport()
{
    ui::InstallRecordExport(&personnel::RunRecordExportDialog);
}

namespace {
// A snapshot's person: a new staff member registered with attendance only when every terminal
// chosen took it. The editor checks and converts the snapshot's picture as every picture it takes,
// and holds it only when it passed.
bool EditSnapshotPerson(QWidget* owner, const std::string& picture, PageResultCallback done)
{
    static personnel::PersonSaver& saver = *new personnel::PersonSaver(personnel::SaveKind::Staff);  // never destroyed
    _stPersonItem person{};
    _stPersonExtraItem extra{};
    person.dwPicSize = static_cast<int32_t>(picture.size());
    CPersonInfoWndDlg editor(CPersonInfoWndDlg::MODE_ADD_STAFF);
    editor.SetPersonData("", &person, &extra, picture.data());
    if (owner) editor.setParent(owner, editor.windowFlags());
    if (plat::DoModal(&editor) != plat::IDOK) return false;
    saver.SetAttendanceOnlyWhenAllWritten(true);
    saver.SetResultCallback(done);
    editor.HandTo(saver);
    return saver.StartSave();
}
}  // namespace

void InstallRecordSearchLinks()
{
    personnel::InstallAdvancedSearch(&CTopSearchDlg::Run);
    records::InstallSnapshotPersonEditor(&EditSnapshotPerson);
}

}  // namespace app
