// The editor frame, answered through the modal responder: fields by id, byte limits, the first
// failing check in the message box, the save on a worker ending with the result tip and IDOK, Enter
// and Esc swallowed, and the date box's calendar. Also the file-dialog seam and the bulk task's UI side.
#include <gtest/gtest.h>

#include <QTest>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

#include "UiTestEnv.h"
#include "common/QtApp.h"
#include "platform/win/Workers.h"
#include "platform/text/Text.h"
#include "ui/BulkTaskView.h"
#include "ui/EditorFrame.h"
#include "ui/FileDialog.h"
#include "ui/MessageBoxes.h"
#include "ui/widgets/Calendar.h"
#include "ui/widgets/ColorEdit.h"
#include "ui/widgets/ComboBoxEx.h"
#include "ui/widgets/MyButton.h"
#include "ui/widgets/PngButton.h"

namespace {
// Returned by the modal responder to say that the editor was left open. If the editor ends itself
// first, its own code wins over this value, so a DoModal result of 99 proves that nothing closed
// it.
constexpr int kStaysOpen = 99;
constexpr int IDC_ACCOUNT = 9061, IDC_PASSWORD = 9062, IDC_ROLE = 1149, IDC_DAY = 1150;

// The ids of OK, Cancel and close are left at their defaults, and tests read them back from the
// spec. In limits, 31 is the bytes an edit keeps. The 20 does not stop plain letters: 31 of them
// still save, while eleven Chinese characters, 22 bytes at two each, are refused with
// tooLongMessage.
const ui::EditorSpec kSpec{
    .width = 470,
    .height = 320,
    .title = LANG_KEY("TIPS", "TIPS"),
    .ruleY = 260,
    .ok = {350, 275},
    .cancel = {250, 275},
    .fields = {{.id = IDC_ACCOUNT,
                .label = LANG_KEY("Account", "ACCOUNT INFO"),
                .labelRect = {2, 83, 113, 29},
                .rect = {125, 83, 290, 29},
                .limits = {31, 20},
                .emptyMessage = LANG_KEY("Account cannot be empty", "TIPS"),
                .tooLongMessage = LANG_KEY("Chinese account length exceeds the maximum character of 10", "TIPS")},
               {.id = IDC_PASSWORD,
                .kind = ui::FieldKind::Password,
                .rect = {125, 125, 290, 29},
                .limits = {31, 20},
                .emptyMessage = LANG_KEY("Password can not be empty", "TIPS")},
               {.id = IDC_ROLE,
                .kind = ui::FieldKind::Combo,
                .rect = {125, 167, 140, 29},
                .items = {LANG_KEY("ADMIN", "ACCOUNT INFO"), LANG_KEY("SUPER ADMIN", "ACCOUNT INFO")}},
               {.id = IDC_DAY, .kind = ui::FieldKind::Date, .rect = {125, 209, 91, 30}, .popup = {155, 115}}},
};

// What the save saw, shared with the worker (the editor may be gone when it ends).
struct SaveLog {
    // Written on the worker and read by the test. The account beside them is a plain string, so
    // the job fills it before it stores ran.
    std::atomic<bool> ran{false}, onUiThread{false};
    std::string account;
};

class FixtureEditor : public ui::EditorFrame {
public:
    FixtureEditor() : EditorFrame(kSpec) {}
    // An account equal to this is refused by Check. Left empty, it lets any typed account through.
    std::string taken;
    // What the job returns and SaveResult() then reports: 1 leads to the success tip, 2 to the
    // failure tip. Both close the editor with IDOK.
    int result = 1;
    std::shared_ptr<SaveLog> log = std::make_shared<SaveLog>();

protected:
    // An empty LangKey means no objection. Any other key is shown in a message box and the save
    // does not start.
    LangKey Check() override { return Text(IDC_ACCOUNT) == taken ? LANG_KEY("Incorrect username or password", "TIPS") : LangKey(); }
    SaveJob Collect() override
    {
        // The field text and the result are copied while the job is being built, so the worker
        // touches neither the widgets nor the editor. The copied shared pointer keeps the log
        // alive for as long as the job needs it.
        return [log = log, account = Text(IDC_ACCOUNT), result = result] {
            log->account = account;
            log->onUiThread = plat::IsUiThread();
            // Stored last, so whoever sees ran as true also sees the finished account and thread
            // flag.
            log->ran = true;
            return result;
        };
    }
};

// Both a window and a dialog page, so that it can hold the result tips, which have to remain
// visible after the editor has closed.
class Owner : public plat::Window, public CMyDialog {
public:
    void OnInitDialog() override
    {
        SetOwner(this);
        CreateTipWindows();
    }
};

class Editor : public ::testing::Test {
protected:
    void SetUp() override
    {
        TestApp();
        UseEnglishTexts();
        owner.Create(nullptr);
        owner.resize(1200, 800);
    }
    // The responder installed by Run refers to that call's locals, so it must go before anything
    // else can open a modal window. Saves still running are then waited for, up to the bound.
    void TearDown() override
    {
        plat::SetModalResponder({});
        plat::WaitWorkers(testwait::kBoundMs);
    }
    // Runs the editor modally; fill plays the user's part; message boxes are read and closed.
    int Run(FixtureEditor& editor, std::function<void(FixtureEditor&)> fill)
    {
        // One responder serves both kinds of window. When OK fails a check inside fill, the
        // message box comes back into this lambda while the editor's own call is still on the
        // stack, so boxes are told apart first and never reach fill.
        plat::SetModalResponder([&](QWidget* w) {
            if (auto* box = dynamic_cast<CMessageInfoBox*>(w)) {
                boxes.push_back(box->GetText());
                return plat::IDOK;
            }
            fill(editor);
            // A save reports back through the event loop, so events are pumped here until it is
            // over; if no save was started, the condition holds at once. Without this wait the
            // responder would return with the worker still busy.
            EXPECT_TRUE(PumpUntil([&] { return !editor.Saving(); }));
            return kStaysOpen;
        });
        // setParent without flags would turn the editor into a plain child widget, so its window
        // flags are passed along. The editor is a local of the test and dies before owner, which
        // removes it from the owner's children.
        editor.setParent(&owner, editor.windowFlags());
        editor.SetTipOwner(&owner);
        return plat::DoModal(&editor);
    }
    // Inserts one code point at a time, as typing does, so a limit cuts the text at the first
    // character that no longer fits instead of judging the whole string. Going through UCS-4 keeps
    // surrogate pairs together.
    static void Type(FixtureEditor& e, int id, const QString& text)
    {
        ColorEdit* edit = e.Edit(id);
        edit->clear();
        for (char32_t c : text.toUcs4()) edit->insert(QString::fromUcs4(&c, 1));
    }
    // Sends the OK command directly, without a mouse click, so it reaches the editor whatever
    // state the button is in.
    static void Ok(FixtureEditor& e) { e.OnCommand(e.Spec().okId, plat::BN_CLICKED); }

