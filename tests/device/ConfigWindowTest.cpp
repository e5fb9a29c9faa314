// The terminal configuration window driven as an operator drives it, against a simulated terminal on
// this process's loopback block: reads on opening and on page switches, every page's controls saved
// into the bytes the terminal receives, the time boxes, the refusals and their messages, the upgrade,
// the opener's logon and logoff. Every page is drawn to build/shots/config-<page>.png.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <sstream>

#include "common/QtApp.h"
#include "common/TempDir.h"
#include "common/TestNet.h"
#include "device/pages/ConfigPages.h"
#include "device/pages/DeviceConfigMngDlg.h"
#include "device/pages/TimeBox.h"
#include "platform/orvantis/LittleEndian.h"
#include "platform/orvantis/OrvantisApi.h"
#include "platform/text/Text.h"
#include "store/DataBaseOperation.h"
#include "tools/terminal-sim/Simulator.h"
#include "ui/EditorFrame.h"
#include "ui/widgets/Calendar.h"
#include "ui/FileDialog.h"
#include "ui/MessageBoxes.h"
#include "ui/UiTestEnv.h"
#include "ui/widgets/ColorEdit.h"
#include "ui/widgets/ComboBoxEx.h"
#include "ui/widgets/MyButton.h"
#include "ui/widgets/PngButton.h"

using namespace devcfg;

