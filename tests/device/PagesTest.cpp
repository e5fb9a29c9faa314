// The terminal pages against simulated terminals on this process's loopback block (TestNet), with the
// library's discovery probing that block only: a search lists answers as they arrive, 16 to a page;
// one-click setting pushes a centre block and shows each terminal's result; the platform's own centre
// moves and the terminals follow it; the logon road opens the configuration window only after a good
// logon; the entrance and exit page stores access types. Every page and pop-up is photographed.
#include <QElapsedTimer>
#include <QTest>

#include "common/SimTerminals.h"
#include "common/TestNet.h"
#include "device/DeviceInfoMngControl.h"
#include "device/pages/AccessInfoMngDlg.h"
#include "device/pages/CenterLinkSettingDlg.h"
#include "device/pages/ConfigPages.h"
#include "device/pages/DeviceConfigMngDlg.h"
#include "device/pages/DeviceCenterLinkDlg.h"
#include "device/pages/DeviceInfoMngDlg.h"
#include "device/pages/DeviceLogonDlg.h"
#include "device/pages/SetupLocalConfigDlg.h"
#include "platform/orvantis/OrvantisApi.h"
#include "platform/win/Workers.h"
#include "tests/device/PagesFixture.h"
#include "tools/terminal-sim/Simulator.h"
#include "ui/ShowInfo.h"
#include "ui/widgets/ColorEdit.h"
#include "ui/widgets/ComboBoxEx.h"
#include "ui/widgets/MyButton.h"
#include "ui/widgets/PngButton.h"