    Owner owner;
    // Collects over the whole test, so a test that runs several editors clears it before each one.
    std::vector<std::string> boxes;
};
}  // namespace

TEST_F(Editor, TheFirstFailingCheckIsShownAndTheEditorStays)
{
    // The expected texts are those of the English language file, which differ from the keys in the
    // spec. The first row fails on both fields yet expects one box, which shows that checking
    // stops at the first failure.
    struct Case {
        QString account, password;
        const char* box;
    } cases[] = {
        {"", "", "Account cannot be empty"},
        {"li", "", "Password cannot be empty"},
        {QString::fromUtf8("账号账号账号账号账号账"), "x", "Chinese account longer than 10 characters"},  // 22 bytes
        {"taken", "x", "Incorrect account or password"},
    };
    for (const Case& c : cases) {
        FixtureEditor editor;
        editor.taken = "taken";
        boxes.clear();
        EXPECT_EQ(Run(editor, [&](FixtureEditor& e) {
                      Type(e, IDC_ACCOUNT, c.account);
                      Type(e, IDC_PASSWORD, c.password);
                      Ok(e);
                  }),
                  kStaysOpen)
            << c.box;
        // Compared as a whole list, so a second box would fail the test as much as a wrong text.
        EXPECT_EQ(boxes, std::vector<std::string>{c.box});
        EXPECT_FALSE(editor.log->ran);
    }
}

