// The system-log page and its controller over a platform database of their own: the lines of a range
// of days newest first in pages of 16, the class filter and the class texts of the rows, the terminal
// filter and its names, a query kept until the next search, long texts cut where a character ends,
// and the terminal chooser following the terminals the link reports.
#include <thread>

#include "SystemFixture.h"
#include "common/TestNet.h"
#include "device/OrvantisMngPlateformControl.h"
#include "store/Redundance.h"
#include "system/LogInfoMngDlg.h"
#include "ui/widgets/Calendar.h"
#include "ui/widgets/MyButton.h"

namespace {

// Drives the system-log page the way a user would and compares the visible cells with log lines
// written just before. The fixture stores a centre link and two terminals, then sets a fake clock,
// so the time of every line is known. Lines go through the ordinary log writer into the store; a
// search picks the class and terminal, clicks the button and waits for the result before a test
// reads the rows. The page and its controller are singletons shared by the tests, so the setup
// puts dates and choosers back to their defaults.
CLogInfoMngControl* Control() { return TSingleton<CLogInfoMngControl>::GetInstance(); }

// The day and time the fake clock rests at. Searches cover this single day unless a test sets
// other dates.
const store::LocalTime kToday{2024, 5, 20, 9, 0, 0};

// Holds the fake clock, the line counter and the shared page. The helpers build on each other:
// terminals first, then lines, then a search, then a look at the rows.
class LogPage : public SystemPageTest {
protected:
    void SetUp() override
    {
        SystemPageTest::SetUp();
        // The main controller only lists the stored terminals here; its centre address is this test's.
        const testnet::TestNet& net = testnet::Get();
        _stCenterLink centre{};
        CopyToField(centre.szIPAddr, sizeof centre.szIPAddr, net.Ip(1));
        centre.dwPort = net.Port(net.Ip(1));
        // The centre link has to be stored before Terminals() below first has the main controller
        // reload its devices.
        ASSERT_EQ(Store()->SaveCenterLink(centre), 1);
        // The clock reads the member at each call, so Line() can move the time by assigning to it.
        store::SetClock([this] { return clock; });
        Terminals({{11, "Gate A"}, {12, "Door B"}});
        page = TSingleton<CLogInfoMngDlg>::GetInstance();
        // Only the first test to run builds and shows the page; later ones find it initialised,
        // still holding the choices of the test before.
        if (!page->IsInitialised()) {
            page->Create(nullptr);
            page->resize(1756, 906);
            page->show();
        }
        QCoreApplication::processEvents();
        Dates(kToday, kToday);
        page->LogTypeCombo()->SetCurSel(0);
        page->DeviceCombo()->SetCurSel(0);
    }

    // The stored terminals (addresses on loopback), read again by the link and the page.
    void Terminals(const std::vector<std::pair<int, const char*>>& terminals)
    {
        for (const auto& [id, name] : terminals) {
            _stDeviceInfo d{};
            d.dwDeviceID = id;
            CopyToField(d.szDeviceName, sizeof d.szDeviceName, name);
            CopyToField(d.szIPAddr, sizeof d.szIPAddr, "127.0.0." + std::to_string(id));
            ASSERT_EQ(Store()->SaveDeviceInfo(d), 1);
        }
        COrvantisMngPlateformControl::GetInstance()->ReloadDevices();
        Control()->OnDeviceListChanged(true);
        QCoreApplication::processEvents();
    }
    // One log line written at the given time (texts ANSI).
    void Line(unsigned type, const std::string& info, int device = 0, int error = 0, store::LocalTime at = kToday)
    {
        at.second = seconds++ % 60;
        at.minute = seconds / 60;
        clock = at;
        CRedundance::WriteSystemLogText(info.c_str(), static_cast<int>(type), device, error);
        clock = kToday;
    }
    void Dates(store::LocalTime from, store::LocalTime to)
    {
        page->StartDate()->SetDate(from.year, from.month, from.day);
        page->EndDate()->SetDate(to.year, to.month, to.day);
    }
    // Both arguments are list positions. A LOG_CLASS_ constant can be passed directly because the
    // class list has its entries in the order of those values; position 0 means no filter.
    void Search(int logClass = 0, int devicePosition = 0)
    {
        Pick(page->LogTypeCombo(), logClass);
        Pick(page->DeviceCombo(), devicePosition);
        page->Button(CLogInfoMngDlg::IDC_SEARCH)->click();
        Settle();
    }
    std::vector<std::string> Shown(int cell)
    {
        std::vector<std::string> out = Column(*page, cell);
        // Cut to the rows in use, so that a short last page compares without trailing cells.
        out.resize(RowsShown(*page));
        return out;
    }
    std::vector<std::string> ChooserItems(CComboboxEx* combo)
    {
        std::vector<std::string> out;
        for (int i = 0; i < combo->GetCount(); ++i) out.push_back(combo->DropDown()->List()->item(i)->text().toStdString());
        return out;
    }