namespace {

using Bytes = std::vector<uint8_t>;

Bytes FromHex(const std::string& hex)
{
    Bytes b;
    for (size_t i = 0; i + 1 < hex.size(); i += 2) b.push_back(uint8_t(std::stoi(hex.substr(i, 2), nullptr, 16)));
    return b;
}

class ConfigWindow : public ::testing::Test {
protected:
    void SetUp() override
    {
        TestApp();
        UseEnglishTexts();
        plat::SetProgramFolder(dir.Path());
        ASSERT_EQ(CDataBaseOperation::GetInstance()->OpenDataBase(), 1);
        const testnet::TestNet& net = testnet::Get();
        ip = net.Ip(100 + int(++serial % 100));
        sim::Config c;
        c.baseIp = ip;
        c.centreIp = centreIp = net.Ip(1);
        c.centrePort = net.Port(c.centreIp);  // nobody listens: the terminal stays away from a centre
        c.logonPort = port = net.Port(ip);
        c.discoveryPort = 0;
        c.livePort = 0;
        c.backoffMs = c.backoffMaxMs = 30000;
        c.rebootMs = 60000;
        simulator = std::make_unique<sim::Simulator>(c, [this](const std::string& line) {
            std::lock_guard<std::mutex> lock(logMu);
            log.push_back(line);
        });
        ASSERT_TRUE(simulator->Start());
        
        plat::SetModalResponder([this](QWidget* w) {
            if (auto* box = dynamic_cast<CMessageInfoBox*>(w)) messages.push_back(box->GetText());
            return plat::IDOK;
        });
    }
    void TearDown() override
    {
        window.reset();
        if (handle) ORVANTIS_LogoffServer(handle);
        plat::SetModalResponder({});
        ui::SetFileDialogResponder({});
        plat::SetTimerScale(1.0);
        simulator.reset();
        QCoreApplication::processEvents();
        CDataBaseOperation::GetInstance()->CloseDataBase();
        plat::SetProgramFolder("");
    }
    void Open()
    {
        ASSERT_EQ(ORVANTIS_LogonServer(ip.c_str(), port, "kelvo", "kelvo", &handle), 1);
        window = std::make_unique<CDeviceConfigMngDlg>(handle);
        window->m_strMac = "02-4F-56-00-00-01";  // what discovery finds for the terminal
        window->EnsureInitialised();
        window->show();
        window->activateWindow();
        ASSERT_TRUE(PumpUntil([&] { return Count("get16") == 1; }));
        Settle();
    }
    // Runs the window as its opener does (logon "kelvo"), driving it with `drive` while it is shown;
    // the message boxes' texts go to `messages`.
    void RunWindow(const std::function<void(CDeviceConfigMngDlg*)>& drive)
    {
        bool ran = false;
        plat::SetModalResponder([&](QWidget* w) {
            if (auto* box = dynamic_cast<CMessageInfoBox*>(w)) {
                messages.push_back(box->GetText());
                return int(plat::IDOK);
            }
            auto* win = dynamic_cast<CDeviceConfigMngDlg*>(w);
            if (!win) return int(plat::IDCANCEL);
            ran = true;
            EXPECT_TRUE(PumpUntil([&] { return Count("get16") == 1; }));
            drive(win);
            return int(plat::IDCANCEL);
        });
        QWidget parent;
        EXPECT_EQ(RunDeviceConfig(&parent, ip, "kelvo", "kelvo", {}, port), 1);
        EXPECT_TRUE(ran);
    }
    // Until a call over the session `handle` finds it ended.
    static bool UntilEnded(void* handle)
    {
        return PumpUntil([&] {
            std::vector<uint8_t> b(128);
            int n = 128;
            return ORVANTIS_GetServerConfig(handle, SCC_GET_VERIFY_PARAM, b.data(), &n) == ORV_BREAK_LINK;
        });
    }
    std::string Cmd(const std::string& line) { return simulator->Command(line); }
    // How many answered requests of a kind ("get16", "set17") the terminal logged.
    int Count(const std::string& what)
    {
        std::lock_guard<std::mutex> lock(logMu);
        const bool get = what.rfind("get", 0) == 0;
        const std::string cmd = " cmd=" + what.substr(3) + " ";
        int n = 0;
        for (const std::string& l : log)
            n += l.find(get ? "type=GET_CONFIG" : "type=SET_CONFIG") != std::string::npos && l.find(cmd) != std::string::npos;
        return n;
    }
    // Count(what) once it has reached n: the terminal writes its line just after its answer, which
    // the window may have taken already.
    int Counted(const std::string& what, int n)
    {
        PumpUntil([&] { return Count(what) >= n; });
        return Count(what);
    }
    // What the terminal holds (get) or last received (set) for a code.
    Bytes Dump(const std::string& tag)
    {
        std::istringstream in(Cmd(tag.rfind("get", 0) == 0 ? "dump 1 blocks" : "dump 1 last-set"));
        for (std::string line; std::getline(in, line);)
            if (line.rfind(tag + " ", 0) == 0) return FromHex(line.substr(tag.size() + 1));
        return {};
    }
    // The terminal's clock in seconds (local time); -1 when it cannot be read.
    std::time_t TerminalClock()
    {
        Bytes b(8);
        int n = 8;
        if (ORVANTIS_GetServerConfig(handle, SCC_GET_TIME, b.data(), &n) != 1) return -1;
        std::tm t{};
        t.tm_year = orv::le::Get16(b.data()) - 1900;
        t.tm_mon = b[2] - 1;
        t.tm_mday = b[3];
        t.tm_hour = b[5];
        t.tm_min = b[6];
        t.tm_sec = b[7];
        t.tm_isdst = -1;
        return std::mktime(&t);
    }
    // Until the window's session has answered everything asked and the window has shown it.
    void Settle()
    {
        ASSERT_TRUE(PumpUntilSettled([&] { return window->Session().WaitIdle(0); }));
    }
    CConfigPage* Page(int i) { return window->Page(i); }
    CMyButton* Button(int id) { return window->Ctrl<CMyButton>(id); }
    void ShowPage(int i)
    {
        QTest::mouseClick(Button(CDeviceConfigMngDlg::IDC_PAGE_FIRST + i), Qt::LeftButton);
        Settle();
    }
    // The operator opens a list and releases the button on a row.
    static void Pick(CComboboxEx* combo, int row)
    {
        combo->ShowDropDown();
        CMyListBox* list = combo->DropDown()->List();
        list->scrollToItem(list->item(row));
        const QPoint at = list->visualItemRect(list->item(row)).center();
        QMouseEvent move(QEvent::MouseMove, at, list->viewport()->mapToGlobal(at), Qt::NoButton, Qt::NoButton, {});
        QCoreApplication::sendEvent(list->viewport(), &move);
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at);
        combo->DropDown()->hide();
    }
    // Typed key by key; a text beyond ASCII is pasted (the test keyboard only has ASCII keys).
    static void Type(ColorEdit* edit, const QString& text)
    {
        edit->clear();
        bool ascii = true;
        for (QChar c : text) ascii = ascii && c.unicode() < 0x80;
        if (ascii) QTest::keyClicks(edit, text);
        else edit->insert(text);
    }
    static void Press(QWidget* w, QPoint at = QPoint(5, 5)) { QTest::mousePress(w, Qt::LeftButton, {}, at); }
    // Digits typed on the page: they go to whatever has the focus.
    void Keys(const char* digits)
    {
        for (const char* d = digits; *d; ++d) {
            QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : Page(window->CurrentPage());
            QTest::keyClick(target, *d);
        }
    }
    // Save and wait for the outcome's tip.
    void Save()
    {
        QTest::mouseClick(Button(CDeviceConfigMngDlg::IDC_SAVE), Qt::LeftButton);
        Settle();
    }
    void Shot(const char* name)
    {
        EXPECT_TRUE(PumpUntilIdle());
        SaveShot(window.get(), (std::string("config-") + name).c_str());
    }

    static inline int serial = 0;
    TempDir dir;
    std::string ip, centreIp;
    int port = 0;
    std::mutex logMu;
    std::vector<std::string> log;
    std::vector<std::string> messages;
    std::unique_ptr<sim::Simulator> simulator;
    void* handle = nullptr;
    std::unique_ptr<CDeviceConfigMngDlg> window;
};

