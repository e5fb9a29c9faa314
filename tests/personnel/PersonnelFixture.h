#pragma once
// Personnel against the real pieces: a platform database and an attendance database in a temporary
// program folder, the attendance mirror and the personnel seam the program installs (app/), a main
// controller listening as the centre and simulated terminals that connect to it over loopback, each
// on the test process's own loopback block.
#include <gtest/gtest.h>

#include <QCoreApplication>

#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/PersonnelLinks.h"
#include "attendance/db/AttDepartmentMng.h"
#include "attendance/db/VXAttendanceDB.h"
#include "common/TempDir.h"
#include "device/OrvantisMngPlateformControl.h"
#include "personnel/core/AttendanceMirror.h"
#include "personnel/GroupInfoMngControl.h"
#include "platform/orvantis/OrvantisApi.h"
#include "platform/text/Text.h"
#include "platform/win/ProgramFolder.h"
#include "platform/win/Workers.h"
#include "store/Db.h"
#include "store/Redundance.h"
#include "tools/terminal-sim/Simulator.h"
#include "ui/UiTestEnv.h"

#include "common/QtApp.h"
#include "common/SimTerminals.h"
#include "common/TestNet.h"

// Runs the event loop until pred holds (see common/Wait.h for the bound).
inline bool WaitUntil(const std::function<bool()>& pred, int ms = testwait::kBoundMs) { return PumpUntil(pred, ms); }

class PersonnelFixture : public ::testing::Test {
protected:
    // terminals: simulated terminals started (ids 1001, 1002, ...); 0 starts no link at all. tune
    // changes the simulator's settings.
    void Start(int terminals, const std::function<void(sim::Config&)>& tune = {})
    {
        plat::SetProgramFolder(dir.Path());
        plat::ResetStopForTests();
        control = std::make_unique<COrvantisMngPlateformControl>();
        app::InstallPersonnelServices(*control);
        ASSERT_EQ(control->Init(), 1);
        UseEnglishTexts();  // the build's language files; the data stays in the test's folder
        plat::SetProgramFolder(dir.Path());
        ASSERT_EQ(CVXAttendanceDB::GetInstance()->Open((dir.Path() + "/Data/data/vxattendance.db").c_str()), 0);
        CAttDepartmentMng::GetInstance()->Load();
        app::InstallAttendanceMirror();
        if (terminals == 0) return;

        const std::string centre = testnet::Get().Ip(1);
        const int port = testnet::Get().Port(centre);
        ASSERT_EQ(ORVANTIS_ext_SetOptions(LinkOptions().c_str()), 1);
        _stCenterLink address{};
        std::strcpy(address.szIPAddr, centre.c_str());
        address.dwPort = port;
        ASSERT_EQ(Db()->SaveCenterLink(address), 1);
        control->StartSdk();
        sim::Config config = LoopbackTerminals(terminals, testnet::Get().Ip(10), centre, port);
        if (tune) tune(config);
        simulator = std::make_unique<sim::Simulator>(config, [this](const std::string& line) {
            if (simLog) simLog(line);
        });
        ASSERT_TRUE(simulator->Start());
        ASSERT_TRUE(WaitUntil([&] { return Online().size() == size_t(terminals); })) << Online().size();
    }
    void TearDown() override
    {
        if (control) {
            control->SetClosing(true);
            control->Close();
        }
        plat::WaitWorkers(testwait::kBoundMs);
        QCoreApplication::processEvents();
        simulator.reset();
        control.reset();
        personnel::InstallAttendanceMirror(nullptr);
        CVXAttendanceDB::GetInstance()->Close();
        plat::SetProgramFolder("");
    }

    static CDataBaseOperation* Db() { return CDataBaseOperation::GetInstance(); }
    std::string Cmd(const std::string& line) { return simulator->Command(line); }
    // Told of each line of the simulator's log, on its threads; set before Start.
    std::function<void(const std::string& line)> simLog;
    std::vector<_stDeviceInfo> Online()
    {
        std::vector<_stDeviceInfo> out;
        control->GetOnlineDeviceList(out);
        return out;
    }
    // The online terminals by their ids, in that order.
    std::vector<_stDeviceInfo> Terminals(const std::vector<int>& ids)
    {
        std::vector<_stDeviceInfo> out;
        for (int id : ids)
            for (const _stDeviceInfo& d : Online())
                if (d.dwDeviceID == id) out.push_back(d);
        return out;
    }
    unsigned AddDepartment(const std::string& utf8Name)
    {
        CGroupInfoMngControl* groups = TSingleton<CGroupInfoMngControl>::GetInstance();
        EXPECT_EQ(groups->AddGroup(ToAnsi(utf8Name).c_str()), 1);
        groups->ReloadGroupList();
        _stGroupItem g{};
        EXPECT_EQ(Db()->QueryGroupItemByName(utf8Name.c_str(), g), 1);
        return g.dwID;
    }
    // The first value of a statement of the test's own on a table's file.
    std::string Value(CDataBaseOperation::Table table, const std::string& sql)
    {
        store::Db raw;
        EXPECT_EQ(raw.Open(CDataBaseOperation::DataFolder() + "/" + CDataBaseOperation::FileName(table)), 0);
        store::Stmt s = raw.PrepareOnce(sql);
        return s.Next() ? s.Text(0) : std::string();
    }
    // The log lines of a type so far, oldest first: "device|error|text" (text in UTF-8).
    std::vector<std::string> LogLines(int type = LOG_LIST_ADD_EDIT)
    {
        store::Db raw;
        EXPECT_EQ(raw.Open(CDataBaseOperation::DataFolder() + "/" + CDataBaseOperation::FileName(CDataBaseOperation::TB_LOGITEM)), 0);
        store::Stmt s = raw.PrepareOnce("SELECT dwDeviceID || '|' || dwbError || '|' || szInfo FROM LogItemTable "
                                        "WHERE dwLogType = ?1 ORDER BY dwID");
        s.Bind(1, type);
        std::vector<std::string> out;
        while (s.Next()) out.push_back(s.Text(0));
        return out;
    }
    static bool AttendanceUser(unsigned customizeId, _stAttUser& user)
    {
        return CAttDepartmentMng::GetInstance()->FindUserByUserId(customizeId, user);
    }

    TempDir dir;
    std::unique_ptr<COrvantisMngPlateformControl> control;
    std::unique_ptr<sim::Simulator> simulator;
};
