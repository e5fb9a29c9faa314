// The distribution to terminals against simulated terminals over loopback: the staff list's search (or
// its ticked persons) sent in bulk to the ticked terminals, counted per terminal by the batch each
// result settles, the failures logged, the persons' terminal lists extended.
#include <algorithm>
#include <atomic>
#include <ctime>
#include <map>
#include <mutex>

#include "common/QtApp.h"
#include "personnel/PersonDistributeDlg.h"
#include "personnel/PersonInfoMngDlg.h"
#include "personnel/core/PersonDistributeControl.h"
#include "personnel/core/PersonInfoMngControl.h"
#include "tests/personnel/PersonnelFixture.h"
#include "ui/MessageBoxes.h"
#include "ui/widgets/MyButton.h"

namespace {

struct Seen {
    std::mutex lock;
    std::map<uint32_t, std::vector<std::pair<uint32_t, uint32_t>>> counts;  // terminal id -> (success, failure) as reported
    int done = 0;
    ui::BulkOutcome outcome;
};

class Distribute : public PersonnelFixture {
protected:
    void SetUp() override { TestApp(); }
    void TearDown() override
    {
        plat::SetModalResponder({});
        // The batch answer times a test shortened are put back.
        EXPECT_EQ(ORVANTIS_ext_SetOptions("import_ms_per_mib=1000;import_end_ms=60000"), 1);
        Control()->Task().SetSinks({}, {});
        Control()->Clear();
        Staff()->ClearSelection();
        PersonnelFixture::TearDown();
    }
    static CPersonDistributeControl* Control() { return CPersonDistributeControl::GetInstance(); }
    static CPersonInfoMngControl* Staff() { return CPersonInfoMngControl::GetInstance(); }

    // Persons "P1".."Pn" with pictures of picBytes bytes (a JPEG padded to that size); the persons of
    // `unreadable` get a picture reference past the end of its blob file.
    void AddPersons(int n, size_t picBytes, std::vector<uint32_t> unreadable = {})
    {
        const uint32_t firstId = 1;
        const std::vector<uint8_t> face = sim::MakeJpeg(106, 138, "face", picBytes);
        for (int i = 0; i < n; ++i) {
            _stPersonItem p{};
            _stPersonExtraItem x{};
            CopyToField(p.szName, sizeof p.szName, "P" + std::to_string(firstId + uint32_t(i)));
            p.dwCustomizeID = firstId + uint32_t(i);
            p.dwMjCardFrom = 2;
            char ref[32] = {};
            ASSERT_EQ(CRedundance::AppendPicture(reinterpret_cast<const char*>(face.data()), ref, blob::kPersonPicture,
                                                 int(face.size())), 1);
            if (std::count(unreadable.begin(), unreadable.end(), p.dwCustomizeID)) std::strcpy(ref, "1_99999999");
            ASSERT_EQ(Db()->InsertPersonItem(ref, "", p, x), 1);
        }
    }
    // The staff list searched for everyone, as the page leaves it.
    void SearchAll(int expected)
    {
        ASSERT_TRUE(Staff()->SetSearchCondition({}, {}, ST_PERSON_ALL));
        Staff()->StartSearch(5);
        ASSERT_TRUE(WaitUntil([&] { return Staff()->GetItemCount() == expected && Staff()->IsItemValid(0); }));
        Staff()->ClearSelection();
    }
    // The dialog opened over the online terminals (1001, 1002, ... in that order) and these indices ticked.
    void Open(std::vector<int> ticked)
    {
        std::vector<int> ids;
        for (size_t i = 0; i < Online().size(); ++i) ids.push_back(1001 + int(i));
        Control()->LoadDevices(Terminals(ids), *Staff());
        for (int i : ticked) ASSERT_EQ(Control()->SelectItem(i), 1);
        Control()->Task().SetSinks(
            [this](size_t, const _stDeviceProgress& row) {
                std::lock_guard l(seen.lock);
                seen.counts[row.dwOwn1].push_back({row.dwSuccess, row.dwFailed});
            },
            [this](const ui::BulkOutcome& outcome) {
                std::lock_guard l(seen.lock);
                ++seen.done;
                seen.outcome = outcome;
            });
    }
    void RunToEnd()
    {
        auto done = [&] {
            std::lock_guard l(seen.lock);
            return seen.done;
        };
        const int before = done();
        ASSERT_TRUE(Control()->Start());
        ASSERT_TRUE(WaitUntil([&] { return done() > before && !Control()->Running(); }));
    }
    // The terminal-id list stored for a person.
    std::vector<int> StoredTerminals(uint32_t customizeId)
    {
        const std::string ref = Value(CDataBaseOperation::TB_PERSONITEM,
                                      "SELECT szDevPath FROM PersonItemTable WHERE dwCustomizeID = " +
                                          std::to_string(customizeId));
        std::vector<int> ids;
        if (!ref.empty()) CRedundance::ReadDevIDList(ref.c_str(), ids);
        return ids;
    }
    std::vector<std::string> FailureLines()
    {
        store::Db raw;
        EXPECT_EQ(raw.Open(CDataBaseOperation::DataFolder() + "/" +
                           CDataBaseOperation::FileName(CDataBaseOperation::TB_LOGITEM)), 0);
        store::Stmt s = raw.PrepareOnce("SELECT dwDeviceID || '|' || dwbError || '|' || szInfo FROM LogItemTable "
                                        "WHERE dwLogType = 51 ORDER BY dwID");
        std::vector<std::string> out;
        while (s.Next()) out.push_back(s.Text(0));
        return out;
    }
    int PersonsOn(int terminal)
    {
        const std::string dump = Cmd("dump " + std::to_string(terminal) + " persons");
        return std::atoi(dump.c_str() + dump.find("persons ") + 8);
    }
    _stDeviceProgress Row(size_t i) { return Control()->ProgressRows().at(i); }
    // The staff page, searched for everyone (persons found), as the distribution dialog opens from it.
    CPersonInfoMngDlg* StaffPage(int persons)
    {
        CPersonInfoMngDlg* page = TSingleton<CPersonInfoMngDlg>::GetInstance();
        if (!page->IsInitialised()) {
            page->Create(nullptr);
            page->resize(1756, 906);
        }
        page->OnCommand(CPersonInfoMngDlg::IDC_SEARCH, plat::BN_CLICKED);
        EXPECT_TRUE(WaitUntil([&] { return Staff()->GetItemCount() == persons && Staff()->IsItemValid(0); }));
        return page;
    }

