// The attendance walk's steps on persons and records that another hand changes or deletes while the
// program shows them (bench/site/AttWalk.h): the staff cards, the scheduling page's staff, and a
// record's editor left open while its record changes.
#include <QTest>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "app/PageTable.h"
#include "attendance/AttPersonSchedulingDlg.h"
#include "attendance/kit/AttRecordPage.h"
#include "bench/site/AttWalker.h"
#include "personnel/PersonInfoWndDlg.h"
#include "platform/text/Language.h"
#include "platform/text/Text.h"
#include "store/DataBaseOperation.h"
#include "ui/ListPage.h"
#include "ui/ShowInfo.h"
#include "ui/core/PersonGone.h"
#include "ui/widgets/ColorEdit.h"
#include "ui/widgets/ListCtrl.h"

namespace site::walk {
namespace {

std::string Said(const LangKey& key) { return ToUtf8(GetLangText(key)); }

// What a step was told, joined: "(nothing)" when no box came.
std::string Told(const std::vector<std::string>& told)
{
    std::string out;
    for (const std::string& t : told) out += (out.empty() ? "" : " / ") + t;
    return out.empty() ? "(nothing)" : out;
}

constexpr int kCardName = 1044;  // a staff card's name cell
constexpr const char* kTelephone = "13999999999";

// The person table's file, for the other hand.
std::string PersonFile()
{
    return CDataBaseOperation::DataFolder() + "/" + CDataBaseOperation::FileName(CDataBaseOperation::TB_PERSONITEM);
}

// The name on staff card `row` (a save reads the cards again: a person keeps her card while no card
// before hers goes), or "(no card)" for -1.
std::string CardName(ui::ListPageFrame* page, int row)
{
    return row < 0 ? "(no card)" : page->m_rows[row]->CellText(kCardName).toStdString();
}

// The customize id of the person a staff card shows: the site names its staff "Person <id>".
std::string CardId(ui::ListPageFrame* page, int row)
{
    const std::string shown = CardName(page, row);
    return shown.rfind("Person ", 0) == 0 ? shown.substr(7) : std::string();
}

// The card of the page shown that holds the person of that customize id, or -1.
int CardRow(ui::ListPageFrame* page, const std::string& id)
{
    for (int row = 0; row < page->m_nRowsPerPage; ++row)
        if (page->m_rows[row] && CardId(page, row) == id) return row;
    return -1;
}

// The operator waits until the cards of the page shown are read.
void CardsRead(ui::ListPageFrame* page)
{
    Settle(page, [page] { return !page->QueryPending() && plat::LiveWorkers() == 0; });
}
}  // namespace

int Walker::PersonEditor(CPersonInfoWndDlg* editor)
{
    Settle(editor, [editor] { return editor->ListsLoaded(); });
    editor->repaint();
    personEditors_.push_back(ToUtf8(editor->Text(CPersonInfoWndDlg::IDC_NAME)) + "|" +
                             ToUtf8(editor->Text(CPersonInfoWndDlg::IDC_TELEPHONE)));
    const PopupPlay mine = std::exchange(played_, true) ? PopupPlay{.ok = CPersonInfoWndDlg::IDC_OK} : play_;
    if (mine.ok == 0) return plat::IDCANCEL;
    if (mine.meanwhile) mine.meanwhile(editor);
    Settle(editor, [editor] { return !editor->PictureCheckRunning(); });
    Click(editor->Control(mine.ok));
    Settle(editor, [editor] { return !editor->isVisible(); });
    return plat::IDCANCEL;  // what is left when OK was refused
}

void Walker::PersonCards()
{
    const int code = PAGE_PERSONNEL;
    const std::string name = "staff cards";
    auto* page = dynamic_cast<ui::ListPageFrame*>(Page(code));
    if (!page) return;
    labelNotes_ = false;  // every card's cells are labels
    Show(code, name);
    Step(name + ": search of everybody", page, [page] { page->Search(); });
    CardsRead(page);
    // Cards 2, 3 and 4: one changed, one deleted, one changed while her editor is open.
    const std::string changed = CardId(page, 1), deleted = CardId(page, 2), open = CardId(page, 3);
    if (changed.empty() || deleted.empty() || open.empty()) {
        std::printf("NOTE | att %s | NOT ENOUGH STAFF CARDS\n", name.c_str());
        labelNotes_ = true;
        return;
    }
    Outside persons(PersonFile()), attendance;
    const char* const kChange = "UPDATE PersonItemTable SET szName = ?2, szTelNum1 = ?3 WHERE dwCustomizeID = ?1 AND dwbDelete = 0";
    const char* const kStored = "SELECT group_concat(szName || '|' || szTelNum1 || '|' || dwbDelete, ';') FROM (SELECT * FROM "
                                "PersonItemTable WHERE dwCustomizeID = ?1 ORDER BY dwID)";
    const char* const kUsers = "SELECT COUNT(*) FROM tb_USERINFO WHERE USERID = ?1";
    const auto shown = [page] { return CardName(page, 1) + "|" + CardName(page, 2); };
    const std::string held = shown();
    // As the program's delete leaves a person: her row marked deleted, her attendance user gone.
    const int usersBefore = attendance.Run(kUsers, {deleted});
    const int wrote = persons.Run(kChange, {changed, "Renamed elsewhere", kTelephone}) +
                      persons.Run("UPDATE PersonItemTable SET dwbDelete = 1 WHERE dwCustomizeID = ?1", {deleted}) +
                      attendance.Run("DELETE FROM tb_USERINFO WHERE USERID = ?1", {deleted});
    const std::string deletedStored = persons.Text(kStored, {deleted});
    std::printf("NOTE | att %s: changed and deleted elsewhere | Person %s renamed, Person %s deleted (%d rows written, her "
                "attendance users %d before, %d after); the cards held show their copies: %s\n",
                name.c_str(), changed.c_str(), deleted.c_str(), wrote, usersBefore, attendance.Run(kUsers, {deleted}),
                shown() == held ? "yes" : "NO");

    // The card deleted first: a save's reading of the page again would take her card away.
    std::string step = name + ": double-click on a card deleted elsewhere";
    const int row = OpenCard(step, page, deleted, {.ok = CPersonInfoWndDlg::IDC_OK});
    const std::string after = persons.Text(kStored, {deleted});
    std::printf("NOTE | att %s | the card %s, told %s, %s; stored: %s (%s); her attendance users %d\n", step.c_str(),
                row >= 0 && CardName(page, row).empty() ? "empty" : "NOT EMPTY",
                told_ == std::vector<std::string>{Said(ui::kPersonGone)} ? "so" : "NOT SO",
                personEditors_.empty() ? "no editor" : "AN EDITOR OPENED", after.c_str(),
                after == deletedStored ? "as the other hand left it" : "REWRITTEN", attendance.Run(kUsers, {deleted}));

    step = name + ": double-click on a card changed elsewhere, OK without an edit";
    int at = OpenCard(step, page, changed, {.ok = CPersonInfoWndDlg::IDC_OK});
    std::printf("NOTE | att %s | the editor showed: %s; told: %s; stored: %s; the card shows: %s\n", step.c_str(),
                Editors().c_str(), Told(told_).c_str(), persons.Text(kStored, {changed}).c_str(), CardName(page, at).c_str());

    step = name + ": OK of an edit while the person was changed elsewhere";
    const auto meanwhile = [&persons, kChange, open](plat::Window* w) {
        if (auto* editor = dynamic_cast<CPersonInfoWndDlg*>(w)) editor->Edit(CPersonInfoWndDlg::IDC_NAME)->setText("Walk edit");
        persons.Run(kChange, {open, "Changed while open", kTelephone});
    };
    at = OpenCard(step, page, open, {.ok = CPersonInfoWndDlg::IDC_OK, .meanwhile = meanwhile});
    std::printf("NOTE | att %s | Person %s: the editors showed: %s; told: %s; stored: %s; the card shows: %s\n", step.c_str(),
                open.c_str(), Editors().c_str(), Told(told_).c_str(), persons.Text(kStored, {open}).c_str(),
                CardName(page, at).c_str());
    std::fflush(stdout);
    labelNotes_ = true;
}

int Walker::OpenCard(const std::string& step, ui::ListPageFrame* page, const std::string& id, PopupPlay play)
{
    const int row = CardRow(page, id);
    if (row < 0) std::printf("NOTE | att %s | NO CARD OF Person %s\n", step.c_str(), id.c_str());
    else Step(step, page, [page, row] { QTest::mouseDClick(page->m_rows[row], Qt::LeftButton); }, std::move(play));
    CardsRead(page);
    return row;
}

std::string Walker::Editors() const
{
    std::string out;
    for (const std::string& e : personEditors_) out += (out.empty() ? "" : " then ") + e;
    return out.empty() ? "(none)" : out;
}

void Walker::SchedulingPersonsGone()
{
    const int code = PAGE_ATT_PERSON_SCHEDULE;
    const std::string name = "personnel scheduling, persons deleted elsewhere";
    Show(code, name);
    auto* grid = On<CMyListCtrl>(code, CAttPersonSchedulingDlg::IDC_STAFF);
    auto* calendar = On<CMyListCtrl>(code, CAttPersonSchedulingDlg::IDC_CALENDAR);
    if (!grid || !calendar || grid->GetItemCount() < 4) return;
    Outside other;
    const char* const kTemporary = "SELECT COUNT(*) FROM tb_USER_TEMP_SCH WHERE USERUID = ?1";
    // Her user row only, so that whatever the page wrote for her would still be counted.
    const char* const kGone = "DELETE FROM tb_USERINFO WHERE UID = ?1";
    const std::string gone = Said(ui::kPersonGone);
    struct Case {
        const char* what;
        int row;
        bool chosenFirst;  // her row clicked before she goes, then Clear
    };
    // Two persons with temporary schedules among the first rows, when there are (a Clear would delete theirs).
    std::vector<int> rows;
    for (int row = 0; row < std::min(grid->GetItemCount(), 16) && rows.size() < 2; ++row)
        if (!grid->GetItemText(row, 7).isEmpty()) rows.push_back(row);
    if (rows.size() < 2) rows = {1, 2};
    for (const Case& c : {Case{"click on", rows[0], false}, Case{"Clear of", rows[1], true}}) {
        const std::string uid = grid->GetItemText(c.row, 12).toStdString(), id = grid->GetItemText(c.row, 2).toStdString();
        if (c.chosenFirst) Step(name + ": click on a person", Page(code), [grid, c] { ClickRow(grid, c.row); });
        const int temporary = other.Run(kTemporary, {uid});
        const int deleted = other.Run(kGone, {uid});
        const std::string step = name + ": " + c.what + " a person deleted elsewhere";
        if (c.chosenFirst) Press(code, step, CAttPersonSchedulingDlg::IDC_CLEAR, {.ok = plat::IDOK});
        else Step(step, Page(code), [grid, c] { ClickRow(grid, c.row); });
        std::printf("NOTE | att %s | %s (%d user row deleted): the row %s, told %s, the calendar %d rows; her temporary "
                    "schedules %d before, %d after\n",
                    step.c_str(), id.c_str(), deleted, EmptyRow(grid, c.row) ? "empty" : "NOT EMPTY",
                    told_ == std::vector<std::string>{gone} ? "so" : ("NOT SO: " + Told(told_)).c_str(),
                    calendar->GetItemCount(), temporary, other.Run(kTemporary, {uid}));
    }
    std::fflush(stdout);
}

void Walker::ChangedWhileOpen(int code, const std::string& name, int listId, int row, int modifyId, int kind,
                              const char* change, const char* stored)
{
    auto* grid = On<CMyListCtrl>(code, listId);
    if (!grid || grid->GetItemCount() <= row) return;
    std::vector<std::string> key = {grid->GetItemText(row, 2).toStdString(), grid->GetItemText(row, 4).toStdString(),
                                    grid->GetItemText(row, 5).toStdString(), "Changed while open"};
    Outside other;
    int wrote = 0;
    const std::string step = name + ": modify of a row changed while its editor is open, OK without an edit";
    ClickRow(grid, row);
    Press(code, step, modifyId, {.ok = plat::IDOK, .meanwhile = [&](plat::Window*) { wrote = other.Run(change, key); }});
    const int reasonColumn = kind == 0 ? 7 : 6;
    std::printf("NOTE | att %s | %s %s changed (%d): the editor showed: %s; told: %s; the record as changed %d stored; the "
                "row shows: %s\n",
                step.c_str(), key[0].c_str(), key[1].c_str(), wrote, editorShowed_.c_str(), Told(told_).c_str(),
                other.Run(stored, key), grid->GetItemText(row, reasonColumn).toStdString().c_str());
    std::fflush(stdout);
}

}  // namespace site::walk