TEST_F(Editor, OkSavesOnAWorkerAndEndsWithTheResultTip)
{
    for (int result : {1, 2}) {
        FixtureEditor editor;
        editor.result = result;
        EXPECT_EQ(Run(editor, [](FixtureEditor& e) {
                      Type(e, IDC_ACCOUNT, QString(40, 'a'));  // the edit keeps 31 bytes
                      Type(e, IDC_PASSWORD, "secret");
                      Ok(e);
                      // Holds because fill has not pumped events yet, so the result of the save
                      // cannot have been handled.
                      EXPECT_TRUE(e.Saving());
                      Ok(e);  // a second press while saving does nothing
                  }),
                  plat::IDOK);
        EXPECT_EQ(editor.SaveResult(), result);
        EXPECT_TRUE(editor.log->ran);
        EXPECT_FALSE(editor.log->onUiThread);
        EXPECT_EQ(editor.log->account, std::string(31, 'a'));
        // Asked of the owner, not the editor, which has closed by now.
        EXPECT_TRUE(owner.IsTipShown(result == 1 ? TIP_SUCCESS : TIP_FAILED));
        EXPECT_TRUE(boxes.empty());
    }
}

TEST_F(Editor, EnterAndEscDoNothingCancelAndCloseCancel)
{
    // Cancel and the close button must act alike: IDCANCEL replaces the responder's 99, and no
    // save runs.
    for (int button : {kSpec.cancelId, kSpec.closeId}) {
        FixtureEditor editor;
        EXPECT_EQ(Run(editor, [&](FixtureEditor& e) {
                      QTest::keyClick(e.Edit(IDC_ACCOUNT), Qt::Key_Return);
                      QTest::keyClick(e.Edit(IDC_ACCOUNT), Qt::Key_Escape);
                      // Checked before the button command, so that a key which closed the editor
                      // is not mistaken for the button's work.
                      EXPECT_FALSE(e.isHidden());
                      e.OnCommand(button, plat::BN_CLICKED);
                  }),
                  plat::IDCANCEL);
        EXPECT_FALSE(editor.log->ran);
    }
}

// A caption placed at the pop-up's border (the account caption at x 2) keeps its text 10 pixels off
// the border line, in its place and size.
TEST_F(Editor, CaptionsKeepOffTheLeftBorder)
{
    FixtureEditor editor;
    // Builds the controls without opening the editor modally, so it can be drawn into an image
    // straight away.
    editor.EnsureInitialised();
    const QImage shot = editor.grab().toImage().convertToFormat(QImage::Format_RGB32);
    // The label itself still starts at x 2, so the gap to the border has to come from inside it.
    EXPECT_EQ(editor.FieldLabel(IDC_ACCOUNT)->geometry(), QRect(2, 83, 113, 29));
    int firstInk = -1;
    // Scans column by column, from just inside the border line, over the label's 29 rows for the
    // first pixel that is not background. The inner break leaves only the row loop; firstInk then
    // ends the outer one.
    for (int x = 1; x < 60 && firstInk < 0; ++x)
        for (int y = 83; y < 83 + 29; ++y)
            if (QColor(shot.pixel(x, y)) != QColor(4, 34, 58)) {
                firstInk = x;
                break;
            }
    // If no caption was drawn at all, firstInk is still -1 and this fails too.
    EXPECT_GE(firstInk, 10);
}

// Check boxes of one group are a radio set, others toggle on their own; Esc may run OK like Enter.
TEST_F(Editor, GroupedCheckBoxesAreARadioSetAndEscMayRunOk)
{
    ui::EditorSpec spec{.width = 300, .height = 200, .escRunsOk = true};
    // Boxes 1 and 2 share group 7 and form the radio set. Box 3 has group 0, which means no group.
    for (int id : {1, 2, 3}) spec.fields.push_back({.id = id, .kind = ui::FieldKind::Check, .rect = {20 * id, 60, 18, 18}, .group = id < 3 ? 7 : 0});
    ui::EditorFrame editor(spec);
    plat::SetModalResponder([&](QWidget*) {
        auto press = [&](int id) { QTest::mouseClick(editor.CheckBox(id), Qt::LeftButton); };
        auto state = [&] { return std::vector<bool>{editor.Checked(1), editor.Checked(2), editor.Checked(3)}; };
        press(2);
        EXPECT_EQ(state(), (std::vector<bool>{false, true, false}));
        press(1);
        press(1);  // the checked one stays checked
        EXPECT_EQ(state(), (std::vector<bool>{true, false, false}));
        // Pressing 3 leaves the pair alone, and pressing 2 then moves the pair's mark from 1
        // without clearing 3, giving false, true, true.
        press(3);
        press(2);
        EXPECT_EQ(state(), (std::vector<bool>{false, true, true}));
        press(3);
        EXPECT_EQ(state(), (std::vector<bool>{false, true, false})) << "a box of no group toggles";
        QTest::keyClick(&editor, Qt::Key_Escape);
        // Lets whatever OK has posted run before the responder returns; the test needs the editor
        // to have ended with IDOK by then.
        QCoreApplication::processEvents();
        return kStaysOpen;
    });
    EXPECT_EQ(plat::DoModal(&editor), plat::IDOK);
}