TEST_F(ConfigWindow, ReadsOnOpeningAndOnEveryPageThatHasABlock)
{
    Open();
    EXPECT_EQ(window->CurrentPage(), 0);
    EXPECT_TRUE(Button(1013)->IsMarked());
    EXPECT_EQ(Page(0)->Combo(1075)->FaceText(), "80");  // the terminal's list threshold
    EXPECT_EQ(Page(0)->Combo(1078)->FaceText(), "Relay");
    EXPECT_FALSE(Page(0)->Edit(9061)->isEnabled());  // switching value: no card numbers
    ShowPage(0);                                      // the page shown: nothing read again
    EXPECT_EQ(Count("get16"), 1);
    for (int page : {kPagePassword, kPageUpgrade, kPageFactory}) ShowPage(page);
    EXPECT_EQ(Count("get20"), 0);
    struct Case {
        int page;
        const char* get;
    } cases[] = {{kPageSound, "get18"}, {kPageNet, "get22"}, {kPageCentre, "get28"}, {kPageNtp, "get24"},
                 {kPageMaintenance, "get8"}, {kPageSystem, "get5"}};
    for (const Case& c : cases) {
        ShowPage(c.page);
        EXPECT_EQ(Counted(c.get, 1), 1) << c.get;
        EXPECT_TRUE(Button(1013 + c.page)->IsMarked());
        EXPECT_FALSE(Button(1013)->IsMarked());
        EXPECT_TRUE(Page(c.page)->isVisible());
        EXPECT_FALSE(Page(0)->isVisible());
    }
    EXPECT_EQ(Counted("get26", 1), 1);
    EXPECT_EQ(Page(kPageNet)->Edit(9061)->text(), "Terminal-01");
    EXPECT_EQ(Page(kPageNtp)->Combo(1076)->FaceText(), "(GMT+08:00) Beijing,Urumqi,Singapore");
    EXPECT_EQ(Page(kPageSound)->Combo(1075)->FaceText(), "80");
}

TEST_F(ConfigWindow, EachPageSendsWhatItsControlsShow)
{
    plat::SetTimerScale(0.02);  // the 2.2 s hold after each save
    Open();
    struct Case {
        int page;
        const char* get;  // what the terminal held before, shown by the page
        const char* set;
        std::function<void(CConfigPage*)> edit;
        std::vector<std::pair<size_t, uint32_t>> changed;  // 32-bit words the edit changes
        std::vector<std::pair<size_t, uint8_t>> changedBytes;
        size_t size;
    } cases[] = {
        {kPageVerify, "get16", "set17",
         [](CConfigPage* p) {
             Pick(p->Combo(1075), 40);                      // 90
             Pick(p->Combo(1078), 2);                       // both outputs: card numbers open
             Press(p->Box(CPageVerifyParam::IDC_MODE_FIRST + 10));  // mode 27, mask on by itself
             Type(p->Edit(9061), "010");
         },
         {{0, 90}, {8, 27}, {28, 2}, {16, 10}}, {{56, 5}}, 128},
        {kPageSound, "get18", "set19",
         [](CConfigPage* p) {
             Pick(p->Combo(1075), 49);                                 // volume 50
             Press(p->Box(CPageSoundParam::IDC_SWITCH_FIRST + int(kVersionDisplay)));  // off: bit 1
             Press(p->Box(CPageSoundParam::IDC_SWITCH_FIRST + int(kICNumberHide)));    // on: byte 49
         },
         {{8, 50}, {28, 0xD}}, {{49, 1}}, 64},
        {kPageCentre, "get28", "set29",
         [this](CConfigPage* p) {
             Type(p->Edit(9061), QString::fromStdString(centreIp + "a"));  // the letter never stays
             Type(p->Edit(9062), "70000");       // capped at 65535
             Press(p->Box(301092));              // snapshots off
         },
         {{68, 65535}, {136, 0}}, {}, 256},
        {kPageMaintenance, "get8", "set9",
         [](CConfigPage* p) {
             Pick(p->Combo(CPageMaintenance::IDC_DAY), 8);  // Sunday: the hour list shows
             EXPECT_TRUE(p->Combo(CPageMaintenance::IDC_HOUR)->isVisible());
             Pick(p->Combo(CPageMaintenance::IDC_HOUR), 23);
         },
         {{0, 8}, {4, 23}}, {}, 40},
        {kPageSystem, "get5", "set6",
         [](CConfigPage* p) {
             Type(p->Edit(9061), "0.5");  // sent as 1.0
             Type(p->Edit(9065), "5");    // sent as 10
             Press(p->Box(301163));       // helmet check on
         },
         {{84, 10}, {104, 1}}, {}, 128},
    };
    for (const Case& c : cases) {
        ShowPage(c.page);
        Bytes expected = c.get ? Dump(c.get) : Bytes(c.size, 0);
        expected.resize(c.size);
        c.edit(Page(c.page));
        for (auto [offset, value] : c.changed) orv::le::Put32(expected.data() + offset, value);
        for (auto [offset, value] : c.changedBytes) expected[offset] = value;
        if (c.page == kPageSystem) orv::le::PutF64(expected.data() + 16, 1.0);
        Save();
        EXPECT_EQ(Dump(c.set), expected) << c.set;
        EXPECT_TRUE(window->IsTipShown(TIP_SUCCESS)) << c.set;
        ASSERT_TRUE(PumpUntil([&] { return Button(CDeviceConfigMngDlg::IDC_SAVE)->isEnabled(); }));
    }
    // The network page: the opener hears of a new name, with the block sent.
    std::string opened;
    window->m_openerCallback = [&](const _stNetParam& b) { opened = FieldText(b.szDeviceName, 64); };
    ShowPage(kPageNet);
    Type(Page(kPageNet)->Edit(9061), "Side gate");
    Save();
    EXPECT_EQ(opened, "Side gate");
    Bytes sent = Dump("set23");
    ASSERT_EQ(sent.size(), 384u);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(sent.data())), "Side gate");
    EXPECT_EQ(orv::le::Get32(sent.data() + 200), 1001u);  // the number shown goes back
    ASSERT_TRUE(PumpUntil([&] { return Button(CDeviceConfigMngDlg::IDC_SAVE)->isEnabled(); }));

    // Factory defaults last: restoring the title and the logs reboots the terminal.
    ShowPage(kPageFactory);
    auto* factory = Page(kPageFactory);
    Press(factory->Box(CPageDefalt::IDC_ALL));
    Press(factory->Box(CPageDefalt::IDC_ITEM_FIRST + 12));  // but not RTST
    Save();
    Bytes restore(40, 0);
    for (int i : {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 13, 15}) restore[size_t(i)] = 1;
    EXPECT_EQ(Dump("set30"), restore);
}