    store::LocalTime clock = kToday;
    int seconds = 0;
    CLogInfoMngDlg* page = nullptr;
};

}  // namespace

TEST_F(LogPage, TodaysLinesNewestFirstInPagesOfSixteen)
{
    store::LocalTime yesterday = kToday;
    yesterday.day = 19;
    Line(LOG_ACCOUNT_SEARCH, "yesterday", 0, 0, yesterday);
    for (int i = 1; i <= 33; ++i) Line(LOG_ACCOUNT_SEARCH, "Line " + std::to_string(i));
    Search();
    EXPECT_EQ(page->m_pager.pageCount, 3);
    std::vector<std::string> items, infos;
    for (int p = 1; p <= 3; ++p) {
        if (p > 1) {
            page->m_pageButtons[p - 1]->click();
            // Checked before Settle(), while the query for the new page is still pending.
            EXPECT_TRUE(page->IsTipShown(TIP_PLEASE_WAIT));
            Settle();
        }
        const auto n = Shown(1044), info = Shown(1048);
        EXPECT_EQ(n.size(), p < 3 ? 16u : 1u);
        items.insert(items.end(), n.begin(), n.end());
        infos.insert(infos.end(), info.begin(), info.end());
    }
    ASSERT_EQ(items.size(), 33u);
    for (int i = 0; i < 33; ++i) {
        EXPECT_EQ(items[i], std::to_string(i + 1));
        EXPECT_EQ(infos[i], "Line " + std::to_string(33 - i));
    }
    EXPECT_EQ(Column(*page, 1045)[0], "2024-05-20 09:00:01");  // "Line 1", the oldest of today

    // A start after the end finds nothing.
    store::LocalTime tomorrow = kToday;
    tomorrow.day = 21;
    Dates(tomorrow, kToday);
    Search();
    EXPECT_EQ(RowsShown(*page), 0);
    EXPECT_TRUE(page->IsTipShown(TIP_NO_DATA));
}