TEST_F(Editor, ComboAndDateFields)
{
    // Fixes today as a leap day, so that a click on the today line has a known result whenever the
    // test runs.
    CYearMonthDayInfo::SetTodayProvider([](int* y, int* m, int* d) { *y = 2024, *m = 2, *d = 29; });
    FixtureEditor editor;
    Run(editor, [](FixtureEditor& e) {
        EXPECT_EQ(e.Combo(IDC_ROLE)->GetCount(), 2);
        ui::DateBox* day = e.Date(IDC_DAY);
        // Starts from another date, so the later 20240229 can only come from the click.
        day->SetDate(2019, 1, 1);
        day->OpenCalendar();
        EXPECT_TRUE(day->Calendar()->isVisible());
        // The spec gives the pop-up place in editor coordinates, while the calendar is positioned
        // on the screen, hence the mapping.
        EXPECT_EQ(day->Calendar()->pos(), e.mapToGlobal(QPoint(155, 115)));
        QTest::mouseClick(day->Calendar(), Qt::LeftButton, {}, QPoint(100, 175));  // the today line
        // Packs the date into one number: 2024 * 10000 + 2 * 100 + 29 = 20240229.
        EXPECT_EQ(day->Year() * 10000 + day->Month() * 100 + day->Day(), 20240229);
        EXPECT_FALSE(day->Calendar()->isVisible());
    });
    // The provider is static and would otherwise hand the fixed day to later tests in the same
    // process.
    CYearMonthDayInfo::SetTodayProvider(nullptr);
}

// The values of an editor are those of its fields, each kind named once a field; an editor opened
// again takes an earlier one's edits back, and they stay edits.
TEST_F(Editor, ItsValuesAreItsFieldsAndAnEditorOpenedAgainTakesItsEditsBack)
{
    // Counts the values whose name starts with a kind; rfind with position 0 is a prefix test, so
    // "date" matches "date0".
    auto kinds = [](const ui::FieldValues& values, const std::string& kind) {
        return std::count_if(values.begin(), values.end(), [&](const auto& v) { return v.first.rfind(kind, 0) == 0; });
    };
    FixtureEditor first;
    ui::FieldValues edits;
    Run(first, [&](FixtureEditor& e) {
        const ui::FieldValues opened = e.ValuesNow();
        EXPECT_EQ(kinds(opened, "date"), 1);
        EXPECT_EQ(kinds(opened, "time"), 0);
        EXPECT_EQ(kinds(opened, "list"), 1);
        // Edits are the differences from the values the editor opened with, so there are none
        // before the first change.
        EXPECT_EQ(e.Edits(), ui::FieldValues{});
        e.Date(IDC_DAY)->SetDate(2019, 1, 1);
        Type(e, IDC_ACCOUNT, "ann");
        edits = e.Edits();
    });
    // A name is the kind plus a number counted from 0. The untouched password and combo do not
    // appear.
    EXPECT_EQ(edits, (ui::FieldValues{{"date0", "2019-01-01"}, {"text0", "ann"}}));
    FixtureEditor again;
    // Handed over before the editor opens, and in place by the time fill runs.
    again.KeepEdits(edits);
    Run(again, [&](FixtureEditor& e) {
        EXPECT_EQ(e.Text(IDC_ACCOUNT), "ann");
        EXPECT_EQ(e.Date(IDC_DAY)->Year() * 10000 + e.Date(IDC_DAY)->Month() * 100 + e.Date(IDC_DAY)->Day(), 20190101);
        // The restored values still count as edits: they are compared with what the editor would
        // have opened with, not taken as the new starting point.
        EXPECT_EQ(e.Edits(), edits);
    });
}