TEST_F(ConfigWindow, AnUntouchedPageShowsWhatTheTerminalHoldsAndSendsItBackByteForByte)
{
    // Values the field filters would never let an operator type: they are shown as they came.
    plat::SetTimerScale(0.02);
    Open();
    const struct {
        int page;
        int set;
        const char* get;
        const char* sent;
        size_t offset;
        std::string bytes;  // written into the terminal's block at offset
        int field;
        QString shown;
    } cases[] = {
        {kPageNtp, SCC_SET_NTP_PARAM, "get24", "set25", 4, std::string("pool.ntp.org\0", 13), 9061, "pool.ntp.org"},
        {kPageVerify, SCC_SET_VERIFY_PARAM, "get16", "set17", 36, std::string("\x18\xFC\xFF\xFF", 4), 9064, "-1000"},
        // A user name in CP936 and a password with a byte no code page knows.
        {kPageCentre, SCC_SET_CENTER_PARAM, "get28", "set29", 72, std::string("op\xD6\xD0\xCE\xC4\0", 7), 9063,
         QString::fromUtf8("op\xE4\xB8\xAD\xE6\x96\x87")},
        {kPageCentre, SCC_SET_CENTER_PARAM, "get28", "set29", 104, std::string("pw\xFF\xD6\xD0\0", 6), 9064, {}},
    };
    for (const auto& c : cases) {
        ShowPage(c.page == kPageVerify ? kPageSound : kPageVerify);  // the case's page is read when shown
        Bytes held = Dump(c.get);
        ASSERT_GE(held.size(), c.offset + c.bytes.size()) << c.get;
        std::memcpy(held.data() + c.offset, c.bytes.data(), c.bytes.size());
        ASSERT_EQ(ORVANTIS_SetServerConfig(handle, c.set, held.data(), int(held.size())), 1) << c.get;
        ShowPage(c.page);
        if (!c.shown.isNull()) {
            EXPECT_EQ(Page(c.page)->Edit(c.field)->text(), c.shown) << c.get;
        }
        Save();
        EXPECT_EQ(Dump(c.sent), held) << c.sent << " at " << c.offset;
        ASSERT_TRUE(PumpUntil([&] { return Button(CDeviceConfigMngDlg::IDC_SAVE)->isEnabled(); }));
    }
}

TEST_F(ConfigWindow, SaveHoldsSaveAndCloseAndRefusalsSendNothing)
{
    Open();
    ShowPage(kPageUpgrade);
    QTest::mouseClick(Button(CDeviceConfigMngDlg::IDC_SAVE), Qt::LeftButton);
    EXPECT_FALSE(Button(CDeviceConfigMngDlg::IDC_SAVE)->isEnabled());
    EXPECT_FALSE(Button(CDeviceConfigMngDlg::IDC_CLOSE)->isEnabled());
    QTest::qWait(1800);
    EXPECT_FALSE(Button(CDeviceConfigMngDlg::IDC_SAVE)->isEnabled());
    ASSERT_TRUE(PumpUntil([&] { return Button(CDeviceConfigMngDlg::IDC_SAVE)->isEnabled(); }));
    EXPECT_TRUE(Button(CDeviceConfigMngDlg::IDC_CLOSE)->isEnabled());
    EXPECT_FALSE(window->IsTipShown(TIP_SUCCESS) || window->IsTipShown(TIP_FAILED));

    plat::SetTimerScale(0.02);
    // A name of 22 double-byte characters: the page's message, nothing sent.
    ShowPage(kPageNet);
    Type(Page(kPageNet)->Edit(9061), QString(22, QChar(0x4E2D)));
    Save();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0], "Device name length exceeds maximum character");
    EXPECT_EQ(Count("set23"), 0);

    // A wrong current password: the message, get 20 only; the fields are masked.
    ShowPage(kPagePassword);
    ASSERT_TRUE(PumpUntil([&] { return Button(CDeviceConfigMngDlg::IDC_SAVE)->isEnabled(); }));
    EXPECT_EQ(Page(kPagePassword)->Edit(9061)->echoMode(), QLineEdit::Password);
    Type(Page(kPagePassword)->Edit(9061), "nope");
    Type(Page(kPagePassword)->Edit(9062), "n3w");
    Type(Page(kPagePassword)->Edit(9063), "n3w");
    Save();
    ASSERT_TRUE(PumpUntil([&] { return messages.size() == 2; }));
    EXPECT_EQ(messages[1], "Original password input error");
    EXPECT_EQ(Counted("get20", 1), 1);
    EXPECT_EQ(Count("set21"), 0);
    EXPECT_FALSE(window->IsTipShown(TIP_FAILED));

    // A failed write: the Failed tip.
    Cmd("fail 1 set19 2 1");
    ShowPage(kPageSound);
    ASSERT_TRUE(PumpUntil([&] { return Button(CDeviceConfigMngDlg::IDC_SAVE)->isEnabled(); }));
    Save();
    EXPECT_TRUE(window->IsTipShown(TIP_FAILED));
}