    Seen seen;
};

}  // namespace

TEST_F(Distribute, EachBatchIsSettledByTheCallThatClosesItOrByTheEnd)
{
    Start(1);
    AddPersons(25, 500000);
    SearchAll(25);
    Open({0});
    EXPECT_EQ(Control()->NumberToSend(), 25);
    RunToEnd();
    // Person 21's call settled persons 1-20 on the terminal; the end settled the five after them.
    EXPECT_EQ(seen.counts[1001], (std::vector<std::pair<uint32_t, uint32_t>>{{20, 0}, {25, 0}}));
    EXPECT_EQ(Row(0).dwSuccess, 25u);
    EXPECT_EQ(Row(0).dwCount, 25u);
    EXPECT_EQ(PersonsOn(1), 25);
    EXPECT_FALSE(seen.outcome.cancelled);
    EXPECT_EQ(StoredTerminals(7), std::vector<int>{1001});
}

// A terminal that takes longer over a batch of 10 MB than the answer time of a request (5 s more than
// 3 s here, as a busy terminal or machine does) still has the batch counted as it answered.
TEST_F(Distribute, ABatchTheTerminalTakesLongOverIsCountedAsItsAnswerSays)
{
    Start(1);
    AddPersons(25, 500000);
    SearchAll(25);
    Cmd("delay 1 import 5000 1");
    Open({0});
    ASSERT_EQ(ORVANTIS_ext_SetOptions("request_ms=3000"), 1);
    RunToEnd();
    ASSERT_EQ(ORVANTIS_ext_SetOptions(LinkOptions().c_str()), 1);
    EXPECT_EQ(PersonsOn(1), 25);
    EXPECT_EQ(Row(0).dwSuccess, 25u);
    EXPECT_EQ(Row(0).dwFailed, 0u);
    EXPECT_TRUE(FailureLines().empty());
}

