// Opening the person editor with the terminal link's full online list (10 terminals) and 1 000
// departments: from the start of the modal run until the departments and cameras are in its lists
// and the stored department could be chosen. Baseline in the same run: opening the department editor
// (one field) the same way. Prints min and median of each side, their ratio, and the median against
// the goal of 300 ms.
// Usage: bench_person_editor [runs]   (default 20)
#include <QApplication>
#include <QElapsedTimer>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "bench/BenchStats.h"
#include "common/EnglishTexts.h"
#include "common/QtApp.h"
#include "common/TempDir.h"
#include "device/OrvantisMngPlateformControl.h"
#include "personnel/Cameras.h"
#include "personnel/GroupInfoMngControl.h"
#include "personnel/PersonInfoWndDlg.h"
#include "personnel/SetupGroupDlg.h"
#include "platform/win/ProgramFolder.h"
#include "platform/win/Window.h"

int main(int argc, char** argv)
{
    if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    TestApp();
    // The language files of the build (bench-bin sits beside bin).
    if (!std::getenv("ORV_BIN_DIR"))
        setenv("ORV_BIN_DIR", (QCoreApplication::applicationDirPath() + "/../bin").toUtf8().constData(), 1);
    const int runs = argc > 1 ? std::max(3, std::atoi(argv[1])) : 20;
    TempDir dir;
    plat::SetProgramFolder(dir.Path());
    COrvantisMngPlateformControl control;
    if (control.Init() != 1) return 1;
    UseEnglishTexts();
    plat::SetProgramFolder(dir.Path());
    personnel::SetCameraEnumerator([] { return std::vector<personnel::CameraDevice>{{0, "USB Camera"}}; });

    for (int i = 1; i <= 1000; ++i)
        CDataBaseOperation::GetInstance()->InsertGroupItem(("Department " + std::to_string(i)).c_str());
    TSingleton<CGroupInfoMngControl>::GetInstance()->ReloadGroupList();
    for (int i = 0; i < int(COrvantisMngPlateformControl::kMaxOnline); ++i) {
        _stDeviceInfo d{};
        d.hHandle = reinterpret_cast<void*>(uintptr_t(0x100 + i));
        std::snprintf(d.szDeviceName, sizeof d.szDeviceName, "Terminal-%02d", i + 1);
        d.dwDeviceID = 1001 + i;
        control.AddOnlineDevice(d);
    }
    _stPersonItem stored{};
    stored.dwID = 1;
    std::strcpy(stored.szName, "Stored");
    std::strcpy(stored.szNotes, "Department 1000");
    const std::string picture(4096, '\x11');
    stored.dwPicSize = int32_t(picture.size());

    bench::Series editor, baseline;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer t;
        {
            CPersonInfoWndDlg dlg(CPersonInfoWndDlg::MODE_EDIT_STAFF);
            dlg.SetPersonData("", &stored, nullptr, picture.data());
            t.start();
            plat::SetModalResponder([&](QWidget*) {
                PumpUntil([&] { return dlg.ListsLoaded(); });
                editor.ms.push_back(double(t.nsecsElapsed()) / 1e6);
                return plat::IDCANCEL;
            });
            plat::DoModal(&dlg);
        }
        {
            CSetupGroupDlg dlg;
            t.start();
            plat::SetModalResponder([&](QWidget*) {
                QCoreApplication::processEvents();
                baseline.ms.push_back(double(t.nsecsElapsed()) / 1e6);
                return plat::IDCANCEL;
            });
            plat::DoModal(&dlg);
        }
    }
    plat::SetModalResponder({});
    std::printf("online terminals: %zu, departments: 1000, runs: %d\n", COrvantisMngPlateformControl::kMaxOnline, runs);
    std::printf("baseline: opening the department editor (one field) the same way\n");
    std::printf("%-28s min %7.2f median %7.2f ms | baseline min %7.2f median %7.2f ms | ratio %.2f | goal 300 ms\n",
                "open the person editor", editor.Min(), editor.Median(), baseline.Min(), baseline.Median(),
                editor.Median() / baseline.Median());
    bench::Verdict("person editor: opened with the online terminals and 1000 departments",
                   bench::Text("%.2f ms (median), %.1fx the department editor", editor.Median(),
                               editor.Median() / baseline.Median()),
                   "< 300 ms", editor.Median() < 300);
    control.SetClosing(true);
    control.Close();
    return 0;
}