TEST_F(ConfigWindow, TimeBoxesTakeClicksArrowsAndDigits)
{
    plat::SetTimerScale(0.02);
    Open();
    ShowPage(kPageSystem);
    auto* page = static_cast<CPageSystemParam*>(Page(kPageSystem));
    TimeBox* start = page->TimeBoxAt(0);
    EXPECT_EQ(start->Time().hour, 7);
    Press(start, QPoint(14, 12));  // human detection open: the box takes no click
    EXPECT_EQ(start->Selected(), kTimeNone);
    Pick(page->Combo(CPageSystemParam::IDC_HUMAN), 2);  // Schedule
    Press(start, QPoint(14, 12));
    EXPECT_EQ(start->Selected(), kTimeHour);
    Keys("23");
    EXPECT_EQ(start->Time().hour, 23);
    Press(start, QPoint(54, 12));  // second
    Press(start, QPoint(92, 16));  // down arrow: 0 -> 59
    EXPECT_EQ(start->Time().second, 59);
    // A click into a field takes the selection away, so digits reach the field.
    Press(page->Edit(9064), QPoint(5, 5));
    EXPECT_EQ(start->Selected(), kTimeNone);
    Pick(page->Combo(CPageSystemParam::IDC_HUMAN), 1);  // Close: the times stay and are sent
    Save();
    Bytes sent = Dump("set6");
    ASSERT_EQ(sent.size(), 128u);
    EXPECT_EQ(orv::le::Get32(sent.data() + 96), uint32_t(23 * 3600 + 59));
    EXPECT_EQ(orv::le::Get32(sent.data() + 92), 1u);
    ASSERT_TRUE(PumpUntil([&] { return Button(CDeviceConfigMngDlg::IDC_SAVE)->isEnabled(); }));

    // The time page: manual timing takes typed digits and sets the clock; NTP timing only set 25.
    ShowPage(kPageNtp);
    auto* ntp = static_cast<CPageNtpParam*>(Page(kPageNtp));
    Press(ntp->Box(CPageNtpParam::IDC_MANUAL));
    ntp->SetSetupDate(2024, 2, 29);
    ntp->Clock()->SetTime({8, 0, 0});  // the clock opens at the current time; typed digits join its hour
    Press(ntp->Clock(), QPoint(14, 12));
    Keys("15");

    Press(ntp->Clock(), QPoint(34, 12));
    Keys("593");  // 59, then 3
    Pick(ntp->Combo(1076), 26);
    Save();
    Bytes clock = Dump("set27");
    ASSERT_EQ(clock.size(), 8u);
    EXPECT_EQ(orv::le::Get16(clock.data()), 2024);
    EXPECT_EQ(clock[3], 29);
    EXPECT_EQ(clock[5], 15);
    EXPECT_EQ(clock[6], 3);
    EXPECT_EQ(orv::le::Get32(Dump("set25").data() + 72), 19800u);
    ASSERT_TRUE(PumpUntil([&] { return Button(CDeviceConfigMngDlg::IDC_SAVE)->isEnabled(); }));
    Press(ntp->Box(CPageNtpParam::IDC_NTP));
    Press(ntp->Clock(), QPoint(14, 12));
    EXPECT_EQ(ntp->Clock()->Selected(), kTimeNone);  // NTP timing: the clock takes no click
    const int clocks = Counted("set27", 1);
    Save();
    EXPECT_EQ(Counted("set25", 2), 2);
    EXPECT_EQ(Count("set27"), clocks);
}