namespace {

CDeviceInfoMngControl* Found() { return CDeviceInfoMngControl::GetInstance(); }

// The texts of one cell in the 16 rows of a page.
template <class Page>
std::vector<std::string> Column(Page* page, int cell)
{
    std::vector<std::string> out;
    for (CShowInfo* row : page->m_rows) out.push_back(row->CellText(cell).toStdString());
    return out;
}

class Terminals : public PagesFixture {
protected:
    // Discovery probes this process's own block only, from the first test to the last: never the
    // broadcast default, never a port another copy of the suite could be answering on.
    void SetUp() override
    {
        PagesFixture::SetUp();
        ASSERT_EQ(ORVANTIS_ext_SetOptions(DiscoveryOptions().c_str()), 1);
    }
    void TearDown() override
    {
        Found()->SetSearchWindowMs(CDeviceInfoMngControl::kSearchWindowMs);
        PagesFixture::TearDown();
        simulator.reset();
        ORVANTIS_ext_SetOptions(DiscoveryOptions().c_str());
    }
    std::string DiscoveryOptions() const
    {
        return "discovery_targets=" + centre + ";discovery_port=" + std::to_string(discoveryPort);
    }
    // count simulated terminals on .10 upward that answer discovery on this block; with listen, the
    // platform is their centre and they are online.
    void Start(int count, bool listen, int answersPerProbe = 1)
    {
        ASSERT_EQ(ORVANTIS_ext_SetOptions(LinkOptions(DiscoveryOptions()).c_str()),
                  1);
        if (listen) {
            _stCenterLink address{};
            std::strcpy(address.szIPAddr, centre.c_str());
            address.dwPort = port;
            ASSERT_EQ(Db()->SaveCenterLink(address), 1);
            control->SetRestartDelayMs(100);
            control->StartSdk();
        }
        sim::Config c = LoopbackTerminals(count, net.Ip(10), centre, port);
        c.centreEnabled = listen;
        c.discoveryPort = discoveryPort;
        c.discoveryBind = centre;
        c.discoveryRepeat = answersPerProbe;
        c.refusedWaitMs = 300;  // beyond ten online, the others keep trying
        simulator = std::make_unique<sim::Simulator>(c, [](const std::string&) {});
        ASSERT_TRUE(simulator->Start());
        if (listen) {
            ASSERT_TRUE(PumpUntil([&] { return int(OnlineList().size()) == std::min(count, 10); }));
        }
    }
    // Search on the LAN page and wait for its end.
    CDeviceInfoMngDlg* Search()
    {
        CDeviceInfoMngDlg* page = Shown<CDeviceInfoMngDlg>();
        page->Button(CDeviceInfoMngDlg::IDC_SEARCH)->click();
        EXPECT_TRUE(PumpUntil([] { return !Found()->Searching(); }));
        Settle();
        return page;
    }
    std::string Cmd(const std::string& line) { return simulator->Command(line); }
    // Terminal k shuts down (the terminal's own command): it answers nothing any more.
    void ShutDown(int k)
    {
        void* handle = nullptr;
        ASSERT_EQ(LogonTerminal(net.Ip(9 + k).c_str(), "kelvo", "kelvo", &handle), 1);
        EXPECT_EQ(ORVANTIS_SetServerConfig(handle, SCC_SHUTDOWN, nullptr, 0), 1);
        LogoffTerminal(handle);
    }
    static void Tick(CMyDialog* page, int box) { emit page->m_checkBoxes[box]->Command(9021 + box, 0); }
    // Select-all on page 1, page 2 and back: the box shows ticked again, and its next click unticks
    // the page's rows.
    template <class Page, class Control>
    void ExpectSelectAllKeptAcrossPages(Page* page, Control* control)
    {
        const int before = control->GetSelectedCount();
        Tick(page, 0);
        EXPECT_EQ(control->GetSelectedCount(), before + 16);
        page->m_pageButtons[1]->click();
        Settle();
        page->m_pageButtons[0]->click();
        Settle();
        EXPECT_EQ(page->m_checkStates[0], 1) << "every row of the page is ticked";
        Tick(page, 0);
        EXPECT_EQ(page->m_checkStates[0], 0);
        EXPECT_EQ(control->GetSelectedCount(), before);
    }
    // Answers the centre-link settings dialog with a centre at the platform's address and this port.
    void AnswerCentreSettings(int centrePort, const char* shot = nullptr)
    {
        onDialog = [this, centrePort, shot](QWidget* w) {
            auto* d = dynamic_cast<CCenterLinkSettingDlg*>(w);
            if (!d) return int(plat::IDCANCEL);
            for (int id : {CCenterLinkSettingDlg::IDC_ENABLE, CCenterLinkSettingDlg::IDC_UPLOAD_SNAP,
                           CCenterLinkSettingDlg::IDC_UPLOAD_RECORD})
                emit d->CheckBox(id)->Command(id, 0);
            Type(d->Edit(CCenterLinkSettingDlg::IDC_IP), QString::fromStdString(centre));
            Type(d->Edit(CCenterLinkSettingDlg::IDC_PORT), QString::number(centrePort));
            Type(d->Edit(CCenterLinkSettingDlg::IDC_ACCOUNT), "kelvo");
            Type(d->Edit(CCenterLinkSettingDlg::IDC_PASSWORD), "kelvo");
            if (shot) {
                EXPECT_TRUE(SaveShot(d, shot));
            }
            d->OnCommand(CCenterLinkSettingDlg::IDC_OK, plat::BN_CLICKED);
            return int(plat::IDCANCEL);
        };
    }

    const testnet::TestNet& net = testnet::Get();
    const std::string centre = net.Ip(1);
    const int port = net.Port(centre);
    const int discoveryPort = net.UdpPort(centre);  // the simulated terminals' discovery responder
    std::unique_ptr<sim::Simulator> simulator;
};

}  // namespace