namespace {
constexpr int IDC_BEGIN = 2001, IDC_END = 2002, IDC_NOTE = 2003, IDC_PHONE = 2004, IDC_RADIX = 2005, IDC_MORE = 2006;

// The field kinds of the larger editors: two time boxes, a clickable label, a button of its own, a
// text field of a few characters and one of digits only.
class TimeEditor : public ui::EditorFrame {
public:
    TimeEditor()
        : EditorFrame({.width = 649,
                       .height = 300,
                       .title = LANG_KEY("TIPS", "TIPS"),
                       .fields = {{.id = IDC_BEGIN, .kind = ui::FieldKind::Time, .rect = {20, 60, 140, 29}},
                                  {.id = IDC_END, .kind = ui::FieldKind::Time, .rect = {180, 60, 140, 29}},
                                  {.id = IDC_NOTE, .rect = {20, 100, 140, 29}, .maxChars = 5},
                                  {.id = IDC_PHONE, .rect = {180, 100, 140, 29}, .digitsOnly = true},
                                  {.id = IDC_RADIX,
                                   .kind = ui::FieldKind::Label,
                                   .label = LANG_KEY("OK", "TIPS"),
                                   .labelRect = {340, 100, 70, 29},
                                   .clickable = true},
                                  {.id = IDC_MORE, .kind = ui::FieldKind::Button, .label = LANG_KEY("OK", "TIPS"), .rect = {430, 100, 0, 0}}}})
    {
    }
    std::vector<int> commands;
    void OnCommand(int id, int code) override
    {
        // Recorded before the base class acts, so the log holds the command whatever the base does
        // with it.
        commands.push_back(id);
        EditorFrame::OnCommand(id, code);
    }
};

void ClickPart(ui::TimeBox* box, int part) { QTest::mouseClick(box, Qt::LeftButton, {}, ui::TimeBox::PartRect(part).center()); }
}  // namespace