TEST_F(ConfigWindow, TheTimePageSendsTheClockOnlyWhenTheOperatorSetItAndThenOnce)
{
    plat::SetTimerScale(0.02);
    Open();
    QTest::qWait(2200);  // the window stays open a while before the time page is saved
    ShowPage(kPageNtp);
    auto* ntp = static_cast<CPageNtpParam*>(Page(kPageNtp));
    auto saveIdle = [&] { return Button(CDeviceConfigMngDlg::IDC_SAVE)->isEnabled(); };
    Press(ntp->Box(CPageNtpParam::IDC_MANUAL));
    Save();
    EXPECT_EQ(Counted("set25", 1), 1);
    EXPECT_EQ(Count("set27"), 0);
    EXPECT_LE(std::abs(TerminalClock() - std::time(nullptr)), 1) << "the terminal's clock is not wound back";

    // A typed hour goes as typed, once: the next untouched Save leaves the clock alone.
    ASSERT_TRUE(PumpUntil(saveIdle));
    ntp->Clock()->SetTime({8, 20, 30});
    Press(ntp->Clock(), QPoint(14, 12));
    Keys("15");
    Save();
    const Bytes typed = Dump("set27");
    ASSERT_EQ(typed.size(), 8u);
    EXPECT_EQ((std::vector<int>{typed[5], typed[6], typed[7]}), (std::vector<int>{15, 20, 30}));
    ASSERT_TRUE(PumpUntil(saveIdle));
    Save();
    EXPECT_EQ(Counted("set25", 3), 3);
    EXPECT_EQ(Counted("set27", 1), 1);

    // A date picked in the calendar goes with the time shown.
    ASSERT_TRUE(PumpUntil(saveIdle));
    ntp->Date()->OpenCalendar();
    CYearMonthDayInfo* calendar = ntp->Date()->Calendar();
    int picked = 0;
    for (int cell = 0; cell < 42 && !picked; ++cell) {
        const widgets::CellDate d = widgets::DayCellDate(calendar->m_nYear, calendar->m_nMonth, cell % 7, cell / 7);
        if (!d.current || d.day != 12) continue;
        QTest::mouseClick(calendar, Qt::LeftButton, {}, QPoint(30 * (cell % 7) + 18, 20 * (cell / 7) + 58));
        picked = d.day;
    }
    ASSERT_EQ(picked, 12);
    Save();
    ASSERT_EQ(Counted("set27", 2), 2);
    EXPECT_EQ(Dump("set27")[3], 12);

    // "Sync local time": the workstation's time at the Save; unchecked again, nothing is sent.
    ASSERT_TRUE(PumpUntil(saveIdle));
    Press(ntp->Box(CPageNtpParam::IDC_SYNC));
    const std::time_t before = std::time(nullptr);
    Save();
    const std::time_t after = std::time(nullptr);
    EXPECT_EQ(Counted("set27", 3), 3);
    // The terminal counts from the whole second its setting reached it: behind by at most the time
    // the Save took, and a second.
    const std::time_t clock = TerminalClock(), now = std::time(nullptr);
    EXPECT_GE(clock, now - (after - before) - 1);
    EXPECT_LE(clock, now + 1);
    ASSERT_TRUE(PumpUntil(saveIdle));
    Press(ntp->Box(CPageNtpParam::IDC_SYNC));
    Save();
    EXPECT_EQ(Count("set27"), 3);
}

TEST_F(ConfigWindow, UpgradeWaitsForItsOutcomeAndAClosedWindowHearsNothing)
{
    Open();
    ShowPage(kPageUpgrade);
    auto* page = Page(kPageUpgrade);
    QTest::mouseClick(page->Ctrl<CMyButton>(CPageUpgrade::IDC_UPGRADE), Qt::LeftButton);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0], "Please select a directory");
    const std::string firmware = dir.Write("fw/gate.swx", std::string(200000, 'F'));
    ui::SetFileDialogResponder([&](const ui::FileDialogRequest& r) {
        EXPECT_TRUE(r.filter.contains("*.swx"));
        return firmware;
    });
    // The path shown: whole where it fits, else its end ("...") in whatever folder it is; whole in the tool tip.
    auto shown = [&] {
        auto* edit = page->Edit(CPageUpgrade::IDC_PATH);
        const std::string text = edit->text().toStdString();
        EXPECT_EQ(edit->toolTip().toStdString(), firmware);
        return text == firmware || (text.find("…") != std::string::npos && text.substr(text.size() - 12) == "/fw/gate.swx");
    };
    QTest::mouseClick(page->Ctrl<CMyButton>(CPageUpgrade::IDC_BROWSE), Qt::LeftButton);
    EXPECT_TRUE(shown()) << page->Edit(CPageUpgrade::IDC_PATH)->text().toStdString();
    ui::SetFileDialogResponder([](const ui::FileDialogRequest&) { return std::string(); });  // cancelled
    QTest::mouseClick(page->Ctrl<CMyButton>(CPageUpgrade::IDC_BROWSE), Qt::LeftButton);
    EXPECT_TRUE(shown()) << page->Edit(CPageUpgrade::IDC_PATH)->text().toStdString();

    Cmd("delay 1 upgrade 300");
    QTest::mouseClick(page->Ctrl<CMyButton>(CPageUpgrade::IDC_UPGRADE), Qt::LeftButton);
    EXPECT_TRUE(window->IsTipShown(TIP_PLEASE_WAIT));
    EXPECT_FALSE(page->Ctrl<CMyButton>(CPageUpgrade::IDC_UPGRADE)->isEnabled());
    Shot("upgrade");
    ASSERT_TRUE(PumpUntil([&] { return window->IsTipShown(TIP_SUCCESS); }));
    EXPECT_FALSE(window->IsTipShown(TIP_PLEASE_WAIT));
    EXPECT_TRUE(page->Ctrl<CMyButton>(CPageUpgrade::IDC_UPGRADE)->isEnabled());

    // The terminal rebooted after its upgrade; log on again and close the window mid-upgrade.
    window.reset();
    ORVANTIS_LogoffServer(handle);
    handle = nullptr;
    Cmd("online 1");
    ASSERT_TRUE(PumpUntil([&] { return ORVANTIS_LogonServer(ip.c_str(), port, "kelvo", "kelvo", &handle) == 1; }));
    window = std::make_unique<CDeviceConfigMngDlg>(handle);
    window->EnsureInitialised();
    Cmd("delay 1 upgrade 400");
    window->StartUpgrade(firmware);
    window.reset();  // closed while the upgrade runs: its outcome must not reach it
    QTest::qWait(1500);
    CDeviceConfigMngControl::OnUpgradeMessage(handle, 103);
    QCoreApplication::processEvents();
}