// Terminals that answer a batch only after its whole answer time (2 s here, as a terminal or machine
// far busier than that time allows takes longer) are waited for, each on its own, and go on; only one
// that does not answer within import_end_ms (5 s here) is given up, its remaining persons failed with
// one line that says why.
TEST_F(Distribute, ATerminalThatAnswersLateIsWaitedForAndOnlyOneThatDoesNotAnswerIsGivenUp)
{
    struct Case {
        const char* what;
        std::vector<std::string> commands;  // for terminal N
        int stored;
        uint32_t success, failed;
        size_t lines;                        // its log lines
        std::vector<std::string> firstLast;  // the first and the last of them
    } cases[] = {
        {"every batch answered 2 s late: all stored", {"delay N import 4000"}, 25, 25, 0, 0, {}},
        {"the first batch refused 2 s late: the rest stored", {"delay N import 4000", "fail N import 12 1"}, 5, 5, 20,
         20, {"P1:List distribution failed", "P20:List distribution failed"}},
        {"no answer: given up", {"silent N import"}, 0, 0, 25, 26,
         {"List distribution failed:Time Out", "P25:List distribution failed"}},
        // Its program takes nothing more once its batch begins, while its system keeps the heartbeat.
        {"reads nothing of its batch, its heartbeat on: given up", {"stall N import"}, 0, 0, 25, 26,
         {"List distribution failed:Time Out", "P25:List distribution failed"}},
    };
    const int terminals = int(std::size(cases));
    Start(terminals);
    AddPersons(25, 500000);
    SearchAll(25);
    for (int t = 1; t <= terminals; ++t)
        for (std::string command : cases[t - 1].commands) Cmd(command.replace(command.find('N'), 1, std::to_string(t)));
    std::vector<int> all;
    for (int t = 0; t < terminals; ++t) all.push_back(t);
    Open(all);
    ASSERT_EQ(ORVANTIS_ext_SetOptions("request_ms=2000;import_ms_per_mib=0;import_end_ms=5000"), 1);
    RunToEnd();
    ASSERT_EQ(ORVANTIS_ext_SetOptions(LinkOptions().c_str()), 1);
    std::map<std::string, std::vector<std::string>> lines;  // by terminal id
    for (const std::string& line : FailureLines()) lines[line.substr(0, 4)].push_back(line.substr(7));
    for (int t = 1; t <= terminals; ++t) {
        const Case& c = cases[t - 1];
        SCOPED_TRACE(c.what);
        EXPECT_EQ(PersonsOn(t), c.stored);
        EXPECT_EQ(Row(size_t(t - 1)).dwSuccess, c.success);
        EXPECT_EQ(Row(size_t(t - 1)).dwFailed, c.failed);
        const std::vector<std::string>& mine = lines[std::to_string(1000 + t)];
        ASSERT_EQ(mine.size(), c.lines) << "a line per failed person, and the reason a terminal was given up";
        if (c.lines > 0) {
            EXPECT_EQ((std::vector<std::string>{mine.front(), mine.back()}), c.firstLast);
        }
    }
}

// Stop pressed while the terminal owes the answer to a batch it took whole (it answers 4 s late, within
// the batch's answer time): nothing more is sent, the answer is waited for and counted, so the counts
// say what the terminal holds: the batch's persons succeed, and the person whose call closed it is
// neither sent nor counted (or, when the answer came before the stop reached her call, sent with the
// end's batch and counted by its answer).
TEST_F(Distribute, StopWhileABatchsAnswerIsOwedCountsWhatTheTerminalHolds)
{
    std::atomic<int> answered{0};
    simLog = [&](const std::string& line) {
        if (line.find("type=IMPORT_BATCH") == std::string::npos) return;
        if (line.find("result=delayed") != std::string::npos) Control()->Stop();  // the terminal has the batch
        else ++answered;
    };
    Start(1);
    AddPersons(25, 500000);
    SearchAll(25);
    Cmd("delay 1 import 4000 1");
    Open({0});
    RunToEnd();
    ASSERT_TRUE(WaitUntil([&] { return answered > 0; })) << "the late answer went";
    EXPECT_TRUE(seen.outcome.cancelled);
    EXPECT_GE(PersonsOn(1), 20);
    EXPECT_EQ(int(Row(0).dwSuccess), PersonsOn(1));
    EXPECT_EQ(Row(0).dwFailed, 0u);
    EXPECT_TRUE(FailureLines().empty());
}