TEST_F(Terminals, SearchListsAnswersAsTheyArriveSixteenToAPage)
{
    Start(17, false, 2);  // every terminal answers each probe twice: listed once
    Found()->SetSearchWindowMs(3000);
    CDeviceInfoMngDlg* page = Shown<CDeviceInfoMngDlg>();
    page->Button(CDeviceInfoMngDlg::IDC_SEARCH)->click();
    // Pressing Search empties the page at once.
    EXPECT_EQ(Column(page, 1045), std::vector<std::string>(16));
    EXPECT_TRUE(page->m_checkBoxes[0]->isHidden());
    EXPECT_TRUE(page->m_pageButtons[0]->isHidden());

    // Page 1 fills while the search still collects answers.
    ASSERT_TRUE(PumpUntil([&] { return Column(page, 1044)[15] == "16" && page->m_pager.pageCount == 2; }));
    EXPECT_TRUE(Found()->Searching());
    ASSERT_TRUE(PumpUntil([] { return !Found()->Searching(); }));
    Settle();
    EXPECT_EQ(Found()->GetItemCount(), 17);
    EXPECT_EQ(Column(page, 1045)[0].rfind("Terminal-", 0), 0u);
    EXPECT_EQ(Column(page, 1046)[0].rfind(net.Prefix() + ".", 0), 0u);
    EXPECT_EQ(Column(page, 1047)[0].size(), 17u);  // "XX-XX-XX-XX-XX-XX"
    EXPECT_EQ(Column(page, 1048)[0], "");
    EXPECT_FALSE(page->m_pageButtons[1]->isHidden());
    for (int k = 0; k <= 16; ++k) EXPECT_FALSE(page->m_checkBoxes[k]->isHidden()) << k;
    ExpectSelectAllKeptAcrossPages(page, Found());

    // The selection is kept by MAC across pages; select-all takes the rows of its page only.
    Tick(page, 1);
    Tick(page, 3);
    page->m_pageButtons[1]->click();
    Settle();
    EXPECT_EQ(Column(page, 1044)[0], "17");
    EXPECT_EQ(Column(page, 1044)[1], "");
    EXPECT_TRUE(page->m_checkBoxes[2]->isHidden());
    Tick(page, 0);
    EXPECT_EQ(Found()->GetSelectedCount(), 3);
    page->m_pageButtons[0]->click();
    Settle();
    EXPECT_EQ(page->m_checkStates[1], 1);
    EXPECT_EQ(page->m_checkStates[2], 0);
    EXPECT_EQ(page->m_checkStates[3], 1);
    EXPECT_EQ(page->m_checkStates[0], 0);
    // A row's box never changes the select-all box.
    Tick(page, 0);
    Tick(page, 5);
    EXPECT_EQ(page->m_checkStates[0], 1);
    EXPECT_EQ(Found()->GetSelectedCount(), 16);

    // A terminal that goes away leaves the next search.
    ShutDown(17);
    Search();
    EXPECT_EQ(Found()->GetItemCount(), 16);
    EXPECT_EQ(Found()->GetSelectedCount(), 0);
    EXPECT_EQ(page->m_pager.pageCount, 1);
    EXPECT_TRUE(page->m_pageButtons[0]->isHidden());
}

TEST_F(Terminals, DiscoveryAnswersAreCheckedAndCut)
{
    const unsigned char mac[6] = {0x00, 0x1A, 0x2B, 0xC3, 0xD4, 0xE5};
    Found()->ClearSelection();
    Found()->StartSearch(16);  // no terminal answers here: an empty list to add to
    Found()->WaitIdle();
    struct Case { const char* name; const char* ip; const unsigned char* mac; int valid; bool kept; } cases[] = {
        {"Gate", "127.0.9.10", mac, 1, true},
        {"Gate", "127.0.9.10", mac, 0, false},
        {"", "127.0.9.10", mac, 1, false},
        {nullptr, "127.0.9.10", mac, 1, false},
        {"Gate", "", mac, 1, false},
        {"Gate", nullptr, mac, 1, false},
        {"Gate", "127.0.9.10", nullptr, 1, false},
    };
    for (const Case& c : cases) Found()->AddFoundDevice(c.name, c.ip, c.mac, c.valid);
    const std::string longName(70, 'n'), longIp(40, '9');
    Found()->AddFoundDevice(longName.c_str(), longIp.c_str(), mac, 1);
    const std::vector<_stDiscoveryItem> items = Found()->Items();
    ASSERT_EQ(items.size(), 2u);
    EXPECT_STREQ(items[0].szMac, "00-1A-2B-C3-D4-E5");
    EXPECT_EQ(items[0].nIndex, 0);
    EXPECT_EQ(items[1].nIndex, 1);
    EXPECT_EQ(std::string(items[1].szName), std::string(63, 'n'));
    EXPECT_EQ(std::string(items[1].szIPAddr), std::string(31, '9'));
}