TEST_F(LogPage, ClassesSelectTheirLinesAndRowsNameTheirGroup)
{
    for (unsigned type : {1u, 10u, 11u, 49u, 87u, 113u, 145u, 178u, 200u}) Line(type, "t" + std::to_string(type));
    // A list line with the error mark set: it is found under both the list class and the error
    // class, and its class cell still says "Lists".
    Line(LOG_LIST_ADD_EDIT, "failed", 0, 1);
    struct Case {
        int logClass;
        std::vector<std::string> infos;    // newest first
        std::vector<std::string> classes;  // the class cell of each
    } cases[] = {
        {LOG_CLASS_ALL, {"failed", "t200", "t178", "t145", "t113", "t87", "t49", "t11", "t10", "t1"}, {}},
        {LOG_CLASS_PARAMETER, {"t11", "t10", "t1"}, {"", "", "Parameters"}},
        {LOG_CLASS_LIST, {"failed", "t49"}, {"Lists", "Lists"}},
        {LOG_CLASS_QUERY, {"t87"}, {"Data query"}},
        {LOG_CLASS_EXPORT, {"t113"}, {"Data export"}},
        {LOG_CLASS_VIDEO, {"t145"}, {"Video browsing"}},
        {LOG_CLASS_ERROR, {"failed"}, {"Lists"}},
        {LOG_CLASS_OTHER, {"t200", "t178"}, {"", "Other types"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.logClass);
        Search(c.logClass);
        EXPECT_EQ(Shown(1048), c.infos);
        // An empty list of classes means the cells are not compared for that case.
        if (!c.classes.empty()) {
            EXPECT_EQ(Shown(1046), c.classes);
        }
    }
    EXPECT_EQ(ChooserItems(page->LogTypeCombo()),
              (std::vector<std::string>{"All", "Parameters", "Lists", "Data query", "Data export",
                                        "Video browsing", "Wrong data", "Other types"}));
}

TEST_F(LogPage, ATerminalFilterShowsItsNameOnEveryRowAndAllShowsNone)
{
    Line(LOG_OPEN_VIDEO, "gate video", 11);
    Line(LOG_OPEN_VIDEO, "door video", 12);
    Line(LOG_DEVICE_ACCESS_SETTINGS, "gate access", 11);
    Line(LOG_ACCOUNT_SEARCH, "platform");
    ASSERT_EQ(ChooserItems(page->DeviceCombo()), (std::vector<std::string>{"All", "Gate A", "Door B"}));

    Search(LOG_CLASS_ALL, 1);
    EXPECT_EQ(Shown(1048), (std::vector<std::string>{"gate access", "gate video"}));
    EXPECT_EQ(Shown(1047), (std::vector<std::string>{"Gate A", "Gate A"}));
    Search(LOG_CLASS_VIDEO, 2);
    EXPECT_EQ(Shown(1048), std::vector<std::string>{"door video"});
    EXPECT_EQ(Shown(1047), std::vector<std::string>{"Door B"});
    Search(LOG_CLASS_ALL, 0);
    EXPECT_EQ(Shown(1048).size(), 4u);
    // Three of the four lines belong to a terminal, yet the name cells stay empty: the name comes
    // from the chosen filter, not from the line.
    EXPECT_EQ(Shown(1047), std::vector<std::string>(4, ""));
}

TEST_F(LogPage, TheQueryIsKeptUntilTheNextSearch)
{
    for (int i = 1; i <= 20; ++i) Line(LOG_RECORD_SEARCH, "Line " + std::to_string(i));
    Search();
    ASSERT_EQ(page->m_pager.pageCount, 2);
    // The boxes now ask for 20 January and the error class, but without a search click. Turning to
    // page 2 must still give the last four of the 20 lines.
    store::LocalTime other = kToday;
    other.month = 1;
    Dates(other, other);
    Pick(page->LogTypeCombo(), LOG_CLASS_ERROR);
    page->m_pageButtons[1]->click();
    Settle();
    EXPECT_EQ(Shown(1044), (std::vector<std::string>{"17", "18", "19", "20"}));
    EXPECT_EQ(Shown(1048)[3], "Line 1");

    // Each date box opens its calendar right under itself.
    page->StartDate()->OpenCalendar();
    EXPECT_EQ(page->StartDate()->Calendar()->geometry().topLeft(),
              page->StartDate()->mapToGlobal(QPoint(0, page->StartDate()->height())));
    page->StartDate()->Calendar()->hide();
}

TEST_F(LogPage, ALongTextIsCutWhereACharacterEnds)
{
    const std::string cut = ToAnsi(std::string(62, 'a') + "中") + std::string(15, 'b');  // 79 bytes
    // Confirms that the Chinese character takes two bytes in the ANSI text: 62 + 2 + 15 = 79.
    ASSERT_EQ(cut.size(), 79u);
    Line(LOG_LIST_ADD_EDIT, cut);
    Line(LOG_LIST_ADD_EDIT, std::string(79, 'x'));
    Search();
    // The shown text holds at most 63 bytes. The plain one fills them; in the other, byte 63 is
    // the first half of the character, so the cut falls back to 62.
    EXPECT_EQ(Shown(1048), (std::vector<std::string>{std::string(63, 'x'), std::string(62, 'a')}));
}

TEST_F(LogPage, TheTerminalChooserFollowsTheTerminalsOfTheLink)
{
    CComboboxEx* chooser = page->DeviceCombo();
    EXPECT_EQ(chooser->ListHeight(), 3 * 20);  // two terminals: "All" and both

    // Terminals known for the first time arrive on the link's threads, one of them twice.
    _stDeviceInfo lift{};
    lift.dwDeviceID = 13;
    CopyToField(lift.szDeviceName, sizeof lift.szDeviceName, "Lift C");
    _stDeviceInfo gate{};
    gate.dwDeviceID = 11;
    CopyToField(gate.szDeviceName, sizeof gate.szDeviceName, "Gate A");
    std::thread([&] {
        Control()->AddDevice(lift);
        // The join keeps both local structures alive while the thread uses them, and makes sure
        // both reports are in before the events are processed.
        Control()->AddDevice(gate);
    }).join();
    QCoreApplication::processEvents();
    // Terminal 11 was already listed, so only terminal 13 is added, at the end.
    EXPECT_EQ(ChooserItems(chooser), (std::vector<std::string>{"All", "Gate A", "Door B", "Lift C"}));
    EXPECT_EQ(chooser->ListHeight(), 3 * 20);  // from three terminals on it keeps its height
    EXPECT_EQ(Control()->GetDeviceIdAt(3), 13);
    // Position 0 is "All", so terminals start at 1; a position past the last one gives 0.
    EXPECT_EQ(Control()->GetDeviceIdAt(4), 0);

    // A renamed terminal: the list is read again from its start, the chooser with it.
    Terminals({{12, "Door B (east)"}});
    EXPECT_EQ(ChooserItems(chooser), (std::vector<std::string>{"All", "Gate A", "Door B (east)"}));
    EXPECT_EQ(Control()->GetDeviceIdAt(2), 12);
    Line(LOG_OPEN_VIDEO, "east door", 12);
    Search(LOG_CLASS_ALL, 2);
    EXPECT_EQ(Shown(1047), std::vector<std::string>{"Door B (east)"});
}

TEST_F(LogPage, Screenshot)
{
    const struct {
        unsigned type;
        const char* info;
        int device, error;
    } lines[] = {
        {LOG_ADD_DEPARTMENT, "Add department", 0, 0},
        {LOG_LIST_ADD_EDIT, "List added successfully", 0, 0},
        {LOG_LIST_DISTRIBUTION, "Gate A:Time Out", 11, 1},
        {LOG_DEVICE_ACCESS_SETTINGS, "Device access settings", 11, 0},
        {LOG_DEVICE_PARAM_SETTING, "Gate A,Verify param:1", 11, 0},
        {LOG_RECORD_SEARCH, "Comparison record search", 0, 0},
        {LOG_OPEN_VIDEO, "Open video stream", 12, 0},
        {LOG_CLOSE_VIDEO, "Turn off video stream", 12, 0},
        {LOG_RECORD_EXPORT, "Comparison record export", 0, 0},
        {LOG_LIST_IMPORT, "王芳:Import failed,Face Exist", 12, 1},
        {LOG_ACCOUNT_SEARCH, "Account search", 0, 0},
        {LOG_AUTO_CORRECT_TIME_FAILED, "Auto correct time failed", 12, 1},
    };
    // Line() expects ANSI text, and one of these holds Chinese characters.
    for (const auto& l : lines) Line(l.type, ToAnsi(l.info), l.device, l.error);
    Search();
    HideTips(*page);
    EXPECT_TRUE(SaveShot(page, "system-log"));
}
