#include "app/PersonnelLinks.h"

#include <string>

#include "attendance/db/AttDepartmentMng.h"
#include "device/OrvantisMngPlateformControl.h"
#include "device/StoreLinkServices.h"
#include "personnel/core/AttendanceMirror.h"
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

// Departments exist in the attendance module under their platform row id as DEPTID, persons as users
// under their customize id as USERID, in the department of their DEFAULTDEPTID.
class AttendanceMirror : public personnel::AttendanceMirror {
public:
    void AddDepartment(unsigned id, const char* name) override
    {
        _stAttDepartment dept;
        dept.DEPTID = std::to_string(id);
        dept.DEPTNAME = name ? name : "";
        CAttDepartmentMng::GetInstance()->AddDepartment(dept);
    }
    void DeleteDepartment(unsigned id) override
    {
        CAttDepartmentMng::GetInstance()->DeleteDepartment(static_cast<int>(id));
    }
    bool HasUser(unsigned customizeId) override
    {
        _stAttUser user;
        return CAttDepartmentMng::GetInstance()->FindUserByUserId(static_cast<int>(customizeId), user);
    }
    void AddUser(unsigned customizeId, const char* name, unsigned departmentId) override
    {
        _stAttUser user = User(customizeId, name, departmentId);
        CAttDepartmentMng::GetInstance()->AddUser(user);
    }
    void ModifyUser(unsigned customizeId, const char* name, unsigned departmentId) override
    {
        CAttDepartmentMng::GetInstance()->ModifyUser(User(customizeId, name, departmentId));
    }
    void DeleteUser(unsigned customizeId) override
    {
        CAttDepartmentMng::GetInstance()->DeleteUser(static_cast<int>(customizeId));
    }

private:
    static _stAttUser User(unsigned customizeId, const char* name, unsigned departmentId)
    {
        _stAttUser user;
        user.USERID = std::to_string(customizeId);
        user.NAME = name ? name : "";
        user.DEFAULTDEPTID = std::to_string(departmentId);
        user.ISLEAVE = 0;
        return user;
    }
};

// The departments as the store holds them (a department added while the link runs counts at once);
// reported persons go to the person controller's save.
class PersonnelServices : public CStorePersonnelServices {
public:
    int SaveReportedPerson(const _stPersonItem& person, const _stPersonExtraItem& extra,
                           const std::string& picture) override
    {
        return TSingleton<CPersonInfoMngControl>::GetInstance()->SaveReportedPerson(person, extra, picture);
    }
};

}  // namespace

void InstallAttendanceMirror()
{
    static AttendanceMirror mirror;
    personnel::InstallAttendanceMirror(&mirror);
}

void InstallPersonnelServices(COrvantisMngPlateformControl& control)
{
    static PersonnelServices services;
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
// chosen took it.
bool EditSnapshotPerson(QWidget* owner, const std::string& picture, PageResultCallback done)
{
    static personnel::PersonSaver saver(personnel::SaveKind::Staff);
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