TEST_F(Terminals, APushThatCannotStartSaysSoAndKeepsTheTicks)
{
    Start(2, false);
    CDeviceInfoMngDlg* lan = Search();
    ASSERT_EQ(Found()->GetItemCount(), 2);
    Tick(lan, 1);
    Tick(lan, 2);
    AnswerCentreSettings(port);
    plat::RefuseWorkerForTests(CDeviceInfoMngControl::kCentrePushWorker);
    lan->Button(CDeviceInfoMngDlg::IDC_ONE_CLICK_SETTING)->click();
    plat::RefuseWorkerForTests("");
    Settle();
    EXPECT_EQ(TakeMessages(), std::vector<std::string>{"The centre settings could not be sent"});
    EXPECT_EQ(lan->m_checkStates[1], 1);
    EXPECT_EQ(lan->m_checkStates[2], 1);
    EXPECT_EQ(Found()->GetSelectedCount(), 2);
    EXPECT_EQ(Column(lan, 1048)[0], "");

    // Started, the push ends without a box: its results are in the rows.
    lan->Button(CDeviceInfoMngDlg::IDC_ONE_CLICK_SETTING)->click();
    EXPECT_EQ(lan->m_checkStates[1], 0);
    ASSERT_TRUE(PumpUntil([&] { return Column(lan, 1048)[1] != ""; }));
    Settle();
    EXPECT_EQ(Column(lan, 1048)[0], "Success");
    EXPECT_EQ(TakeMessages(), std::vector<std::string>{});
}

TEST_F(Terminals, OneClickSettingPushesTheCentreAndTheTerminalsFollowTheNewCentre)
{
    Start(3, true);
    CDeviceInfoMngDlg* lan = Search();
    ASSERT_EQ(Found()->GetItemCount(), 3);

    lan->Button(CDeviceInfoMngDlg::IDC_ONE_CLICK_SETTING)->click();
    EXPECT_EQ(TakeMessages(), std::vector<std::string>{"Please tick a device first"});

    // Cancel leaves the marks; OK pushes and the boxes show unchecked at once.
    for (int k = 1; k <= 3; ++k) Tick(lan, k);
    onDialog = [](QWidget*) { return int(plat::IDCANCEL); };
    lan->Button(CDeviceInfoMngDlg::IDC_ONE_CLICK_SETTING)->click();
    EXPECT_EQ(lan->m_checkStates[2], 1);
    ShutDown(3);  // gone between the search and the push
    const int newPort = net.Port(centre);
    AnswerCentreSettings(newPort);
    lan->Button(CDeviceInfoMngDlg::IDC_ONE_CLICK_SETTING)->click();
    EXPECT_EQ(lan->m_checkStates[1], 0);
    EXPECT_TRUE(lan->m_checkBoxes[1]->isVisible());
    ASSERT_TRUE(PumpUntil([&] { return Column(lan, 1048)[2] != ""; }));
    Settle();
    EXPECT_EQ(Column(lan, 1048), (std::vector<std::string>{"Success", "Success", "Failed", "", "", "", "", "", "", "",
                                                             "", "", "", "", "", ""}));
    EXPECT_EQ(Found()->GetSelectedCount(), 0);

    // The pushed terminals leave for a centre that does not listen yet.
    ASSERT_TRUE(PumpUntil([&] { return OnlineList().empty(); }));

    // The platform's own centre moves there: stored, logged, the link restarted, the terminals back.
    CDeviceCenterLinkDlg* link = Shown<CDeviceCenterLinkDlg>();
    onDialog = [&](QWidget* w) {
        auto* d = dynamic_cast<CSetupLocalConfigDlg*>(w);
        if (!d) return int(plat::IDCANCEL);
        EXPECT_TRUE(d->ManualInput());  // a loopback centre is none of this machine's addresses
        EXPECT_EQ(d->Edit(CSetupLocalConfigDlg::IDC_MANUAL_IP)->text().toStdString(), centre);
        EXPECT_EQ(d->Edit(CSetupLocalConfigDlg::IDC_PORT)->text(), QString::number(port));
        d->Edit(CSetupLocalConfigDlg::IDC_PORT)->clear();
        Type(d->Edit(CSetupLocalConfigDlg::IDC_PORT), QString::number(newPort));
        d->OnCommand(CSetupLocalConfigDlg::IDC_OK, plat::BN_CLICKED);
        return int(plat::IDCANCEL);
    };
    link->Button(CDeviceCenterLinkDlg::IDC_CENTRE_SETTINGS)->click();
    ASSERT_TRUE(PumpUntil([&] { return link->IsTipShown(TIP_SUCCESS); }));
    EXPECT_EQ(Value(CDataBaseOperation::TB_CENTERLINK, "SELECT dwPort FROM CenterLinkTable"), std::to_string(newPort));
    EXPECT_EQ(Value(CDataBaseOperation::TB_LOGITEM, "SELECT group_concat(dwLogType) FROM LogItemTable"), "4");
    ASSERT_TRUE(PumpUntil([&] { return Column(link, 1044)[1] == "2"; }));
    EXPECT_EQ(ORVANTIS_ext_GetListenPort(), newPort);
    EXPECT_EQ(Column(link, 1049)[0], "Online");
    EXPECT_EQ(Column(link, 1044)[2], "");

    // Cancelling the dialog changes nothing.
    onDialog = [](QWidget*) { return int(plat::IDCANCEL); };
    link->Button(CDeviceCenterLinkDlg::IDC_CENTRE_SETTINGS)->click();
    Settle();
    EXPECT_EQ(Value(CDataBaseOperation::TB_LOGITEM, "SELECT COUNT(*) FROM LogItemTable"), "1");

    // A terminal that goes offline leaves the list at once.
    ASSERT_EQ(Cmd("offline 1"), "offline");
    EXPECT_TRUE(PumpUntil([&] { return Column(link, 1045)[0] == "Terminal-02" && Column(link, 1044)[1] == ""; }))
        << Column(link, 1045)[0];
}