TEST_F(Editor, TimeBoxesTakeDigitsAndArrowsUntilATextFieldIsPressed)
{
    TimeEditor editor;
    editor.setParent(&owner, editor.windowFlags());
    plat::SetModalResponder([&](QWidget*) {
        ui::TimeBox* begin = editor.Time(IDC_BEGIN);
        ui::TimeBox* end = editor.Time(IDC_END);
        begin->SetTime(0, 0, 0);
        end->SetTime(23, 59, 0);
        // A digit joins the one before it if the number stays in range, otherwise it starts
        // afresh. On an hour, 2 then 3 gives 23, but 2 then 5 would be 25, so 5 remains; 1, 9, 4
        // passes through 19 and ends at 4.
        struct Case {
            const char* what;
            ui::TimeBox* box;
            int part;
            const char* keys;
            int expected;
        } cases[] = {
            {"2 then 3 on an hour", begin, ui::TIME_HOUR, "23", 23},
            {"2 then 5 on an hour", begin, ui::TIME_HOUR, "25", 5},
            {"1, 9, 4 on an hour", begin, ui::TIME_HOUR, "194", 4},
            {"4 then 5 on a minute", begin, ui::TIME_MINUTE, "45", 45},
            {"then 6", begin, ui::TIME_MINUTE, "456", 6},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.what);
            // Resets the box, and the click then selects the part anew, so digits of the previous
            // row do not run into this one.
            c.box->SetTime(0, 0, 0);
            ClickPart(c.box, c.part);
            for (const char* k = c.keys; *k; ++k)  // typed while another control has the focus
                QTest::keyClick(editor.Edit(IDC_PHONE), Qt::Key(Qt::Key_0 + (*k - '0')));
            EXPECT_EQ(c.part == ui::TIME_HOUR ? c.box->Hour() : c.box->Minute(), c.expected);
            // The digits were sent to this field but went to the time box, so the field must still
            // be empty.
            EXPECT_EQ(editor.Text(IDC_PHONE), "");
        }
        // The arrows step the box's own selected part, wrapping.
        begin->SetTime(23, 0, 0);
        ClickPart(begin, ui::TIME_HOUR);
        QTest::mouseClick(begin, Qt::LeftButton, {}, ui::TimeBox::UpArrow().center());
        EXPECT_EQ(begin->Hour(), 0);
        ClickPart(end, ui::TIME_SECOND);
        // The seconds were set to 0, so one step down wraps to 59.
        QTest::mouseClick(end, Qt::LeftButton, {}, ui::TimeBox::DownArrow().center());
        EXPECT_EQ(end->Second(), 59);
        EXPECT_EQ(begin->Selected(), ui::TIME_HOUR);  // still highlighted, no longer typed into
        EXPECT_EQ(editor.TypingTarget(), end);
        // A press into a text field ends the time typing: digits reach the field again.
        QTest::mouseClick(editor.Edit(IDC_PHONE), Qt::LeftButton);
        EXPECT_EQ(editor.TypingTarget(), nullptr);
        // A sum of 0 shows that neither box has a part selected any more.
        EXPECT_EQ(begin->Selected() + end->Selected(), 0);
        // digitsOnly drops the letter and keeps what follows it, giving 123; maxChars of 5 below
        // cuts abcdefg to abcde.
        QTest::keyClicks(editor.Edit(IDC_PHONE), "12a3");
        EXPECT_EQ(editor.Text(IDC_PHONE), "123");
        QTest::keyClicks(editor.Edit(IDC_NOTE), "abcdefg");
        EXPECT_EQ(editor.Text(IDC_NOTE), "abcde");
        // Labels that answer a press and buttons of the editor's own send their commands.
        QTest::mouseClick(editor.FieldLabel(IDC_RADIX), Qt::LeftButton);
        editor.Ctrl<CMyButton>(IDC_MORE)->click();
        // The exact list also shows that the earlier clicks on time boxes and text fields sent no
        // command.
        EXPECT_EQ(editor.commands, (std::vector<int>{IDC_RADIX, IDC_MORE}));
        editor.ShowField(IDC_RADIX, false);
        EXPECT_TRUE(editor.FieldLabel(IDC_RADIX)->isHidden());
        return plat::IDCANCEL;
    });
    EXPECT_EQ(plat::DoModal(&editor), plat::IDCANCEL);
}

namespace {
constexpr int IDC_WITH = 2011;

// A job pop-up that stays open: an OK of its own text, its own tips, a check box with pictures of its
// own; its job is held until the test lets it go.
class JobEditor : public ui::EditorFrame {
public:
    JobEditor()
        : EditorFrame({.width = 350,
                       .height = 280,
                       .title = LANG_KEY("TIPS", "TIPS"),
                       .okId = 1013,
                       .cancelId = 0,
                       .closeId = 1014,
                       .fields = {{.id = IDC_WITH, .kind = ui::FieldKind::Check, .rect = {227, 168, 0, 0},
                                   .checkPictures = {663, 663, 664, 664}}},
                       .okText = LANG_KEY("CANCEL", "TIPS"),
                       .stayOpen = true,
                       .tips = {107, 92}})
    {
    }
    bool giveJob = true;
    // Polled by the worker, hence atomic. It must be set once a job has started, or the job never
    // ends.
    std::atomic<bool> release{false};
    std::vector<int> results;

protected:
    SaveJob Collect() override
    {
        // An empty job tells the editor that there is nothing to run, so OK has no effect.
        if (!giveJob) return {};
        // Captures the editor itself, unlike FixtureEditor's job, so the editor must outlive the
        // worker. The test ensures this by waiting until Saving() is false before it returns.
        return [this] {
            while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(2));
            return 16;
        };
    }
    // Called with the job's return value, here 16; the editor stays open afterwards.
    void OnJobDone(int result) override { results.push_back(result); }
};
}  // namespace