// Stop pressed again while a terminal owes the answer to a batch it took whole and never answers (its
// answer promised for ten minutes): the wait ends at once; the batch's persons count as failed on it, each
// with her line, and one line says the terminal may hold them. Meanwhile the run named that terminal alone
// as the one it waited for.
TEST_F(Distribute, StopPressedAgainEndsTheWaitForAnOwedAnswer)
{
    simLog = [&](const std::string& line) {
        if (line.find("type=IMPORT_BATCH") != std::string::npos && line.find("result=silent") != std::string::npos)
            Control()->Stop();  // the terminal has the batch
    };
    Start(2);
    AddPersons(25, 500000);
    SearchAll(25);
    Cmd("silent 1 import");
    Open({0, 1});
    ASSERT_EQ(ORVANTIS_ext_SetOptions("import_end_ms=600000"), 1);
    auto done = [&] {
        std::lock_guard l(seen.lock);
        return seen.done;
    };
    ASSERT_TRUE(Control()->Start());
    ASSERT_TRUE(WaitUntil([&] {
        const std::vector<personnel::OwedTerminal> owed = Control()->OwedAnswers();
        return owed.size() == 1 && owed[0].deviceId == 1001;
    })) << "the silent terminal is waited for";
    EXPECT_GT(Control()->OwedAnswers().at(0).until, std::time(nullptr) + 300) << "its batch's answer time";
    EXPECT_EQ(done(), 0);
    Control()->StopAgain();
    ASSERT_TRUE(WaitUntil([&] { return done() == 1 && !Control()->Running(); })) << "the wait ended";
    EXPECT_TRUE(seen.outcome.cancelled);
    EXPECT_TRUE(Control()->OwedAnswers().empty());
    EXPECT_EQ(Row(0).dwSuccess, 0u);
    EXPECT_EQ(Row(0).dwFailed, 20u);
    std::vector<std::string> mine;
    for (const std::string& line : FailureLines())
        if (line.rfind("1001|", 0) == 0) mine.push_back(line.substr(7));
    ASSERT_EQ(mine.size(), 21u);
    EXPECT_EQ(mine.front(), "P1:List distribution failed");
    EXPECT_EQ(std::count(mine.begin(), mine.end(), "Stopped unanswered: terminal may hold 20 failed"), 1);
}

// Stop ends the run beside a terminal that reads nothing more once its batch begins (its heartbeat going
// on), which would be waited for ten minutes: the stuck terminal stores nothing and fails what it was
// handed, each with its line, and is not given up; the honest one counts as sent no person it does not
// hold. Its batch open when the grace ended settles by its end, or, on a machine too slow to finish the
// person on her way within the grace, fails with it (its link cut half-way): either way each failed
// person has her line, and no terminal is given up.
TEST_F(Distribute, StopEndsTheRunBesideATerminalThatTakesNothing)
{
    Start(2);
    AddPersons(60, 500000);
    SearchAll(60);
    Cmd("stall 1 import");
    Open({0, 1});
    // Stopped once the honest terminal's first batch is counted.
    Control()->Task().SetSinks(
        [](size_t, const _stDeviceProgress& row) {
            if (row.dwOwn1 == 1002 && row.dwSuccess >= 20) Control()->Stop();
        },
        [this](const ui::BulkOutcome& outcome) {
            std::lock_guard l(seen.lock);
            ++seen.done;
            seen.outcome = outcome;
        });
    ASSERT_EQ(ORVANTIS_ext_SetOptions("import_end_ms=600000"), 1);
    RunToEnd();
    EXPECT_TRUE(seen.outcome.cancelled);
    EXPECT_EQ(Row(0).dwSuccess, 0u);
    EXPECT_EQ(PersonsOn(1), 0);
    EXPECT_GE(Row(1).dwSuccess, 20u);
    EXPECT_LE(int(Row(1).dwSuccess), PersonsOn(2)) << "counted as sent, not held";
    for (const char* id : {"1001|", "1002|"}) {
        SCOPED_TRACE(id);
        std::vector<std::string> mine;
        for (const std::string& line : FailureLines())
            if (line.rfind(id, 0) == 0) mine.push_back(line.substr(7));
        EXPECT_EQ(mine.size(), Row(id[3] == '1' ? 0 : 1).dwFailed) << "a line for each person it failed, and no other";
        EXPECT_EQ(std::count(mine.begin(), mine.end(), "List distribution failed:Time Out"), 0) << "stopped, not given up";
    }
}