TEST_F(Terminals, TheLogonRoadOpensTheWindowOnlyAfterAGoodLogon)
{
    Start(2, true);
    std::vector<void*> opened;  // the logon handles the configuration window ran on
    std::vector<std::string> macs;  // the MAC its network page showed
    struct Logon { std::string presetSeen, account, password; bool fieldEnabled = true; } logon;
    onDialog = [&](QWidget* w) {
        if (auto* window = dynamic_cast<CDeviceConfigMngDlg*>(w)) {
            // The window works on a live logon.
            std::vector<char> block(384);
            int size = int(block.size());
            EXPECT_EQ(ORVANTIS_GetServerConfig(window->Session().Handle(), SCC_GET_NET_PARAM, block.data(), &size), 1);
            opened.push_back(window->Session().Handle());
            macs.push_back(window->Page(devcfg::kPageNet)->Edit(9068)->text().toStdString());
            return int(plat::IDCANCEL);
        }
        auto* d = dynamic_cast<CDeviceLogonDlg*>(w);
        if (!d) return int(plat::IDCANCEL);
        logon.presetSeen = d->Text(CDeviceLogonDlg::IDC_IP);
        logon.fieldEnabled = d->Edit(CDeviceLogonDlg::IDC_IP)->isEnabled();
        if (logon.presetSeen.empty()) Type(d->Edit(CDeviceLogonDlg::IDC_IP), QString::fromStdString(net.Ip(200)));
        Type(d->Edit(CDeviceLogonDlg::IDC_ACCOUNT), QString::fromStdString(logon.account));
        Type(d->Edit(CDeviceLogonDlg::IDC_PASSWORD), QString::fromStdString(logon.password));
        d->OnCommand(CDeviceLogonDlg::IDC_OK, plat::BN_CLICKED);
        return int(plat::IDCANCEL);
    };

    // A double-click on a found terminal: its address preset and fixed.
    CDeviceInfoMngDlg* lan = Search();
    logon = {"", "kelvo", "kelvo"};
    lan->OnMessage(WM_LBUTTONDBLCLK, 1, 0);
    Settle();
    EXPECT_EQ(logon.presetSeen, net.Ip(11));
    EXPECT_FALSE(logon.fieldEnabled);
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(macs[0], "02-4F-56-00-00-02") << "as discovery showed it";
    EXPECT_EQ(macs[0], Column(lan, 1047)[1]);
    EXPECT_TRUE(TakeMessages().empty());
    // Logged off once the window closed.
    std::vector<char> block(384);
    int size = int(block.size());
    EXPECT_EQ(ORVANTIS_GetServerConfig(opened[0], SCC_GET_NET_PARAM, block.data(), &size), ORV_BREAK_LINK);

    // A wrong password: the message, no window.
    logon = {"", "kelvo", "wrong"};
    lan->OnMessage(WM_LBUTTONDBLCLK, 0, 0);
    Settle();
    EXPECT_EQ(TakeMessages(), std::vector<std::string>{"Device user name or password error"});
    EXPECT_EQ(opened.size(), 1u);

    // IP add: an empty, editable address; nothing answers there.
    logon = {"", "kelvo", "kelvo"};
    lan->Button(CDeviceInfoMngDlg::IDC_IP_ADD)->click();
    Settle();
    EXPECT_TRUE(logon.fieldEnabled);
    EXPECT_EQ(TakeMessages(), std::vector<std::string>{"The device cannot be reached"});
    EXPECT_EQ(opened.size(), 1u);

    // Beyond the last entry nothing opens.
    logon = {"untouched", "", ""};
    lan->OnMessage(WM_LBUTTONDBLCLK, 5, 0);
    Settle();
    EXPECT_EQ(logon.presetSeen, "untouched");

    // The centre-link page's road: a connected terminal.
    CDeviceCenterLinkDlg* link = Shown<CDeviceCenterLinkDlg>();
    link->SearchAgain();
    ASSERT_TRUE(PumpUntil([&] { return Column(link, 1044)[1] == "2"; }));
    logon = {"", "kelvo", "kelvo"};
    link->OnMessage(WM_LBUTTONDBLCLK, 0, 0);
    Settle();
    EXPECT_EQ(logon.presetSeen, Column(link, 1046)[0]);
    EXPECT_FALSE(logon.fieldEnabled);
    ASSERT_EQ(opened.size(), 2u);
    EXPECT_EQ(macs[1], Column(lan, 1047)[logon.presetSeen == net.Ip(10) ? 0 : 1]);
}