TEST_F(Editor, AStayOpenEditorRunsItsJobAndStays)
{
    JobEditor editor;
    editor.setParent(&owner, editor.windowFlags());
    plat::SetModalResponder([&](QWidget*) {
        EXPECT_EQ(editor.Ctrl<CMyButton>(1013)->text(), "Cancel");  // its own OK text
        EXPECT_FALSE(editor.Checked(IDC_WITH));
        editor.SetChecked(IDC_WITH, true);
        editor.RunTip(TIP_FINISH);
        EXPECT_EQ(editor.m_tips[4]->pos(), QPoint(107, 92));
        // No job (a file dialog cancelled): nothing happens.
        editor.giveJob = false;
        editor.OnClickedOK();
        EXPECT_FALSE(editor.Saving());
        EXPECT_FALSE(editor.isHidden());
        // A job: buttons and the check box wait for it, a press on them does nothing.
        editor.giveJob = true;
        editor.OnClickedOK();
        // The job is held back by release, so this state lasts and the checks below do not race
        // the worker.
        EXPECT_TRUE(editor.Saving());
        EXPECT_FALSE(editor.CheckBox(IDC_WITH)->isEnabled());
        EXPECT_FALSE(editor.Ctrl<CMyButton>(1014)->isEnabled());
        // Sent straight to OnCommand, past the disabled button: the editor itself has to ignore a
        // close while its job runs.
        editor.OnCommand(1014, plat::BN_CLICKED);
        EXPECT_FALSE(editor.isHidden());
        editor.release = true;
        EXPECT_TRUE(PumpUntil([&] { return !editor.Saving(); }));
        // The result has been delivered by the time Saving() turns false, and exactly once.
        EXPECT_EQ(editor.results, std::vector<int>{16});
        EXPECT_FALSE(editor.isHidden());
        EXPECT_TRUE(editor.CheckBox(IDC_WITH)->isEnabled());
        // Being disabled during the job must not lose the user's choice.
        EXPECT_TRUE(editor.Checked(IDC_WITH));
        editor.OnCommand(1014, plat::BN_CLICKED);  // the close button ends it
        return kStaysOpen;
    });
    EXPECT_EQ(plat::DoModal(&editor), plat::IDCANCEL);
}

TEST(FileDialog, TheResponderAnswersAndNoDialogShows)
{
    TestApp();
    std::vector<ui::FileDialogKind> asked;
    ui::SetFileDialogResponder([&](const ui::FileDialogRequest& r) {
        asked.push_back(r.kind);
        return r.kind == ui::FileDialogKind::Save ? std::string("/tmp/out.xls") : std::string();
    });
    EXPECT_EQ(ui::ChooseFile({.kind = ui::FileDialogKind::Save, .defaultSuffix = "xls"}), "/tmp/out.xls");
    EXPECT_EQ(ui::ChooseFile({.kind = ui::FileDialogKind::Folder}), "");
    EXPECT_EQ(asked, (std::vector<ui::FileDialogKind>{ui::FileDialogKind::Save, ui::FileDialogKind::Folder}));
    // The responder is global and refers to the local list, so it is removed before that list goes
    // out of scope.
    ui::SetFileDialogResponder({});
}

TEST(BulkTaskView, ReportsReachThePageOnTheUiThreadInOrder)
{
    TestApp();
    ui::BulkTask<int> task;
    task.SetTargets({0, 0, 0});
    QWidget page;
    std::vector<std::pair<size_t, int>> rows;
    bool onUi = true, finished = false;
    // Connected before Start, so that no report can be missed. The second callback sets finished
    // only if all three targets succeeded; otherwise the wait below fails.
    ui::PostBulkTo<int>(
        task, &page,
        [&](size_t i, const int& value) {
            // Accumulates over the reports: one arriving on another thread leaves it false for
            // good.
            onUi = onUi && plat::IsUiThread();
            rows.emplace_back(i, value);
        },
        [&](const ui::BulkOutcome& o) { finished = o.succeeded == 3; });
    // Each target is changed in place through the reference, from 0 to its index plus one, and the
    // comma expression then returns true to count it as a success. The page receives the pairs 0
    // and 1, 1 and 2, 2 and 3.
    task.Start("count", [](auto& job) { job.ForEachTarget([](size_t i, int& v) { return (v = int(i) + 1), true; }); });
    ASSERT_TRUE(PumpUntil([&] { return finished; }));
    EXPECT_TRUE(onUi);
    EXPECT_EQ(rows, (std::vector<std::pair<size_t, int>>{{0, 1}, {1, 2}, {2, 3}}));
}