// Terminals on a slow line (12 Mbit/s each way): a batch of 10 MB takes the line longer than the link's
// dead limit and the terminal's own frame limit (5 s each here), and the second terminal is busy with
// each batch twice the dead limit before it answers (within the batch's answer time). Neither end takes
// the link for dead while the bytes move or the terminal is busy: every person is sent, none failed.
TEST_F(Distribute, ATransferReachesTerminalsOnASlowLineAndBusyWithTheirBatches)
{
    Start(2, [](sim::Config& c) {
        c.lineKbit = 12000;
        c.frameMs = 5000;
    });
    AddPersons(21, 500000);
    SearchAll(21);
    Cmd("delay 2 import 10000");
    Open({0, 1});
    ASSERT_EQ(ORVANTIS_ext_SetOptions("dead_ms=5000;request_ms=2000;import_ms_per_mib=0;import_end_ms=20000"), 1);
    RunToEnd();
    ASSERT_EQ(ORVANTIS_ext_SetOptions(LinkOptions().c_str()), 1);
    for (int t : {1, 2}) {
        SCOPED_TRACE(t);
        EXPECT_EQ(PersonsOn(t), 21);
        EXPECT_EQ(Row(size_t(t - 1)).dwSuccess, 21u);
        EXPECT_EQ(Row(size_t(t - 1)).dwFailed, 0u);
    }
    EXPECT_TRUE(FailureLines().empty());
}

TEST_F(Distribute, ARefusedEndFailsTheBatchOnThatTerminalOnlyWithALogLinePerPerson)
{
    Start(2);
    AddPersons(10, 3000);
    SearchAll(10);
    Cmd("fail 2 importend 2");
    Open({0, 1});
    RunToEnd();
    EXPECT_EQ(Row(0).dwSuccess, 10u);
    EXPECT_EQ(Row(0).dwFailed, 0u);
    EXPECT_EQ(Row(1).dwSuccess, 0u);
    EXPECT_EQ(Row(1).dwFailed, 10u);
    const std::vector<std::string> lines = FailureLines();
    ASSERT_EQ(lines.size(), 10u);
    EXPECT_EQ(lines[0], "1002|1|P1:List distribution failed");
    EXPECT_EQ(lines[9], "1002|1|P10:List distribution failed");
    // The terminal lists name both ticked terminals, whatever they answered.
    EXPECT_EQ(StoredTerminals(4), (std::vector<int>{1001, 1002}));
}

TEST_F(Distribute, CountsAddUpOverRunsAndTerminalListsNameEachTerminalOnce)
{
    Start(2);
    AddPersons(10, 3000);
    SearchAll(10);
    Open({1});
    // Ticked twice (a row, then select-all over the page): still one row per terminal.
    ASSERT_EQ(Control()->SelectItem(1), 1);
    ASSERT_EQ(Control()->SelectItem(0), 1);
    EXPECT_EQ(Control()->GetSelectedCount(), 2);
    RunToEnd();
    RunToEnd();
    EXPECT_EQ(Row(0).dwOwn1, 1002u) << "rows in the order of ticking";
    EXPECT_EQ(Row(0).dwSuccess, 20u);
    EXPECT_EQ(Row(1).dwSuccess, 20u);
    EXPECT_EQ(StoredTerminals(1), (std::vector<int>{1002, 1001}));
    // Unticking drops the terminal's row and its counts.
    ASSERT_EQ(Control()->UnselectItem(0), 1);
    ASSERT_EQ(Control()->SelectItem(0), 1);
    EXPECT_EQ(Row(1).dwSuccess, 0u);
    EXPECT_EQ(Row(0).dwSuccess, 20u);
}

TEST_F(Distribute, OnlyTheTickedPersonsGoWhenSomeAreTicked)
{
    Start(1);
    AddPersons(8, 3000);
    SearchAll(8);
    for (int i : {0, 2, 4}) ASSERT_EQ(Staff()->SelectItem(i), 1);
    Open({0});
    EXPECT_EQ(Control()->NumberToSend(), 3);
    RunToEnd();
    EXPECT_EQ(Row(0).dwSuccess, 3u);
    EXPECT_EQ(PersonsOn(1), 3);
    EXPECT_EQ(StoredTerminals(3), std::vector<int>{1001});
    EXPECT_TRUE(StoredTerminals(2).empty());
}