TEST_F(Terminals, ASearchPressedDuringAPushWaitsForItAndStartsAfresh)
{
    Start(2, false);
    CDeviceInfoMngDlg* lan = Search();
    Tick(lan, 0);
    ASSERT_EQ(Cmd("delay 2 set29 800"), "delay set29");
    AnswerCentreSettings(net.Port(centre));
    lan->Button(CDeviceInfoMngDlg::IDC_ONE_CLICK_SETTING)->click();
    lan->Button(CDeviceInfoMngDlg::IDC_SEARCH)->click();
    EXPECT_EQ(Column(lan, 1045), std::vector<std::string>(16));
    bool resultShown = false;
    ASSERT_TRUE(PumpUntil([&] {
        resultShown = resultShown || Column(lan, 1048)[0] != "" || Column(lan, 1048)[1] != "";
        return Found()->CurrentSearch() != 0 && !Found()->Searching() && Column(lan, 1044)[1] == "2" &&
               plat::LiveWorkers() == 0;
    }));
    Settle();
    EXPECT_FALSE(resultShown);  // the push's results belonged to the list the new search replaced
    for (const _stDiscoveryItem& d : Found()->Items()) EXPECT_EQ(d.nPushResult, 0);
    EXPECT_NE(Cmd("dump 2 last-set").find("set29"), std::string::npos);  // the push did run, before the search
}

