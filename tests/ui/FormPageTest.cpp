// The settings-page frame: fields filter what is typed or pasted wherever it lands and cap numbers,
// lists keep a value they cannot show until a pick, check boxes and radio groups drive their ints,
// and a key pressed on the page counts once.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>

#include "common/QtApp.h"
#include "ui/FormPage.h"
#include "ui/UiTestEnv.h"
#include "ui/widgets/ColorEdit.h"
#include "ui/widgets/ComboBoxEx.h"
#include "ui/widgets/PngButton.h"

namespace {

using ui::FormItem;
using ui::FormKind;
using ui::TextFilter;

// Runs a seven-item settings form whose widgets are looked up by id and whose results land in the
// page's public fields. InitPage ties items 1, 2, 5, 6 and 7 to those fields; edits 3 and 4 stay
// unbound, so the tests read their widgets directly. ShowForm carries field values to the widgets
// and CollectForm brings edited text back, while picks and presses update their ints at once. The
// overrides log what the page reports, so a test can check the values and the notifications.
class Page : public ui::FormPage {
public:
    Page()
        : FormPage({.items = {
                        {.id = 1, .kind = FormKind::Combo, .rect = {10, 10, 140, 29}, .items = ui::NumberTexts(50, 52)},
                        {.id = 2, .kind = FormKind::Edit, .rect = {10, 50, 140, 29}, .maxBytes = 7, .filter = TextFilter::DigitsAndDots},
                        {.id = 3, .kind = FormKind::Edit, .rect = {10, 90, 140, 29}, .filter = TextFilter::Digits, .ceiling = 65535},
                        {.id = 4, .kind = FormKind::Edit, .rect = {10, 130, 140, 29}, .filter = TextFilter::Printable},
                        {.id = 5, .kind = FormKind::Check, .rect = {10, 170, 18, 18}},
                        {.id = 6, .kind = FormKind::Radio, .rect = {10, 200, 10, 10}},
                        {.id = 7, .kind = FormKind::Radio, .rect = {40, 200, 10, 10}},
                    }})
    {
    }
    ui::Choice choice;
    std::string text;
    int check = 0, radio = 1;
    std::vector<int> picked, toggled, keys;

protected:
    void InitPage() override
    {
        BindChoice(1, &choice);
        BindText(2, &text);
        BindSwitch(5, &check);
        // Both buttons share one int, each with its own value: pressing item 7 turns radio from 1
        // to 2.
        BindRadio(6, &radio, 1);
        BindRadio(7, &radio, 2);
    }
    void OnPicked(int id, int index) override { picked.push_back(index); }
    void OnToggled(int id) override { toggled.push_back(id); }
    // Returning true for 5 keeps that key from the focused field; other keys are logged and pass
    // on.
    bool OnKey(int key) override
    {
        keys.push_back(key);
        return key == Qt::Key_5;
    }
};

// A base rather than a member, so its constructor runs before Fixture's page, a widget, is built.
struct App {
    App()
    {
        TestApp();
        UseEnglishTexts();
    }
};
struct Fixture : App {
    Fixture()
    {
        page.Create(nullptr);
        page.resize(300, 260);
        page.show();
    }
    Page page;
};

TEST(FormPage, FieldsFilterTheWholeTextAndCapNumbers)
{
    Fixture f;
    ColorEdit* address = f.page.Edit(2);
    QTest::keyClicks(address, "12a.3");
    EXPECT_EQ(address->text(), "12.3");
    address->setCursorPosition(1);
    // The raw result would be "1x,92.3"; the filter drops "x," and leaves "192.3".
    address->insert("x,9");  // pasted between two digits
    EXPECT_EQ(address->text(), "192.3");
    // The text holds 5 bytes, so 4 and 5 fit and 6 and 7 are dropped.
    QTest::keyClicks(address, "4567");  // 7 bytes at most
    EXPECT_EQ(address->text(), "192.345");
    ColorEdit* port = f.page.Edit(3);
    QTest::keyClicks(port, "70000");
    EXPECT_EQ(port->text(), "65535");
    ColorEdit* account = f.page.Edit(4);
    account->insert(QString::fromUtf8("ab\xE4\xB8\xAD c"));
    EXPECT_EQ(account->text(), "ab c");
    f.page.CollectForm();
    EXPECT_EQ(f.page.text, "192.345");
}

TEST(FormPage, ListsSwitchesAndRadiosDriveTheirValues)
{
    Fixture f;
    // Entries stand for 50 to 52, so 49 shows as an empty face yet is still returned until a pick.
    f.page.choice.Fill(49, 50, 3);  // no entry for 49
    f.page.check = 1;
    f.page.ShowForm();
    CComboboxEx* combo = f.page.Combo(1);
    EXPECT_EQ(combo->FaceText(), "");
    EXPECT_EQ(f.page.choice.Value(50), 49);
    combo->ShowDropDown();
    CMyListBox* list = combo->DropDown()->List();
    const QPoint at = list->visualItemRect(list->item(2)).center();
    QMouseEvent move(QEvent::MouseMove, at, list->viewport()->mapToGlobal(at), Qt::NoButton, Qt::NoButton, {});
    QCoreApplication::sendEvent(list->viewport(), &move);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at);
    // Index 2 counted from the base 50 gives 52.
    EXPECT_EQ(f.page.choice.Value(50), 52);
    EXPECT_EQ(f.page.picked, std::vector<int>{2});

    // The press alone toggles; no release is sent.
    QTest::mousePress(f.page.Box(5), Qt::LeftButton);
    EXPECT_EQ(f.page.check, 0);
    QTest::mousePress(f.page.Box(7), Qt::LeftButton);
    EXPECT_EQ(f.page.radio, 2);
    EXPECT_EQ(f.page.toggled, (std::vector<int>{5, 7}));
}

TEST(FormPage, AKeyOnThePageCountsOnce)
{
    Fixture f;
    ColorEdit* port = f.page.Edit(3);
    port->setFocus();
    // Without a focused widget the keys go to the page itself.
    QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : static_cast<QWidget*>(&f.page);
    QTest::keyClick(target, '5');  // eaten by the page
    QTest::keyClick(target, '6');
    EXPECT_EQ(f.page.keys, (std::vector<int>{Qt::Key_5, Qt::Key_6}));
    // Only a field that had the focus can show that 5 was held back and 6 let through.
    if (target == port) {
        EXPECT_EQ(port->text(), "6");
    }
}

}  // namespace