TEST_F(Distribute, AnUnreadablePictureFailsEverywhereAndStopSettlesWhatWasSent)
{
    Start(2);
    AddPersons(10, 3000, {3});
    SearchAll(10);
    Open({0, 1});
    // Stop pressed when the first row changes: person 3 has just been counted as failed.
    Control()->Task().SetSinks(
        [](size_t, const _stDeviceProgress&) { Control()->Stop(); },
        [this](const ui::BulkOutcome& outcome) {
            std::lock_guard l(seen.lock);
            ++seen.done;
            seen.outcome = outcome;
        });
    RunToEnd();
    for (size_t t : {0u, 1u}) {
        EXPECT_EQ(Row(t).dwSuccess, 2u) << "persons 1 and 2, settled by the end";
        EXPECT_EQ(Row(t).dwFailed, 1u) << "person 3, never sent";
    }
    EXPECT_EQ(PersonsOn(1), 2);
    EXPECT_EQ(PersonsOn(2), 2);
    EXPECT_TRUE(seen.outcome.cancelled);
    EXPECT_EQ(FailureLines(), (std::vector<std::string>{"1001|1|P3:List distribution failed",
                                                        "1002|1|P3:List distribution failed"}));
    EXPECT_TRUE(StoredTerminals(3).empty());
    EXPECT_TRUE(StoredTerminals(4).empty());
}

TEST_F(Distribute, ATerminalGoneOfflineFailsItsPersonsAndTheRunStillEnds)
{
    Start(2);
    AddPersons(5, 3000);
    SearchAll(5);
    Open({0, 1});
    Cmd("offline 2");  // after the dialog took its list: the old handle is addressed
    ASSERT_TRUE(WaitUntil([&] { return Online().size() == 1; }));
    RunToEnd();
    EXPECT_EQ(Row(0).dwSuccess, 5u);
    EXPECT_EQ(Row(1).dwFailed, 5u);
    EXPECT_EQ(FailureLines().size(), 5u);
}

TEST_F(Distribute, NothingTickedStartsNothing)
{
    Start(1);
    AddPersons(2, 3000);
    SearchAll(2);
    Open({});
    EXPECT_FALSE(Control()->Start());
    EXPECT_EQ(Control()->SelectItem(5), 0) << "no such terminal";
    EXPECT_EQ(PersonsOn(1), 0);
}