TEST_F(Terminals, EntranceAndExitTypesAreStoredAndShown)
{
    // Seventeen known terminals (the first one online), some marked already.
    for (int id = 1; id <= 17; ++id) {
        _stDeviceInfo d{};
        d.dwDeviceID = id;
        std::snprintf(d.szDeviceName, sizeof d.szDeviceName, "Gate %02d", id);
        std::snprintf(d.szIPAddr, sizeof d.szIPAddr, "127.0.80.%d", 10 + id);
        d.nAccessType = id == 2 ? 2 : 0;
        ASSERT_EQ(Db()->SaveDeviceInfo(d), 1);
    }
    control->ReloadDevices();
    ASSERT_EQ(Online(1, "Gate 01", 1), 0);
    CAccessInfoMngControl::GetInstance()->ResetDevices();
    CAccessInfoMngDlg* page = Shown<CAccessInfoMngDlg>();
    page->SearchAgain();
    Settle();
    // As first shown: the update mode's prompt on its face.
    EXPECT_EQ(page->UpdateMode()->FaceText(), "Choose a type");
    EXPECT_TRUE(SaveShot(page, "device-access-first"));
    EXPECT_EQ(page->m_pager.pageCount, 2);
    EXPECT_EQ(Column(page, 1047)[1], "Exit");
    page->m_pageButtons[1]->click();
    Settle();
    EXPECT_EQ(Column(page, 1045)[0], "Gate 17");
    EXPECT_EQ(Column(page, 1044)[1], "");
    EXPECT_FALSE(page->m_checkBoxes[1]->isHidden());
    EXPECT_TRUE(page->m_checkBoxes[2]->isHidden());
    page->m_pageButtons[0]->click();
    Settle();
    ExpectSelectAllKeptAcrossPages(page, CAccessInfoMngControl::GetInstance());

    page->Button(CAccessInfoMngDlg::IDC_SAVE)->click();
    EXPECT_EQ(TakeMessages(), std::vector<std::string>{"Please tick a device first"});

    // No mode chosen: the ticked terminals lose their mark.
    Tick(page, 2);
    page->Button(CAccessInfoMngDlg::IDC_SAVE)->click();
    Settle();
    EXPECT_TRUE(page->IsTipShown(TIP_SUCCESS));
    EXPECT_EQ(Column(page, 1047)[1], "");
    EXPECT_EQ(Value(CDataBaseOperation::TB_DEVICEINFO, "SELECT nAccessType FROM DeviceInfoTable WHERE dwDeviceID = 2"), "0");

    // Entrance for rows 1 and 3: stored, logged, shown, and the online terminal carries it.
    CComboboxEx* mode = page->UpdateMode();
    mode->ShowDropDown();
    CMyListBox* list = mode->DropDown()->List();
    const QPoint at = list->visualItemRect(list->item(1)).center();
    QMouseEvent move(QEvent::MouseMove, at, list->viewport()->mapToGlobal(at), Qt::NoButton, Qt::NoButton, {});
    QCoreApplication::sendEvent(list->viewport(), &move);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at);
    ASSERT_EQ(mode->FaceText(), "Set as entrance");
    Tick(page, 1);
    Tick(page, 3);
    services.Clear();
    page->Button(CAccessInfoMngDlg::IDC_SAVE)->click();
    Settle();
    EXPECT_TRUE(page->IsTipShown(TIP_SUCCESS));
    EXPECT_EQ(Value(CDataBaseOperation::TB_DEVICEINFO,
                    "SELECT group_concat(dwDeviceID) FROM DeviceInfoTable WHERE nAccessType = 1"),
              "1,3");
    EXPECT_EQ(Value(CDataBaseOperation::TB_LOGITEM, "SELECT group_concat(dwLogType) FROM LogItemTable"), "3,3");
    EXPECT_EQ(Column(page, 1047)[0], "Entrance");
    EXPECT_EQ(Column(page, 1047)[2], "Entrance");
    EXPECT_EQ(page->m_checkStates[1], 0);
    EXPECT_EQ(CAccessInfoMngControl::GetInstance()->GetSelectedCount(), 0);
    ASSERT_EQ(OnlineList().size(), 1u);
    EXPECT_EQ(OnlineList()[0].nAccessType, 1);
    EXPECT_EQ(services.Count("homeReload"), 1);

    // A terminal seen for the first time is listed at once.
    ASSERT_EQ(Online(18, "New gate", 18), 0);
    ASSERT_TRUE(PumpUntil([&] { return CAccessInfoMngControl::GetInstance()->GetItemCount() == 18; }));
    Settle();
    page->m_pageButtons[1]->click();
    Settle();
    EXPECT_EQ(Column(page, 1045)[1], "New gate");
}

