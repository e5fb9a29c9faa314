// The person editor run modally and answered through the modal responder, over the platform's own
// databases and, for the target list, simulated terminals on the test's loopback block: the checks of
// OK in their order, the staff and visitor controls, the validity window typed part by part, the card
// radix, the preset of a stored person (its department chosen only after the lists loaded), the
// target list six to a page, OK and Cancel held while an ID card is read, the hand-over to the save,
// and the screenshots.
// The person records are packed: a field checked is copied first (+p.dwField), since the checks bind
// references, which a packed field cannot take.
#include <QTest>

#include <fcntl.h>
#include <spawn.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>

#include "common/QtApp.h"
#include "personnel/Cameras.h"
#include "personnel/core/PersonInfoMngControl.h"
#include "personnel/core/PictureFile.h"
#include "personnel/PersonInfoWndControl.h"
#include "personnel/PersonInfoWndDlg.h"
#include "tests/personnel/PersonnelFixture.h"
#include "ui/MessageBoxes.h"
#include "ui/widgets/ColorEdit.h"
#include "ui/widgets/ComboBoxEx.h"
#include "ui/widgets/ImageWnd.h"
#include "ui/widgets/MyButton.h"
#include "ui/widgets/PngButton.h"

namespace {
using Dlg = CPersonInfoWndDlg;
// Run's responder returns this once fill is done. It is the result only while the editor is still
// open; an editor that OK or Cancel has ended reports IDOK or IDCANCEL instead, so the value must
// differ from both.
constexpr int kStaysOpen = 99;

// The label goes into the image, so two labels can stand for two different pictures. The string is
// only a byte container: JPEG data may hold zero bytes, so its length has to travel beside data()
// as dwPicSize.
std::string Face(const std::string& label)
{
    const std::vector<uint8_t> jpeg = sim::MakeJpeg(106, 138, label);
    return std::string(jpeg.begin(), jpeg.end());
}

// A stored person as the list pages hand it over (texts ANSI).
struct Stored {
    _stPersonItem person{};
    _stPersonExtraItem extra{};
};

class PersonEditor : public PersonnelFixture {
protected:
    // The camera numbers 0 and 2 leave a gap, and the second name holds a two-byte UTF-8 character
    // that the camera list must show unchanged. Start() is left to each test, because the number
    // of simulated terminals differs.
    void SetUp() override
    {
        TestApp();
        personnel::SetCameraEnumerator([] {
            return std::vector<personnel::CameraDevice>{{0, "USB Camera"}, {2, "Kamera \xC3\xBC"}};
        });
    }
    // These hooks outlive a test body, and the lambdas put into them capture locals of Run and of
    // the tests by reference. They are cleared here so that nothing later calls into locals that
    // are gone.
    void TearDown() override
    {
        plat::SetModalResponder({});
        personnel::SetCameraEnumerator(nullptr);
        personnel::SetIdCardReader(nullptr);
        PersonnelFixture::TearDown();
    }
    // Runs the editor; fill plays the user's part once the lists are loaded; message boxes are read
    // and closed. Returns the editor's end (kStaysOpen when it did not end).
    int Run(Dlg& editor, const std::function<void(Dlg&)>& fill, bool waitForLists = true)
    {
        // Each run starts with no recorded boxes, so a test that opens several editors compares
        // only the messages of the latest one.
        boxes.clear();
        // The responder answers each modal window, so it is entered again while fill is still
        // running: a press on OK inside fill may raise a message box. The box branch has to come
        // first, otherwise the nested call would run fill a second time.
        plat::SetModalResponder([&](QWidget* w) {
            if (auto* box = dynamic_cast<CMessageInfoBox*>(w)) {
                boxes.push_back(ToUtf8(box->GetText()));
                return plat::IDOK;
            }
            // Passing false lets a test look at the editor before its lists are in; fill must then
            // wait for them itself.
            if (waitForLists) {
                EXPECT_TRUE(PumpUntil([&] { return editor.ListsLoaded(); }));
            }
            EXPECT_TRUE(PumpUntil([&] { return !editor.PictureCheckRunning(); }));  // a preset picture's
            fill(editor);
            return kStaysOpen;
        });
        return plat::DoModal(&editor);
    }
    // Characters go in one at a time, so the box's own length limit acts as it does for a typist:
    // 30 letters typed into the name box leave 27. Going through UCS-4 inserts a character outside
    // the BMP, such as an emoji, whole and not as two surrogate halves. The clear drops preset
    // text first.
    static void Type(Dlg& e, int id, const QString& text)
    {
        ColorEdit* edit = e.Edit(id);
        edit->clear();
        for (char32_t c : text.toUcs4()) edit->insert(QString::fromUcs4(&c, 1));
    }
    // Calls the command handler directly with a click code. No mouse event is made, so a press
    // says nothing about whether the button can be seen or reached; the tests check visibility
    // apart from it.
    static void Press(Dlg& e, int id) { e.OnCommand(id, plat::BN_CLICKED); }
    static void ClickPart(ui::TimeBox* box, int part)
    {
        QTest::mouseClick(box, Qt::LeftButton, {}, ui::TimeBox::PartRect(part).center());
    }
    // The keys go to the name box on purpose: it keeps the focus while a part of a time box is
    // chosen, and the editor has to pass the digits on to the part clicked last. Only characters 0
    // to 9 may be given, since the key is worked out as Key_0 plus the digit.
    static void TypeDigits(Dlg& e, const char* digits)
    {
        for (const char* d = digits; *d; ++d) QTest::keyClick(e.Edit(Dlg::IDC_NAME), Qt::Key(Qt::Key_0 + (*d - '0')));
    }
    // A new editor with a picture, as the snapshot page opens one.
    static void WithPicture(Dlg& e, const std::string& picture = Face("face"))
    {
        _stPersonItem p{};
        p.dwPicSize = int32_t(picture.size());
        e.SetPersonData("", &p, nullptr, picture.data());
    }
    // Converts an ANSI field to UTF-8 for comparing with literals. Where a check is about the
    // stored length in bytes, the tests use FieldText directly, because the conversion changes the
    // length of Chinese text.
    static std::string Text(const char* field, size_t n) { return ToUtf8(FieldText(field, n)); }

    // Texts of the message boxes of the latest run, in UTF-8 and in the order they appeared.
    std::vector<std::string> boxes;
};

}  // namespace