TEST_F(ConfigWindow, ASessionThatEndedUnderTheWindowIsToldAndLoggedOnAgainOrTheWindowCloses)
{
    plat::SetTimerScale(0.02);
    const std::string firmware = dir.Write("fw/gate.swx", std::string(20000, 'F'));
    const std::string ended = "The device session ended; logging on again";
    RunWindow([&](CDeviceConfigMngDlg* win) {
        auto click = [&](int id) { QTest::mouseClick(win->Ctrl<CMyButton>(id), Qt::LeftButton); };
        // The upgrade restarts the terminal, which ends the window's session.
        win->StartUpgrade(firmware);
        EXPECT_TRUE(PumpUntil([&] { return win->IsTipShown(TIP_SUCCESS); }));
        void* first = win->Session().Handle();
        EXPECT_TRUE(UntilEnded(first));
        // Save says so, logs on again and sends the page over the new session.
        Pick(win->Page(kPageVerify)->Combo(1075), 40);  // 90
        click(CDeviceConfigMngDlg::IDC_SAVE);
        EXPECT_TRUE(PumpUntil([&] { return Count("set17") == 1 && win->IsTipShown(TIP_SUCCESS); }));
        const Bytes sent = Dump("set17");
        EXPECT_EQ(sent.size() >= 4 ? orv::le::Get32(sent.data()) : 0u, 90u);
        EXPECT_NE(win->Session().Handle(), first);
        EXPECT_EQ(messages, std::vector<std::string>{ended});
        // Shut down from the maintenance page: the next page read says so, no logon is taken, and
        // the window closes.
        EXPECT_TRUE(PumpUntil([&] { return win->Ctrl<CMyButton>(CDeviceConfigMngDlg::IDC_SAVE)->isEnabled(); }));
        click(CDeviceConfigMngDlg::IDC_PAGE_FIRST + int(kPageMaintenance));
        QTest::mouseClick(win->Page(kPageMaintenance)->Ctrl<CMyButton>(CPageMaintenance::IDC_SHUTDOWN), Qt::LeftButton);
        EXPECT_TRUE(PumpUntil([&] { return Count("set4") == 1; }));
        click(CDeviceConfigMngDlg::IDC_PAGE_FIRST + int(kPageSound));
        EXPECT_TRUE(PumpUntil([&] { return !win->isVisible(); }));
        EXPECT_EQ(messages, (std::vector<std::string>{ended, ended, "The device cannot be reached"}));
    });
}

TEST_F(ConfigWindow, ActionsThatFindTheSessionEndedShareOneLogonWithTheNewPasswordAndACommandIsNotSentAgain)
{
    plat::SetTimerScale(0.02);
    const std::string ended = "The device session ended; logging on again";
    RunWindow([&](CDeviceConfigMngDlg* win) {
        auto click = [&](int id) { QTest::mouseClick(win->Ctrl<CMyButton>(id), Qt::LeftButton); };
        auto saveIdle = [&] { return win->Ctrl<CMyButton>(CDeviceConfigMngDlg::IDC_SAVE)->isEnabled(); };
        // The account's password changes from the window.
        click(CDeviceConfigMngDlg::IDC_PAGE_FIRST + int(kPagePassword));
        Type(win->Page(kPagePassword)->Edit(CPageChangePwd::IDC_CURRENT), "kelvo");
        Type(win->Page(kPagePassword)->Edit(CPageChangePwd::IDC_NEW), "n3w");
        Type(win->Page(kPagePassword)->Edit(CPageChangePwd::IDC_AGAIN), "n3w");
        click(CDeviceConfigMngDlg::IDC_SAVE);
        EXPECT_TRUE(PumpUntil([&] { return Count("set21") == 1 && win->IsTipShown(TIP_SUCCESS); }));
        EXPECT_TRUE(PumpUntil(saveIdle));

        click(CDeviceConfigMngDlg::IDC_PAGE_FIRST + int(kPageMaintenance));
        EXPECT_TRUE(PumpUntil([&] { return Count("get8") == 1; }));
        auto* maintenance = win->Page(kPageMaintenance);
        auto reboot = [&] { QTest::mouseClick(maintenance->Ctrl<CMyButton>(CPageMaintenance::IDC_REBOOT), Qt::LeftButton); };

        // The terminal restarts. A reboot and then a save find the session ended: one logon, with the
        // new password, over which the save is sent again. The reboot may have been carried out before
        // its answer, so it is not: the operator decides.
        void* first = win->Session().Handle();
        Cmd("reboot 1");
        Cmd("online 1");
        EXPECT_TRUE(UntilEnded(first));
        reboot();
        click(CDeviceConfigMngDlg::IDC_SAVE);
        EXPECT_TRUE(PumpUntil([&] { return Count("set9") == 1 && win->IsTipShown(TIP_SUCCESS); }));
        EXPECT_TRUE(PumpUntil(saveIdle));
        EXPECT_EQ(messages, std::vector<std::string>{ended});
        EXPECT_EQ(Count("set31"), 0);

        // A reboot whose link closes before its answer: the window logs on again, sends nothing again
        // and goes on over the new session.
        Cmd("drop 1 set31");
        reboot();
        EXPECT_TRUE(PumpUntil([&] { return messages.size() == 2; }));
        Cmd("clear");
        click(CDeviceConfigMngDlg::IDC_PAGE_FIRST + int(kPageVerify));
        EXPECT_TRUE(PumpUntil([&] { return Count("get16") == 2; }));
        int reboots = 0;
        {
            std::lock_guard<std::mutex> lock(logMu);
            for (const std::string& l : log)
                reboots += l.find("type=SET_CONFIG") != std::string::npos && l.find(" result=drop") != std::string::npos;
        }
        EXPECT_EQ(reboots, 1);
        EXPECT_EQ(Count("set31"), 0);
        EXPECT_EQ(messages, (std::vector<std::string>{ended, ended}));
        EXPECT_TRUE(win->isVisible());
    });
}