TEST_F(Terminals, Screenshots)
{
    Start(17, true);
    const char* names[] = {"Entrance-A", "Entrance-B", "Lobby-Gate-1", "Lobby-Gate-2", "Car-Park-Gate", "Warehouse-Door",
                           "RD-Lab-Door", "Canteen-Gate", "Staff-Exit", "Visitor-Gate", "Server-Room", "Loading-Bay",
                           "North-Door", "South-Door", "Gym-Door", "Roof-Access", "Dock-Gate"};
    for (int k = 1; k <= 17; ++k) ASSERT_EQ(Cmd("rename " + std::to_string(k) + " " + names[k - 1]), "renamed");
    ASSERT_TRUE(PumpUntil([&] {
        const auto online = OnlineList();
        return online.size() == 10 && std::all_of(online.begin(), online.end(), [](const _stDeviceInfo& d) {
                   return std::string(d.szDeviceName).rfind("Terminal-", 0) != 0;
               });
    }));

    // LAN terminals: searched, three pushed (one of them gone meanwhile), two more ticked.
    CDeviceInfoMngDlg* lan = Search();
    for (int k = 1; k <= 3; ++k) Tick(lan, k);
    ShutDown(3);
    AnswerCentreSettings(port, "device-centre-link-settings");
    lan->Button(CDeviceInfoMngDlg::IDC_ONE_CLICK_SETTING)->click();
    ASSERT_TRUE(PumpUntil([&] { return Column(lan, 1048)[2] != ""; }));
    Tick(lan, 5);
    Tick(lan, 6);
    EXPECT_TRUE(SaveShot(lan, "device-lan-terminals"));

    onDialog = [](QWidget* w) {
        if (auto* d = dynamic_cast<CDeviceLogonDlg*>(w)) {
            Type(d->Edit(CDeviceLogonDlg::IDC_ACCOUNT), "admin");
            Type(d->Edit(CDeviceLogonDlg::IDC_PASSWORD), "secret");
            EXPECT_TRUE(SaveShot(d, "device-logon"));
        }
        return int(plat::IDCANCEL);
    };
    lan->OnMessage(WM_LBUTTONDBLCLK, 0, 0);

    // Centre link: the terminals online now, and the platform's own address.
    CDeviceCenterLinkDlg* link = Shown<CDeviceCenterLinkDlg>();
    link->SearchAgain();
    ASSERT_TRUE(PumpUntil([&] { return Column(link, 1044)[8] == "9"; }));
    Settle();
    EXPECT_TRUE(SaveShot(link, "device-centre-link"));
    onDialog = [](QWidget* w) {
        if (auto* d = dynamic_cast<CSetupLocalConfigDlg*>(w)) {
            EXPECT_TRUE(SaveShot(d, "device-local-config"));
        }
        return int(plat::IDCANCEL);
    };
    link->Button(CDeviceCenterLinkDlg::IDC_CENTRE_SETTINGS)->click();

    // Entrance and exit: the known terminals with their types.
    std::vector<_stDeviceInfo> entrances, exits;
    for (const _stDeviceInfo& d : KnownList()) (d.dwDeviceID % 3 == 0 ? exits : entrances).push_back(d);
    entrances.resize(std::min<size_t>(entrances.size(), 4));
    ASSERT_EQ(Db()->UpdateDeviceAccessType(entrances, 1), 1);
    ASSERT_EQ(Db()->UpdateDeviceAccessType(exits, 2), 1);
    control->ReloadDevices();
    CAccessInfoMngControl::GetInstance()->ResetDevices();
    CAccessInfoMngDlg* access = Shown<CAccessInfoMngDlg>();
    access->SearchAgain();
    Settle();
    Tick(access, 2);
    EXPECT_TRUE(SaveShot(access, "device-access"));
}