// The dialog as the staff page opens it, over ten terminals: two pages, ticks, the refusal without
// ticks, a run with only Stop enabled, the counts on the rows, a second run adding to them, and the
// page's ticks gone when it closes.
TEST_F(Distribute, TheDialogFromTheStaffPage)
{
    Start(10);
    AddPersons(6, 30000);
    CPersonInfoMngDlg* page = StaffPage(6);
    ASSERT_EQ(Staff()->SelectItem(1), 1);
    Staff()->ClearSelection();  // ticked and unticked again: the whole search goes
    Cmd("fail 3 importend 2 1");  // one terminal refuses the end of the first run

    std::vector<std::string> boxes;
    bool ran = false;
    plat::SetModalResponder([&](QWidget* w) {
        if (auto* box = dynamic_cast<CMessageInfoBox*>(w)) {
            boxes.push_back(ToUtf8(box->GetText()));
            return plat::IDOK;
        }
        auto* d = dynamic_cast<CPersonDistributeDlg*>(w);
        if (!d) return plat::IDCANCEL;
        ran = true;
        d->m_nFinishHoldMs = 50;
        auto cell = [&](int row, int id) { return d->m_rows[row]->CellText(id).toStdString(); };
        auto settle = [&] {
            EXPECT_TRUE(PumpUntilSettled([] {
                Control()->WaitIdle();
                return true;
            }));
        };
        settle();
        EXPECT_EQ(d->m_pager.pageCount, 2);
        EXPECT_EQ(cell(0, 1046), "6");

        d->OnClickedDistribute();
        EXPECT_EQ(boxes, std::vector<std::string>{"Please tick a device first"});

        d->OnCheckBox(2);  // row 2, then select-all: every terminal of the page once
        d->OnCheckBox(0);
        EXPECT_EQ(Control()->GetSelectedCount(), 9);
        d->TurnPage(7);
        settle();
        EXPECT_FALSE(cell(0, 1044).empty());
        EXPECT_TRUE(cell(1, 1044).empty()) << "page 2 holds the tenth terminal alone";
        d->OnCheckBox(1);
        d->TurnPage(6);
        settle();
        EXPECT_EQ(d->m_checkStates[0], 1) << "all nine rows of the page are ticked";

        for (int run : {1, 2}) {
            d->OnCommand(CPersonDistributeDlg::IDC_DISTRIBUTE, plat::BN_CLICKED);
            EXPECT_FALSE(d->Button(CPersonDistributeDlg::IDC_DISTRIBUTE)->isEnabled());
            EXPECT_FALSE(d->CloseButton()->isEnabled());
            EXPECT_TRUE(d->Button(CPersonDistributeDlg::IDC_STOP)->isEnabled());
            EXPECT_TRUE(PumpUntil([&] { return d->IsTipShown(TIP_FINISH); }));
            EXPECT_TRUE(PumpUntil([&] { return d->CloseButton()->isEnabled(); }));
            int failedRows = 0;
            for (int row = 0; row < 9; ++row) {
                const int success = std::atoi(cell(row, 1047).c_str()), failure = std::atoi(cell(row, 1048).c_str());
                EXPECT_EQ(success + failure, 6 * run) << row;
                failedRows += failure > 0;
            }
            EXPECT_LE(failedRows, 1);
        }
        uint32_t failures = 0;
        for (const _stDeviceProgress& r : Control()->ProgressRows()) failures += r.dwFailed;
        EXPECT_EQ(failures, 6u) << "the refused end of the first run";
        EXPECT_TRUE(SaveShot(d, "personnel-distribute"));

        // Stopped while a terminal owes a batch's answer: the window says that it waits for the terminals'
        // answers until the run ends.
        EXPECT_TRUE(PumpUntil([&] { return !d->IsTipShown(TIP_FINISH); }));
        Cmd("delay 1 import 3000 1");
        d->OnCommand(CPersonDistributeDlg::IDC_DISTRIBUTE, plat::BN_CLICKED);
        EXPECT_TRUE(PumpUntil([&] { return !cell(0, 1047).empty(); }));
        d->OnCommand(CPersonDistributeDlg::IDC_STOP, plat::BN_CLICKED);
        EXPECT_TRUE(d->StopNoteShown());
        EXPECT_TRUE(SaveShot(d, "personnel-distribute-stopped"));
        EXPECT_TRUE(PumpUntil([&] { return d->CloseButton()->isEnabled(); }));
        EXPECT_FALSE(d->StopNoteShown());
        d->OnCommand(CPersonDistributeDlg::IDC_CLOSE, plat::BN_CLICKED);
        return plat::IDCANCEL;
    });
    page->OnCommand(CPersonInfoMngDlg::IDC_DISTRIBUTE, plat::BN_CLICKED);
    EXPECT_TRUE(ran);
    EXPECT_EQ(Staff()->GetSelectedCount(), 0);
    EXPECT_EQ(Control()->GetItemCount(), 0) << "emptied when the dialog closed";
    EXPECT_EQ(PersonsOn(10), 6);
}