TEST_F(ConfigWindow, TwoActionsThatFindOneEndedSessionAreToldOnceWhenTheLogonEndsBeforeTheSecondOutcome)
{
    plat::SetTimerScale(0.02);
    const std::string ended = "The device session ended; logging on again";
    Open();
    ShowPage(kPageMaintenance);
    // The logon runs no event loop: the save's outcome reaches the window only after the logon that
    // the reboot's outcome started has ended.
    int logons = 0;
    std::vector<void*> sessions;
    window->m_relogon = [&](const std::string&, void** fresh) {
        ++logons;
        const int result = ORVANTIS_LogonServer(ip.c_str(), port, "kelvo", "kelvo", fresh);
        if (result == ORV_OK) sessions.push_back(*fresh);
        return result;
    };
    Cmd("reboot 1");
    Cmd("online 1");
    ASSERT_TRUE(UntilEnded(handle));
    QTest::mouseClick(Page(kPageMaintenance)->Ctrl<CMyButton>(CPageMaintenance::IDC_REBOOT), Qt::LeftButton);
    QTest::mouseClick(Button(CDeviceConfigMngDlg::IDC_SAVE), Qt::LeftButton);
    EXPECT_TRUE(PumpUntil([&] { return Count("set9") == 1 && window->IsTipShown(TIP_SUCCESS); }));
    Settle();
    EXPECT_EQ(messages, std::vector<std::string>{ended});
    EXPECT_EQ(logons, 1);
    EXPECT_EQ(Count("set31"), 0);
    EXPECT_TRUE(window->isVisible());
    window.reset();
    for (void* s : sessions) ORVANTIS_LogoffServer(s);
}

TEST_F(ConfigWindow, MaintenancePageRebootsWithoutBlock)
{
    Open();
    ShowPage(kPageMaintenance);
    auto* page = Page(kPageMaintenance);
    EXPECT_FALSE(page->Combo(CPageMaintenance::IDC_HOUR)->isVisible());  // day "Never"
    Pick(page->Combo(CPageMaintenance::IDC_DAY), 1);
    EXPECT_TRUE(page->Combo(CPageMaintenance::IDC_HOUR)->isVisible());
    EXPECT_EQ(page->Combo(CPageMaintenance::IDC_HOUR)->FaceText(), "00:00");  // "Never" left the hour list
    Pick(page->Combo(CPageMaintenance::IDC_DAY), 0);
    EXPECT_FALSE(page->Combo(CPageMaintenance::IDC_HOUR)->isVisible());
    QTest::mouseClick(page->Ctrl<CMyButton>(CPageMaintenance::IDC_REBOOT), Qt::LeftButton);
    ASSERT_TRUE(PumpUntil([&] { return Count("set31") == 1; }));
    EXPECT_TRUE(Dump("set31").empty());
}

TEST_F(ConfigWindow, OpenerLogsOnRunsTheWindowAndLogsOff)
{
    TestApp();
    QWidget parent;
    EXPECT_EQ(RunDeviceConfig(&parent, ip, "kelvo", "wrong", {}, port), ORV_USER_PASSWORD_ERROR);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0], "Device user name or password error");

    bool shown = false;
    plat::SetModalResponder([&](QWidget* w) {
        if (dynamic_cast<CDeviceConfigMngDlg*>(w)) {
            shown = true;
            EXPECT_TRUE(PumpUntil([&] { return Count("get16") == 1; }));
        }
        return plat::IDCANCEL;
    });
    EXPECT_EQ(RunDeviceConfig(&parent, ip, "kelvo", "kelvo", {}, port), 1);
    EXPECT_TRUE(shown);
    EXPECT_TRUE(PumpUntil([&] {
        std::lock_guard<std::mutex> lock(logMu);
        for (const std::string& l : log)
            if (l.find("type=LOGOFF") != std::string::npos) return true;
        return false;
    }));
}

TEST_F(ConfigWindow, Screenshots)
{
    Open();
    const char* names[kPageCount] = {"verify", "sound", "password", "network", "centre",
                                     "time", "upgrade", "factory", "maintenance", "system"};
    Shot(names[0]);
    for (int page = 1; page < kPageCount; ++page) {
        if (page == kPageUpgrade) continue;  // drawn by the upgrade test, waiting for its outcome
        ShowPage(page);
        if (page == kPagePassword) Type(Page(page)->Edit(9061), "kelvo");
        if (page == kPageFactory) QTest::mousePress(Page(page)->Box(CPageDefalt::IDC_ITEM_FIRST + 2), Qt::LeftButton);
        Shot(names[page]);
    }
}

}  // namespace