TEST_F(PersonEditor, OkChecksEachFieldInTurn)
{
    Start(0);
    // A live person holds card 777.
    _stPersonItem holder{};
    // This record makes 777 a taken number for the two duplicate cases below. A dwMjCardFrom of 2
    // goes with a card that is set; the cases without a card expect 0 there.
    _stPersonExtraItem none{};
    holder.dwMjCardFrom = 2;
    holder.dwMjCardNo = 777;
    holder.dwCustomizeID = 9;
    ASSERT_EQ(Db()->InsertPersonItem("", "", holder, none), 1);

    // Each of these characters takes two bytes in CP936, so this is 20 bytes, exactly the name
    // limit. The cases below build their byte lengths from it.
    const QString tenChinese = QString::fromUtf8("一二三四五六七八九十");
    // One row is one editor run: fill types, OK is pressed, then either the one message in box is
    // expected or the editor ends and check looks at the records. Rows differ from a passing entry
    // in one point, so the message shows which check stopped OK.
    struct Case {
        const char* what;
        int mode;
        std::function<void(Dlg&)> fill;
        const char* box;  // nullptr: OK ends the editor
        std::function<void(const _stPersonItem&, const _stPersonExtraItem&)> check = {};
        bool picture = true;
    } cases[] = {
        {"no picture", Dlg::MODE_ADD_STAFF, [](Dlg& e) { Type(e, Dlg::IDC_NAME, "Ann"); }, "A photo is needed", {}, false},
        {"10 Chinese characters (20 bytes)", Dlg::MODE_ADD_STAFF, [&](Dlg& e) { Type(e, Dlg::IDC_NAME, tenChinese); }, nullptr,
         [&](const _stPersonItem& p, const _stPersonExtraItem&) { EXPECT_EQ(Text(p.szName, 32), tenChinese.toStdString()); }},
        {"11 Chinese characters (22 bytes)", Dlg::MODE_ADD_STAFF,
         [&](Dlg& e) { Type(e, Dlg::IDC_NAME, tenChinese + QString::fromUtf8("一")); },
         "Enter a name of at most 31 letters or 10 Chinese characters"},
        {"27 letters, the box's limit", Dlg::MODE_ADD_STAFF, [](Dlg& e) { Type(e, Dlg::IDC_NAME, QString(30, 'a')); }, nullptr,
         [](const _stPersonItem& p, const _stPersonExtraItem&) { EXPECT_EQ(Text(p.szName, 32), std::string(27, 'a')); }},
        {"no name", Dlg::MODE_ADD_STAFF, [](Dlg&) {}, "Enter a name of at most 31 letters or 10 Chinese characters"},
        {"a character without a CP936 form", Dlg::MODE_ADD_STAFF,
         [](Dlg& e) { Type(e, Dlg::IDC_NAME, QString::fromUtf8("Ann 😀")); }, "The entry has characters that cannot be saved"},
        {"an ID number of 31 bytes", Dlg::MODE_ADD_STAFF,
         [&](Dlg& e) {
             // 15 Chinese characters make 30 bytes and the X makes 31, which leaves one byte of
             // the 32-byte field for the closing zero.
             Type(e, Dlg::IDC_NAME, "Ann");
             Type(e, Dlg::IDC_ID_NUMBER, tenChinese + QString::fromUtf8("一二三四五") + "X");
         },
         nullptr, [](const _stPersonItem& p, const _stPersonExtraItem&) { EXPECT_EQ(FieldText(p.szIDCard, 32).size(), 31u); }},
        {"an ID number of 32 bytes, as a card reader fills it", Dlg::MODE_ADD_STAFF,
         [&](Dlg& e) {
             Type(e, Dlg::IDC_NAME, "Ann");
             // Set in one go and not typed, as a reader would do it. 16 characters of two bytes
             // are 32 bytes, one more than the case above, so no room is left for the closing
             // zero.
             e.Edit(Dlg::IDC_ID_NUMBER)->setText(tenChinese + QString::fromUtf8("一二三四五六"));
         },
         "ID number longer than 18 characters"},
        {"card 1a in hexadecimal", Dlg::MODE_ADD_STAFF,
         [](Dlg& e) {
             Type(e, Dlg::IDC_NAME, "Ann");
             // The radix is switched before typing, because the switch rewrites whatever the card
             // box holds.
             Press(e, Dlg::IDC_RADIX);
             Type(e, Dlg::IDC_CARD, "1a");
         },
         nullptr,
         [](const _stPersonItem& p, const _stPersonExtraItem& x) {
             // The text 1a is read in base 16 as 1 * 16 + 10 = 26. The number is stored by value
             // and the radix separately in the companion, while the card's text field is decimal
             // whatever radix was shown.
             EXPECT_EQ(+p.dwMjCardFrom, 2);
             EXPECT_EQ(+p.dwMjCardNo, 26u);
             EXPECT_EQ(+x.dwMjCardNoBase, 16);
             EXPECT_EQ(Text(p.szRFIDCard, 18), "26");
         }},
        {"card 00 and letters in decimal are no card", Dlg::MODE_ADD_STAFF,
         [](Dlg& e) {
             Type(e, Dlg::IDC_NAME, "Ann");
             Type(e, Dlg::IDC_CARD, "00");
         },
         nullptr, [](const _stPersonItem& p, const _stPersonExtraItem&) { EXPECT_EQ(+p.dwMjCardFrom, 0); }},
        {"letters in decimal", Dlg::MODE_ADD_STAFF,
         [](Dlg& e) {
             Type(e, Dlg::IDC_NAME, "Ann");
             Type(e, Dlg::IDC_CARD, "abc");
         },
         nullptr, [](const _stPersonItem& p, const _stPersonExtraItem&) { EXPECT_EQ(+p.dwMjCardFrom, 0); }},
        {"the largest card number", Dlg::MODE_ADD_STAFF,
         [](Dlg& e) {
             Type(e, Dlg::IDC_NAME, "Ann");
             // 4294967295 is the largest value of 32 unsigned bits. The next case is one above,
             // which would wrap to 0 if it were cut to 32 bits, so it has to be refused and not
             // taken as "no card".
             Type(e, Dlg::IDC_CARD, "4294967295");
         },
         nullptr, [](const _stPersonItem& p, const _stPersonExtraItem&) { EXPECT_EQ(+p.dwMjCardNo, 4294967295u); }},
        {"a card number one above", Dlg::MODE_ADD_STAFF,
         [](Dlg& e) {
             Type(e, Dlg::IDC_NAME, "Ann");
             Type(e, Dlg::IDC_CARD, "4294967296");
         },
         "Card numbers go from 1 to 4294967295, please re-enter"},
        {"a negative card number", Dlg::MODE_ADD_STAFF,
         [](Dlg& e) {
             Type(e, Dlg::IDC_NAME, "Ann");
             // Converted to 32 unsigned bits, -1 would become 4294967295, a number the case above
             // accepts. The sign therefore has to be caught before the range check can mean
             // anything.
             Type(e, Dlg::IDC_CARD, "-1");
         },
         "Card numbers go from 1 to 4294967295, please re-enter"},
        {"a card a live person holds, new person", Dlg::MODE_ADD_STAFF,
         [](Dlg& e) {
             Type(e, Dlg::IDC_NAME, "Ann");
             Type(e, Dlg::IDC_CARD, "777");
         },
         "This card number is in use already"},
        {"the same card when a person is changed", Dlg::MODE_EDIT_STAFF,
         [](Dlg& e) {
             Type(e, Dlg::IDC_NAME, "Ann");
             // The same number that stops a new person is accepted in edit mode: OK ends the
             // editor and the number is kept.
             Type(e, Dlg::IDC_CARD, "777");
         },
         nullptr, [](const _stPersonItem& p, const _stPersonExtraItem&) { EXPECT_EQ(+p.dwMjCardNo, 777u); }},
        {"address of 46 bytes with Chinese", Dlg::MODE_ADD_STAFF,
         [](Dlg& e) {
             Type(e, Dlg::IDC_NAME, "Ann");
             // Three Chinese characters are 6 bytes and the 40 letters bring the address to 46,
             // the bytes of 23 Chinese characters. The next case has 42 letters, 48 bytes in all,
             // and is refused.
             Type(e, Dlg::IDC_ADDRESS, QString::fromUtf8("北京市") + QString(40, 'x'));
         },
         nullptr, [](const _stPersonItem& p, const _stPersonExtraItem&) { EXPECT_EQ(FieldText(p.szAddress, 72).size(), 46u); }},
        {"address of 48 bytes with Chinese", Dlg::MODE_ADD_STAFF,
         [](Dlg& e) {
             Type(e, Dlg::IDC_NAME, "Ann");
             Type(e, Dlg::IDC_ADDRESS, QString::fromUtf8("北京市") + QString(42, 'x'));
         },
         "Chinese address longer than 23 characters"},
        {"a visitor with untouched rules", Dlg::MODE_ADD_VISITOR, [](Dlg& e) { Type(e, Dlg::IDC_NAME, "Vic"); }, nullptr,
         [](const _stPersonItem& p, const _stPersonExtraItem&) {
             // With no rule chosen a visitor still gets a window, the whole of the current day,
             // and bUserValidList is 1. Choosing the time rule in the next case gives 2.
             const store::LocalTime t = store::Now();
             EXPECT_EQ(+p.bUserValidList, 1);
             EXPECT_EQ(store::DateTimeText(p.ValidBeginTime), store::DateText(t.year, t.month, t.day) + " 00:00:00");
             EXPECT_EQ(store::DateTimeText(p.ValidEndTime), store::DateText(t.year, t.month, t.day) + " 23:59:59");
         }},
        {"begin equal to end", Dlg::MODE_ADD_VISITOR,
         [](Dlg& e) {
             Type(e, Dlg::IDC_NAME, "Vic");
             Press(e, Dlg::IDC_TIME_SETTING);
             // The end is left at its preset 23:59:59, so begin and end fall on the same second. A
             // window of that kind is accepted; only a begin later than the end is refused.
             e.Time(Dlg::IDC_BEGIN_TIME)->SetTime(23, 59, 59);
         },
         nullptr, [](const _stPersonItem& p, const _stPersonExtraItem&) { EXPECT_EQ(+p.bUserValidList, 2); }},
        {"end one second before begin", Dlg::MODE_ADD_VISITOR,
         [](Dlg& e) {
             Type(e, Dlg::IDC_NAME, "Vic");
             Press(e, Dlg::IDC_DATE_SETTING);
             // Both dates stay on the same day, so begin 00:00:01 against end 00:00:00 is the
             // smallest step past the limit.
             e.Time(Dlg::IDC_END_TIME)->SetTime(0, 0, 0);
             e.Time(Dlg::IDC_BEGIN_TIME)->SetTime(0, 0, 1);
         },
         "The start of the validity cannot be after its end"},
        {"host of 11 Chinese characters", Dlg::MODE_ADD_VISITOR,
         [&](Dlg& e) {
             Type(e, Dlg::IDC_NAME, "Vic");
             Type(e, Dlg::IDC_HOST, tenChinese + QString::fromUtf8("一"));
         },
         "Name of the person visited longer than 10 Chinese characters"},
    };
    // The count is read with the C prefixes: 0x10 is 16 and 010 is octal 8. 08 is refused because
    // 8 is no octal digit, and zero, a negative number and an empty box are refused too.
    struct Count {
        const char* typed;
        unsigned passes;  // 0: refused
    } counts[] = {{"0x10", 16}, {"010", 8}, {"0", 0}, {"08", 0}, {"-3", 0}, {"", 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Dlg editor(c.mode);
        if (c.picture) WithPicture(editor);
        // An edit needs a person with an ID, so the record WithPicture gave is taken back, given
        // one and set again. The picture has to be passed once more, with its size in the record
        // matching the bytes.
        if (c.mode == Dlg::MODE_EDIT_STAFF) {
            _stPersonItem p = editor.Person();
            p.dwID = 1;
            p.dwPicSize = int32_t(Face("face").size());
            editor.SetPersonData("", &p, nullptr, Face("face").data());
        }
        const int end = Run(editor, [&](Dlg& e) {
            c.fill(e);
            Press(e, Dlg::IDC_OK);
        });
        if (c.box) {
            EXPECT_EQ(end, kStaysOpen);
            // Comparing the whole list demands exactly one box: OK must stop at the first check
            // that fails and not go on to report a second.
            EXPECT_EQ(boxes, std::vector<std::string>{c.box});
        } else {
            EXPECT_EQ(end, plat::IDOK);
            // The streamed text is evaluated only when the expectation fails, that is when there
            // is a box, so front() is not reached on an empty list.
            EXPECT_TRUE(boxes.empty()) << boxes.front();
            if (c.check) c.check(editor.Person(), editor.Companion());
        }
    }
    for (const Count& c : counts) {
        SCOPED_TRACE(c.typed);
        Dlg editor(Dlg::MODE_ADD_VISITOR);
        WithPicture(editor);
        const int end = Run(editor, [&](Dlg& e) {
            Type(e, Dlg::IDC_NAME, "Vic");
            // The number rule has to be chosen before the count is typed: without a rule OK gives
            // the whole-day window and the count does not matter.
            Press(e, Dlg::IDC_NUMBER_SETTING);
            Type(e, Dlg::IDC_COUNT, c.typed);
            Press(e, Dlg::IDC_OK);
        });
        EXPECT_EQ(end, c.passes ? plat::IDOK : kStaysOpen);
        if (c.passes) {
            EXPECT_EQ(+editor.Person().dwEffectNumber, c.passes);
        } else {
            EXPECT_EQ(boxes, std::vector<std::string>{"The number of passes is not right, please re-enter"});
        }
    }
}

TEST_F(PersonEditor, StaffAndVisitorControlsTheRadixAndTypedTimes)
{
    Start(0);
    // A control that the editor's mode did not create counts as not shown, the same as one that is
    // hidden.
    auto shown = [](Dlg& e, int id) { return e.Control(id) && e.Control(id)->isVisible(); };
    Dlg staff(Dlg::MODE_ADD_STAFF);
    WithPicture(staff);
    EXPECT_EQ(Run(staff, [&](Dlg& e) {
        for (int id : {Dlg::IDC_ADDRESS, Dlg::IDC_DEPARTMENT, Dlg::IDC_ONBOARDING, Dlg::IDC_PIC_CHECK, Dlg::IDC_RETAKE})
            EXPECT_TRUE(shown(e, id)) << id;
        for (int id : {Dlg::IDC_HOST, Dlg::IDC_DATE_SETTING, Dlg::IDC_BEGIN_TIME, Dlg::IDC_COUNT, Dlg::IDC_UPLOAD_IMAGE})
            EXPECT_FALSE(shown(e, id)) << id;
        EXPECT_EQ(e.Combo(Dlg::IDC_NATION)->GetCount(), 57);
        EXPECT_EQ(e.Combo(Dlg::IDC_CAMERA)->GetCount(), 2);
        EXPECT_EQ(e.Combo(Dlg::IDC_CAMERA)->DropDown()->List()->item(1)->text(), QString::fromUtf8("Kamera \xC3\xBC"));
        // The radix rewrites the number typed: 26 in decimal is 1a; text that does not read becomes 0.
        Type(e, Dlg::IDC_CARD, "26");
        Press(e, Dlg::IDC_RADIX);
        EXPECT_EQ(e.Text(Dlg::IDC_CARD), "1a");
        EXPECT_EQ(e.FieldLabel(Dlg::IDC_RADIX)->text(), "Hex");
        // The box is in hexadecimal by now, so this press goes back to decimal. The 0 it leaves
        // counts as no card, which is why OK further down still passes.
        Type(e, Dlg::IDC_CARD, "zz");
        Press(e, Dlg::IDC_RADIX);
        EXPECT_EQ(e.Text(Dlg::IDC_CARD), "0");
        Press(e, Dlg::IDC_FEMALE);
        Press(e, Dlg::IDC_PIC_CHECK);
        Type(e, Dlg::IDC_NAME, "Eve");
        Press(e, Dlg::IDC_OK);
    }), plat::IDOK);
    EXPECT_EQ(+staff.Person().dwGender, 1);
    EXPECT_EQ(+staff.Person().dwRes1, 1);
    EXPECT_EQ(+staff.Person().bUserValidList, 0);

    Dlg visitor(Dlg::MODE_ADD_VISITOR);
    WithPicture(visitor);
    EXPECT_EQ(Run(visitor, [&](Dlg& e) {
        EXPECT_TRUE(shown(e, Dlg::IDC_HOST));
        EXPECT_FALSE(shown(e, Dlg::IDC_ADDRESS) || shown(e, Dlg::IDC_DEPARTMENT) || shown(e, Dlg::IDC_PIC_CHECK));
        // A new visitor shows the window boxes only after a rule is chosen.
        EXPECT_FALSE(shown(e, Dlg::IDC_BEGIN_DATE) || shown(e, Dlg::IDC_BEGIN_TIME) || shown(e, Dlg::IDC_COUNT));
        Press(e, Dlg::IDC_NUMBER_SETTING);
        EXPECT_TRUE(shown(e, Dlg::IDC_COUNT));
        EXPECT_FALSE(shown(e, Dlg::IDC_BEGIN_TIME));
        Press(e, Dlg::IDC_TIME_SETTING);
        EXPECT_FALSE(shown(e, Dlg::IDC_COUNT));
        for (int id : {Dlg::IDC_BEGIN_DATE, Dlg::IDC_END_DATE, Dlg::IDC_BEGIN_TIME, Dlg::IDC_END_TIME}) EXPECT_TRUE(shown(e, id));
        // 08:30 to 18:00, typed while the name box has the focus; then a press into the name box
        // gives the digits back to it.
        ClickPart(e.Time(Dlg::IDC_BEGIN_TIME), ui::TIME_HOUR);
        TypeDigits(e, "08");
        ClickPart(e.Time(Dlg::IDC_BEGIN_TIME), ui::TIME_MINUTE);
        TypeDigits(e, "30");
        ClickPart(e.Time(Dlg::IDC_END_TIME), ui::TIME_HOUR);
        TypeDigits(e, "18");
        ClickPart(e.Time(Dlg::IDC_END_TIME), ui::TIME_MINUTE);
        TypeDigits(e, "00");
        ClickPart(e.Time(Dlg::IDC_END_TIME), ui::TIME_SECOND);
        TypeDigits(e, "00");
        QTest::mouseClick(e.Edit(Dlg::IDC_NAME), Qt::LeftButton);
        // The 2 at the end is the point of this entry: had the time box kept hold of the digits,
        // the name would read "Vic".
        QTest::keyClicks(e.Edit(Dlg::IDC_NAME), "Vic2");
        EXPECT_EQ(e.Text(Dlg::IDC_NAME), "Vic2");
        QTest::keyClick(e.Edit(Dlg::IDC_NAME), Qt::Key_Return);  // Enter does not end the editor
        // If either key ended the editor, Run would not report the IDOK that the press after it
        // brings.
        QTest::keyClick(e.Edit(Dlg::IDC_NAME), Qt::Key_Escape);
        Press(e, Dlg::IDC_OK);
    }), plat::IDOK);
    EXPECT_EQ(+visitor.Person().bUserValidList, 2);
    // The text is "YYYY-MM-DD hh:mm:ss", so position 11 is where the time begins; the date depends
    // on the day of the run.
    EXPECT_EQ(store::DateTimeText(visitor.Person().ValidBeginTime).substr(11), "08:30:00");
    EXPECT_EQ(store::DateTimeText(visitor.Person().ValidEndTime).substr(11), "18:00:00");
}

TEST_F(PersonEditor, AStoredPersonIsPresetAndItsDepartmentChosenOnceTheListsLoaded)
{
    Start(0);
    AddDepartment("R&D");
    AddDepartment("Ops");
    // The camera list holds the load back until the test lets it go.
    std::mutex gateLock;
    std::condition_variable gateOpen;
    bool open = false;
    // The enumerator waits away from the test's thread, which stays free to look at the
    // half-loaded editor and then open the gate. It captures the gate by reference, so the load
    // must have finished before this test returns; the wait for ListsLoaded sees to that.
    personnel::SetCameraEnumerator([&] {
        std::unique_lock lock(gateLock);
        gateOpen.wait(lock, [&] { return open; });
        return std::vector<personnel::CameraDevice>{{0, "USB Camera"}};
    });

    Stored s;
    s.person.dwID = 4;
    s.person.dwCustomizeID = 4;
    CopyToField(s.person.szName, 32, "Stored One");
    // The department is held twice, in the person's notes and in the companion's group field, and
    // both are set alike here.
    CopyToField(s.person.szNotes, 64, "Ops");
    CopyToField(s.extra.szGroupInfo, 64, "Ops");
    s.person.dwNation = 3;
    s.person.dwGender = 1;
    s.person.stBirthday = {1985, 3, 7};
    // Number 26 with base 16 must come up as 1a in the card box, and must still be 26 after OK.
    s.person.dwMjCardFrom = 2;
    s.person.dwMjCardNo = 26;
    s.extra.dwMjCardNoBase = 16;
    s.person.dwRes1 = 1;
    s.extra.stBoardingDay = {2020, 2, 29};
    const std::string picture = Face("stored");
    s.person.dwPicSize = int32_t(picture.size());

    Dlg editor(Dlg::MODE_EDIT_STAFF);
    editor.SetPersonData("", &s.person, &s.extra, picture.data());
    EXPECT_EQ(Run(editor, [&](Dlg& e) {
        EXPECT_EQ(e.Text(Dlg::IDC_NAME), "Stored One");
        EXPECT_EQ(e.Text(Dlg::IDC_CARD), "1a");
        // The stored nation counts from 1 and the list from 0, so nation 3 is entry 2.
        EXPECT_EQ(e.Combo(Dlg::IDC_NATION)->GetCurSel(), 2);
        EXPECT_EQ(e.Date(Dlg::IDC_BIRTHDAY)->Month(), 3);
        EXPECT_TRUE(e.PictureWindow()->isVisible());
        EXPECT_TRUE(e.Control(Dlg::IDC_RETAKE)->isVisible());
        // Until the lists are in, no department is chosen.
        EXPECT_FALSE(e.ListsLoaded());
        EXPECT_TRUE(e.Combo(Dlg::IDC_DEPARTMENT)->FaceText().isEmpty());
        {
            // The flag changes under the lock so that the waiting thread cannot miss it between
            // testing it and going to sleep.
            std::lock_guard lock(gateLock);
            open = true;
        }
        gateOpen.notify_all();
        EXPECT_TRUE(PumpUntil([&] { return e.ListsLoaded(); }));
        EXPECT_EQ(e.Combo(Dlg::IDC_DEPARTMENT)->FaceText(), "Ops");
        Press(e, Dlg::IDC_OK);
    }, false), plat::IDOK);
    // Nothing was typed, so whatever was preset must come back unchanged: IDs, the card, the leap
    // day, and the picture byte for byte, without being encoded again.
    const _stPersonItem& p = editor.Person();
    EXPECT_EQ(+p.dwID, 4u);
    EXPECT_EQ(+p.dwCustomizeID, 4u);
    EXPECT_EQ(+p.dwMjCardNo, 26u);
    EXPECT_EQ(+p.dwGender, 1);
    EXPECT_EQ(+p.dwNation, 3);
    EXPECT_EQ(+p.dwRes1, 1);
    EXPECT_EQ(Text(editor.Companion().szGroupInfo, 64), "Ops");
    EXPECT_EQ(store::DateText(editor.Companion().stBoardingDay), "2020-02-29");
    EXPECT_EQ(editor.Picture(), picture);

}

// The departments are the store's when the editor opens, not the department page's list: one added
// beside the page (as platform-data adds one while the platform runs) is offered and kept, and a
// person is moved out of her department only by the operator's choice, also when the store no
// longer holds it.
TEST_F(PersonEditor, OffersTheStoredDepartmentsAndKeepsAPersonInHers)
{
    Start(0);
    AddDepartment("R&D");
    ASSERT_EQ(Db()->InsertGroupItem("Front desk"), 1);  // behind the page's back
    const std::string picture = Face("stored");
    struct Case {
        const char* what;
        const char* department;  // hers
        std::function<void(Dlg&)> choose;
        const char* saved;
    } cases[] = {
        {"hers, added behind the page", "Front desk", [](Dlg&) {}, "Front desk"},
        {"hers, gone from the store", "Gone", [](Dlg&) {}, "Gone"},
        {"another chosen", "Gone", [](Dlg& e) { e.Combo(Dlg::IDC_DEPARTMENT)->SetCurSel(1); }, "Front desk"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Stored s;
        s.person.dwID = 4;
        s.person.dwCustomizeID = 4;
        CopyToField(s.person.szName, 32, "Stored One");
        personnel::SetDepartment(s.person, s.extra, c.department);
        s.person.dwPicSize = int32_t(picture.size());
        Dlg editor(Dlg::MODE_EDIT_STAFF);
        editor.SetPersonData("", &s.person, &s.extra, picture.data());
        EXPECT_EQ(Run(editor, [&](Dlg& e) {
            // The list holds just the two stored departments, also for a person whose department
            // is gone. That name is shown on the box's face without becoming an entry that others
            // could choose.
            EXPECT_EQ(e.Combo(Dlg::IDC_DEPARTMENT)->GetCount(), 2);
            EXPECT_EQ(e.Combo(Dlg::IDC_DEPARTMENT)->FaceText().toStdString(), c.department);
            c.choose(e);
            Press(e, Dlg::IDC_OK);
        }), plat::IDOK);
        EXPECT_EQ(Text(editor.Companion().szGroupInfo, 64), c.saved);
        // Both copies of the department have to follow the choice, or stay as they were when none
        // is made.
        EXPECT_EQ(Text(editor.Person().szNotes, 64), c.saved);
    }
}

// platform-data's add-person stores a staff member as the editor and the staff page's save store one
// given a name, a photo and the first department: row for row (ids, times and picture references
// aside), the same photo, an attendance user in the same department.
TEST_F(PersonEditor, APersonPlatformDataAddsIsStoredAsTheEditorStoresHer)
{
    Start(0);
    AddDepartment("Front desk");
    AddDepartment("Back office");
    const std::string file = dir.File("ada.jpg");
    {
        // The temporary stream is destroyed at the end of the statement, which flushes and closes
        // the file before it is read below. Editor and tool thus start from the same bytes.
        std::ofstream(file, std::ios::binary) << Face("Ada");
    }
    std::string picture;
    ASSERT_EQ(personnel::ReadPictureFile(file, plat::Links::Followed, picture), personnel::PictureRead::Ok);

    Dlg editor(Dlg::MODE_ADD_STAFF);
    WithPicture(editor, picture);
    EXPECT_EQ(Run(editor, [&](Dlg& e) {
        Type(e, Dlg::IDC_NAME, "Ada");
        e.Combo(Dlg::IDC_DEPARTMENT)->SetCurSel(0);
        Press(e, Dlg::IDC_OK);
    }), plat::IDOK);
    CPersonInfoMngControl* staff = TSingleton<CPersonInfoMngControl>::GetInstance();
    // HandTo passes the person, the picture and the chosen terminals to the control as its pending
    // task, so it has to come before SavePerson, which returns 1 when the save worked.
    editor.HandTo(*staff);
    ASSERT_EQ(staff->SavePerson(staff->PendingTask()), 1);

    // The tool is spawned, not started through QProcess: QProcess's child shares this process's
    // memory until it runs the program, and ThreadSanitizer, taking it for a fork, then ends this
    // process at the next thread it starts.
    std::filesystem::create_directories(dir.File("Config"));
    std::vector<std::string> env;
    // An inherited ORVANTIS_HOME is left out (14 is the length of the name with its equals sign)
    // and the test's own folder is added, so the child sees a single value and works on the
    // databases of this test. ORV_BIN_DIR must be set in the environment.
    for (char** e = environ; *e; ++e)
        if (std::strncmp(*e, "ORVANTIS_HOME=", 14) != 0) env.push_back(*e);
    env.push_back("ORVANTIS_HOME=" + dir.Path());
    std::vector<std::string> args = {std::string(std::getenv("ORV_BIN_DIR")) + "/platform-data", "add-person", "7", "Ada", file};
    std::vector<char*> envp, argv;
    // The pointers lead into the strings of env and args, so both vectors must be complete before
    // this and stay unchanged until the spawn. posix_spawn needs a null pointer at the end of each
    // array.
    for (std::string& e : env) envp.push_back(e.data());
    for (std::string& a : args) argv.push_back(a.data());
    envp.push_back(nullptr);
    argv.push_back(nullptr);
    const std::string errors = dir.File("platform-data.err");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The tool's error output goes to a file so that its text can be printed if the exit status is
    // not 0.
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    pid_t tool = 0;
    const int spawned = posix_spawn(&tool, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    // posix_spawn returns the error number itself and does not report through errno, so 0 is the
    // only success.
    ASSERT_EQ(spawned, 0);
    int status = 0;
    ASSERT_EQ(::waitpid(tool, &status, 0), tool);
    std::ifstream errorText(errors);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
        << status << " " << std::string(std::istreambuf_iterator<char>(errorText), {});

    // Every column of a person's row but those of its identity, its times and its picture's place.
    auto row = [&](unsigned customizeId) {
        store::Db raw;
        EXPECT_EQ(raw.Open(CDataBaseOperation::DataFolder() + "/PersonItemEx.db"), 0);
        store::Stmt st = raw.PrepareOnce("SELECT * FROM PersonItemTable WHERE dwCustomizeID = ?1");
        st.Bind(1, customizeId);
        std::map<std::string, std::string> columns;
        if (!st.Next()) return columns;
        for (int c = 0; c < st.ColumnCount(); ++c) {
            const std::string name = sqlite3_column_name(st.Handle(), c);
            static const std::set<std::string> aside = {"dwID",         "dwCustomizeID", "szPicPath",   "stCreateTime",
                                                        "createTimeNO", "stUpdateTime",  "updateTimeNO"};
            if (!aside.count(name)) columns[name] = st.Text(c);
        }
        // The stored reference differs between the two persons, so the picture it leads to is
        // compared instead of the path.
        columns["picture"] = [&] {
            std::vector<char> bytes(blob::kPictureBufferSize);
            int length = 0;
            store::Stmt ref = raw.PrepareOnce("SELECT szPicPath FROM PersonItemTable WHERE dwCustomizeID = ?1");
            ref.Bind(1, customizeId);
            if (!ref.Next() || CRedundance::ReadPicture(ref.Text(0).c_str(), blob::kPersonPicture, bytes.data(), length) != 1)
                return std::string("unreadable");
            return std::string(bytes.data(), size_t(length));
        }();
        return columns;
    };
    const auto byEditor = row(1), byTool = row(7);
    ASSERT_FALSE(byEditor.empty());
    EXPECT_EQ(byEditor.at("szNotes"), "Front desk");
    // Checked against the original bytes, since two pictures that both came back as "unreadable"
    // would pass the comparison below.
    EXPECT_EQ(byEditor.at("picture"), picture);
    // A column missing from the tool's row, as when it stored nothing, shows up as "(none)" by
    // name instead of at() throwing.
    for (const auto& [column, value] : byEditor) EXPECT_EQ(byTool.count(column) ? byTool.at(column) : "(none)", value) << column;
    store::Db attendance;
    ASSERT_EQ(attendance.Open(CDataBaseOperation::DataFolder() + "/vxattendance.db"), 0);
    // Sorting by the number and not by the text keeps the order right for IDs of several digits.
    // The expected text reads user ID, name, department: both persons are in department 1, the
    // first one added.
    store::Stmt users = attendance.PrepareOnce(
        "SELECT group_concat(USERID || ' ' || NAME || ' ' || DEFAULTDEPTID, ',') FROM "
        "(SELECT * FROM tb_USERINFO ORDER BY CAST(USERID AS INTEGER))");
    ASSERT_TRUE(users.Next());
    EXPECT_EQ(users.Text(0), "1 Ada 1,7 Ada 1");
}

TEST_F(PersonEditor, TargetsSixToAPagePresetForNewAndStoredPersons)
{
    Start(7);
    // Reads the choice from the control and not from the editor, so it still works after the
    // editor has ended. The IDs are sorted because their order is not what is being tested.
    auto targets = [] {
        std::vector<_stDeviceInfo> out;
        TSingleton<CPersonInfoWndControl>::GetInstance()->GetSelectedDevices(out);
        std::vector<int> ids;
        for (const _stDeviceInfo& d : out) ids.push_back(d.dwDeviceID);
        std::sort(ids.begin(), ids.end());
        return ids;
    };
    // A new person goes to every terminal online.
    Dlg editor(Dlg::MODE_ADD_STAFF);
    WithPicture(editor);
    EXPECT_EQ(Run(editor, [&](Dlg& e) {
        EXPECT_EQ(targets().size(), 7u);
        EXPECT_EQ(e.TargetPageCount(), 2);
        // Box 0 is the select-all box and 1 to 6 are the rows. Seven terminals fill the first page
        // and leave one for the second, so both a full and a short page are covered.
        for (int r = 0; r <= 6; ++r) EXPECT_TRUE(e.TargetBox(r)->isVisible() && e.TargetChecked(r)) << r;
        EXPECT_FALSE(e.TargetName(1)->text().isEmpty());
        Press(e, Dlg::IDC_PAGE_NEXT);
        EXPECT_EQ(e.TargetPage(), 2);
        EXPECT_TRUE(e.TargetBox(1)->isVisible() && e.TargetChecked(1));
        EXPECT_FALSE(e.TargetBox(2)->isVisible());
        EXPECT_TRUE(e.TargetName(2)->text().isEmpty());
        // A page turn clears the select-all box; a row box leaves it alone; the select-all box
        // chooses all, then none.
        EXPECT_FALSE(e.TargetChecked(0));
        // The row buttons act on the page being shown: on page 2 the first row is the seventh
        // terminal, so the choice drops from 7 to 6.
        Press(e, Dlg::IDC_TARGET_FIRST);
        EXPECT_EQ(targets().size(), 6u);
        EXPECT_FALSE(e.TargetChecked(0));
        Press(e, Dlg::IDC_SELECT_ALL);
        EXPECT_EQ(targets().size(), 7u);
        EXPECT_TRUE(e.TargetChecked(1));
        Press(e, Dlg::IDC_SELECT_ALL);
        EXPECT_TRUE(targets().empty());
        EXPECT_FALSE(e.TargetChecked(1));
        // From an empty choice this sets just the seventh terminal, still on page 2.
        Press(e, Dlg::IDC_TARGET_FIRST);  // the seventh terminal alone
        Type(e, Dlg::IDC_NAME, "Seventh Only");
        Press(e, Dlg::IDC_OK);
    }), plat::IDOK);
    const std::vector<_stDeviceInfo> online = Online();
    // Relies on Online() giving the terminals in the order of the editor's rows, so index 6 is the
    // one chosen on page 2.
    const int seventh = online[6].dwDeviceID;
    EXPECT_EQ(targets(), std::vector<int>{seventh});
    // What the page does after OK: the person, its picture and the chosen terminals to the save.
    editor.HandTo(*TSingleton<CPersonInfoMngControl>::GetInstance());
    EXPECT_EQ(TSingleton<CPersonInfoMngControl>::GetInstance()->SavePerson(
                  TSingleton<CPersonInfoMngControl>::GetInstance()->PendingTask()),
              1);
    // The simulator numbers its terminals from 1 and their device IDs from 1001, hence the 1000
    // taken off. The second dump asks a terminal that was not chosen, number 1 unless that is the
    // chosen one, and expects it to hold nobody.
    EXPECT_NE(Cmd("dump " + std::to_string(seventh - 1000) + " persons").find("name=Seventh Only"), std::string::npos);
    EXPECT_NE(Cmd("dump " + std::to_string(seventh == 1001 ? 2 : 1) + " persons").find("persons 0"), std::string::npos);

    // A stored person: its stored terminals that are online now, nothing else.
    char ref[32] = {};
    // 4242 belongs to no terminal online and must be dropped. The other two are indexes 1 and 4,
    // which are rows 2 and 5 in the editor, since row 0 is the select-all box.
    ASSERT_EQ(CRedundance::AppendDevIDList({online[1].dwDeviceID, 4242, online[4].dwDeviceID}, ref), 1);
    Stored s;
    s.person.dwID = 1;
    s.person.dwCustomizeID = 1;
    CopyToField(s.person.szName, 32, "Stored");
    const std::string picture = Face("stored");
    s.person.dwPicSize = int32_t(picture.size());
    Dlg stored(Dlg::MODE_EDIT_STAFF);
    stored.SetPersonData(ref, &s.person, &s.extra, picture.data());
    EXPECT_EQ(Run(stored, [&](Dlg& e) {
        EXPECT_TRUE(e.TargetChecked(2) && e.TargetChecked(5));
        EXPECT_FALSE(e.TargetChecked(1) || e.TargetChecked(0));
        Press(e, Dlg::IDC_CANCEL);
    }), plat::IDCANCEL);
    std::vector<int> expected{online[1].dwDeviceID, online[4].dwDeviceID};
    std::sort(expected.begin(), expected.end());
    // The preset choice stays in the control after Cancel, so the next editor has to replace it
    // and not add to it.
    EXPECT_EQ(targets(), expected);

    // A stored terminal list that cannot be read leaves no target.
    Dlg unreadable(Dlg::MODE_EDIT_STAFF);
    // The choice left by the editor before this one must be gone as well, or the empty list
    // expected here would not come out.
    unreadable.SetPersonData("99_0", &s.person, &s.extra, picture.data());
    EXPECT_EQ(Run(unreadable, [&](Dlg& e) { Press(e, Dlg::IDC_CANCEL); }), plat::IDCANCEL);
    EXPECT_TRUE(targets().empty());
}

TEST_F(PersonEditor, OkAndCancelWaitWhileACardIsRead)
{
    Start(0);
    std::mutex gateLock;
    std::condition_variable gateOpen;
    bool open = false;
    const std::string photo = Face("card photo");
    // The reader blocks on the gate, which keeps the read running for as long as the test needs to
    // try the buttons.
    personnel::SetIdCardReader([&](int) -> std::optional<personnel::IdCardData> {
        std::unique_lock lock(gateLock);
        gateOpen.wait(lock, [&] { return open; });
        return personnel::IdCardData{"\xD5\xC5\xC8\xFD", "\xC5\xAE", "\xBA\xBA", "19850307", "Beijing", "110101198503070022", photo};
    });
    Dlg editor(Dlg::MODE_ADD_VISITOR);
    EXPECT_EQ(Run(editor, [&](Dlg& e) {
        // The tick is delivered by hand, so the test need not wait for the real timer to start a
        // read.
        e.OnTimer(Dlg::TIMER_ID_CARD);  // the second's tick
        ASSERT_TRUE(e.CardReadRunning());
        Press(e, Dlg::IDC_OK);
        Press(e, Dlg::IDC_CANCEL);
        // All three ways out are tried during the read; each must leave the editor open and raise
        // no message.
        Press(e, Dlg::IDC_CLOSE);
        EXPECT_TRUE(e.isVisible());
        EXPECT_TRUE(boxes.empty());
        {
            std::lock_guard lock(gateLock);
            open = true;
        }
        gateOpen.notify_all();
        // The card's photo goes through the picture check like any other, so both have to be
        // finished before the fields are compared and OK is pressed.
        EXPECT_TRUE(PumpUntil([&] { return !e.CardReadRunning() && !e.PictureCheckRunning(); }));
        EXPECT_EQ(e.Text(Dlg::IDC_NAME), "\xD5\xC5\xC8\xFD");
        EXPECT_EQ(e.Text(Dlg::IDC_ID_NUMBER), "110101198503070022");
        // Year, month and day are folded into one number: 1985 * 10000 + 3 * 100 + 7 = 19850307,
        // the form the card gives.
        EXPECT_EQ(e.Date(Dlg::IDC_BIRTHDAY)->Year() * 10000 + e.Date(Dlg::IDC_BIRTHDAY)->Month() * 100 +
                      e.Date(Dlg::IDC_BIRTHDAY)->Day(),
                  19850307);
        // The timer goes on after a successful read and stops only with the editor, as the last
        // line of the test checks.
        EXPECT_TRUE(e.HasTimer(Dlg::TIMER_ID_CARD));
        Press(e, Dlg::IDC_OK);
    }), plat::IDOK);
    EXPECT_EQ(+editor.Person().dwGender, 1);
    // No picture was preset in this test, so the card's photo alone satisfies the photo check of
    // OK.
    EXPECT_EQ(editor.Picture(), photo);
    EXPECT_FALSE(editor.HasTimer(Dlg::TIMER_ID_CARD));
}

TEST_F(PersonEditor, Screenshots)
{
    Start(3);
    for (const char* d : {"Research & Development", "Production", "Quality Assurance", "Front desk"}) AddDepartment(d);
    Dlg staff(Dlg::MODE_ADD_STAFF);
    WithPicture(staff, Face("Zhang San"));
    // Nothing ends the editor here, so Run returns kStaysOpen and the result is not looked at; the
    // shot is taken inside fill, while the window is still open.
    Run(staff, [&](Dlg& e) {
        Type(e, Dlg::IDC_NAME, QString::fromUtf8("张三"));
        e.Combo(Dlg::IDC_NATION)->SetCurSel(0);
        e.Combo(Dlg::IDC_LIST_TYPE)->SetCurSel(0);
        e.Combo(Dlg::IDC_DEPARTMENT)->SetCurSel(0);
        e.Date(Dlg::IDC_BIRTHDAY)->SetDate(1990, 6, 15);
        Type(e, Dlg::IDC_CARD, "10023456");
        Type(e, Dlg::IDC_ID_NUMBER, "110101199006150034");
        Type(e, Dlg::IDC_ADDRESS, QString::fromUtf8("北京市海淀区中关村大街1号"));
        Type(e, Dlg::IDC_TELEPHONE, "13800138000");
        EXPECT_TRUE(SaveShot(&e, "personnel-person-editor"));
    });
    Dlg visitor(Dlg::MODE_ADD_VISITOR);
    WithPicture(visitor, Face("Visitor"));
    Run(visitor, [&](Dlg& e) {
        Type(e, Dlg::IDC_NAME, "Li Ming");
        Type(e, Dlg::IDC_HOST, "Wang Fang");
        Type(e, Dlg::IDC_TELEPHONE, "13912345678");
        Press(e, Dlg::IDC_TIME_SETTING);
        e.Time(Dlg::IDC_BEGIN_TIME)->SetTime(8, 0, 0);
        e.Time(Dlg::IDC_END_TIME)->SetTime(18, 0, 0);
        // Clicked last so that the shot shows a time box with one of its parts chosen.
        ClickPart(e.Time(Dlg::IDC_END_TIME), ui::TIME_HOUR);
        EXPECT_TRUE(SaveShot(&e, "personnel-visitor-editor"));
    });
}