// The window while a stopped run waits for a terminal that took its batch whole and never answers (its
// answer promised for ten minutes): the note names that terminal alone and the latest end of the wait, the
// rows keep their places from Stop to the end, and Stop again ends the wait, the batch failed on its row.
// The terminals are listed in the order of their ids, so that the window opened again after the stop
// ended that terminal's link (it came back as a new session) shows them in the same places.
TEST_F(Distribute, TheWindowNamesTheTerminalItWaitsForAndStopAgainEndsTheWait)
{
    std::atomic<int> silent{0};
    simLog = [&](const std::string& line) {
        if (line.find("type=IMPORT_BATCH") != std::string::npos && line.find("result=silent") != std::string::npos)
            ++silent;
    };
    Start(3);
    AddPersons(25, 500000);
    CPersonInfoMngDlg* page = StaffPage(25);
    Cmd("silent 2 import");
    const std::string silentName = FieldText(Terminals({1002}).at(0).szDeviceName, sizeof(_stDeviceInfo{}.szDeviceName));
    ASSERT_EQ(ORVANTIS_ext_SetOptions("import_end_ms=600000"), 1);
    int opened = 0;
    std::vector<std::string> listed;
    plat::SetModalResponder([&](QWidget* w) {
        auto* d = dynamic_cast<CPersonDistributeDlg*>(w);
        if (!d) return plat::IDOK;
        ++opened;
        d->m_nFinishHoldMs = 50;
        // Name and address of each row, and the row of the silent terminal.
        auto rows = [&] {
            std::vector<std::string> out;
            for (int r = 0; r < 3; ++r)
                out.push_back(d->m_rows[r]->CellText(1044).toStdString() + "|" + d->m_rows[r]->CellText(1045).toStdString());
            return out;
        };
        EXPECT_TRUE(PumpUntilSettled([] {
            Control()->WaitIdle();
            return true;
        }));
        if (opened == 2) {
            EXPECT_EQ(rows(), listed) << "opened again: the same places";
            d->OnCommand(CPersonDistributeDlg::IDC_CLOSE, plat::BN_CLICKED);
            return plat::IDCANCEL;
        }
        listed = rows();
        EXPECT_EQ(listed.at(0).substr(0, 11), "Terminal-01");
        EXPECT_EQ(listed.at(2).substr(0, 11), "Terminal-03");
        int silentRow = -1;
        for (int r = 0; r < 3; ++r)
            if (listed[size_t(r)].rfind(silentName + "|", 0) == 0) silentRow = r;
        EXPECT_GE(silentRow, 0) << silentName;
        d->OnCheckBox(0);
        d->OnCommand(CPersonDistributeDlg::IDC_DISTRIBUTE, plat::BN_CLICKED);
        EXPECT_TRUE(PumpUntil([&] { return silent > 0; })) << "the terminal took its batch";
        d->OnCommand(CPersonDistributeDlg::IDC_STOP, plat::BN_CLICKED);
        // The note names every terminal that still owes the answer to a batch it took: the honest ones
        // while their answers are on the way (on a slow machine they still are at Stop), then the
        // silent one alone.
        auto namesTheSilentOneAlone = [&] {
            const std::string note = d->StopNoteText();
            for (const std::string& row : listed) {
                const std::string name = row.substr(0, row.find('|'));
                if ((note.find(name) != std::string::npos) != (name == silentName)) return false;
            }
            return true;
        };
        EXPECT_TRUE(PumpUntil(namesTheSilentOneAlone)) << d->StopNoteText();
        EXPECT_NE(d->StopNoteText().find("at most"), std::string::npos) << d->StopNoteText();
        EXPECT_EQ(rows(), listed) << "the rows keep their places";
        EXPECT_TRUE(SaveShot(d, "personnel-distribute-waiting"));
        d->OnCommand(CPersonDistributeDlg::IDC_STOP, plat::BN_CLICKED);
        EXPECT_TRUE(PumpUntil([&] { return d->CloseButton()->isEnabled(); }));
        EXPECT_FALSE(d->StopNoteShown());
        EXPECT_EQ(rows(), listed) << "the rows keep their places";
        if (silentRow >= 0) {
            EXPECT_EQ(d->m_rows[silentRow]->CellText(1048).toStdString(), "20");
        }
        d->OnCommand(CPersonDistributeDlg::IDC_CLOSE, plat::BN_CLICKED);
        return plat::IDCANCEL;
    });
    const void* oldHandle = Terminals({1002}).at(0).hHandle;
    page->OnCommand(CPersonInfoMngDlg::IDC_DISTRIBUTE, plat::BN_CLICKED);
    ASSERT_TRUE(WaitUntil([&] {
        const std::vector<_stDeviceInfo> online = Online();
        return online.size() == 3 && std::none_of(online.begin(), online.end(), [&](const _stDeviceInfo& t) {
                   return t.hHandle == oldHandle;
               });
    })) << "the silent terminal came back as a new session";
    page->OnCommand(CPersonInfoMngDlg::IDC_DISTRIBUTE, plat::BN_CLICKED);
    EXPECT_EQ(opened, 2);
}
