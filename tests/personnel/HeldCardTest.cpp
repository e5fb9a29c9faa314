// A card acts on the person as she is stored now. A double-click reads her again first: a change made
// elsewhere shows in the editor, and an OK without an edit keeps it. A person deleted elsewhere, found
// by the double-click or by the save of her open editor, empties her card, the operator is told, and
// nothing is stored for her (her row is not rewritten, no attendance user is made). A change made while
// her editor is open is told, is not written over, and the editor opens again on what is stored. The
// other writer is a connection of the test's own. Judged by the rows stored, the cards shown and the
// messages; the staff page is shot with each message over it.
#include <QDir>
#include <QPainter>

#include "tests/personnel/PersonListsFixture.h"

namespace {
const std::string kGone = "The person was deleted elsewhere";
const std::string kChanged = "The record was changed elsewhere";

// One page's ways: its search button, and the person of its second card.
struct PageWays {
    const char* what;
    ui::ListPageFrame* page;
    personnel::PersonListControl* control;
    int searchId;
    unsigned id;       // her customize id
    const char* name;  // as the fixture saved her
};

class HeldCards : public PersonLists {
protected:
    static constexpr int kRow = 1;  // her card
    static constexpr int kNameCell = 1044;

    static std::vector<PageWays> Pages()
    {
        return {{"staff", StaffPage(), Staff(), CPersonInfoMngDlg::IDC_SEARCH, 2, "100% Li"},
                {"visitors", VisitorPage(), Visitors(), CVisitorInfoMngDlg::IDC_SEARCH, 14, "Visitor Gao"}};
    }
    void Open()
    {
        PersonLists::Open(0);
        plat::SetModalResponder([this](QWidget* w) {
            if (auto* box = dynamic_cast<CMessageInfoBox*>(w); box && !shot.empty()) Shoot(box);
            return Answer(w);
        });
    }
    void SearchAll(const PageWays& p)
    {
        p.page->OnMessage(widgets::CBEX_SELECT, 0, personnel::SEARCH_ALL);
        p.page->OnCommand(p.searchId, plat::BN_CLICKED);
        Settle(*p.control);
        ASSERT_EQ(CardName(p), p.name);
        boxes.clear();
        editorModes.clear();
    }
    // A double-click on her card, and until what it started has ended.
    void OpenCard(const PageWays& p)
    {
        p.page->HideTip(TIP_SUCCESS);
        p.page->OnMessage(WM_LBUTTONDBLCLK, kRow, 0);
        ASSERT_TRUE(PumpUntil([&] { return !p.page->IsTipShown(TIP_PLEASE_WAIT); }));
        Settle(*p.control);
    }
    static std::string CardName(const PageWays& p) { return p.page->m_rows[kRow]->CellText(kNameCell).toStdString(); }
    // What another hand writes to the person table.
    static void Elsewhere(const std::string& sql)
    {
        store::Db raw;
        ASSERT_EQ(raw.Open(CDataBaseOperation::DataFolder() + "/" + CDataBaseOperation::FileName(CDataBaseOperation::TB_PERSONITEM)), 0);
        ASSERT_TRUE(raw.Exec(sql.c_str())) << sql;
    }
    static void ChangeElsewhere(unsigned id, const std::string& name)
    {
        Elsewhere("UPDATE PersonItemTable SET szName = '" + name + "', szTelNum1 = '13999999999' WHERE dwCustomizeID = " +
                  std::to_string(id));
    }
    // As the program's delete leaves her: her row deleted, her attendance user gone.
    static void DeleteElsewhere(unsigned id)
    {
        Elsewhere("UPDATE PersonItemTable SET dwbDelete = 1 WHERE dwCustomizeID = " + std::to_string(id));
        store::Db raw;
        ASSERT_EQ(raw.Open(CDataBaseOperation::DataFolder() + "/vxattendance.db"), 0);
        ASSERT_TRUE(raw.Exec(("DELETE FROM tb_USERINFO WHERE USERID = '" + std::to_string(id) + "'").c_str()));
    }
    // Her rows as stored: "name|telephone|deleted", oldest first.
    std::string StoredRows(unsigned id)
    {
        store::Db raw;
        EXPECT_EQ(raw.Open(CDataBaseOperation::DataFolder() + "/" + CDataBaseOperation::FileName(CDataBaseOperation::TB_PERSONITEM)), 0);
        store::Stmt s = raw.PrepareOnce("SELECT group_concat(szName || '|' || szTelNum1 || '|' || dwbDelete, ';') FROM "
                                        "(SELECT * FROM PersonItemTable WHERE dwCustomizeID = ?1 ORDER BY dwID)");
        s.Bind(1, id);
        return s.Next() ? s.Text(0) : std::string();
    }
    // The page with the box over it, as the operator sees them, under build/shots.
    void Shoot(CMessageInfoBox* box)
    {
        textfit::ExpectTextsFit(box, shot.c_str());
        const char* dir = std::getenv("ORV_SHOTS_DIR");
        if (!dir) return;
        EXPECT_TRUE(CImageWnd::WaitForPictures(testwait::kBoundMs));
        QPixmap picture = StaffPage()->grab();
        const QPixmap over = box->grab();
        QPainter painter(&picture);
        painter.drawPixmap((picture.width() - over.width()) / 2, (picture.height() - over.height()) / 2, over);
        painter.end();
        QDir().mkpath(dir);
        EXPECT_TRUE(picture.save(QString::fromUtf8(dir) + "/" + QString::fromStdString(shot) + ".png"));
        shot.clear();
    }

    std::string shot;  // the name of the next box's shot
};

}  // namespace

TEST_F(HeldCards, AChangeMadeElsewhereOpensInTheEditorAndOkWithoutAnEditKeepsIt)
{
    Open();
    for (const PageWays& p : Pages()) {
        SCOPED_TRACE(p.what);
        SearchAll(p);
        ChangeElsewhere(p.id, "Renamed");
        ASSERT_EQ(CardName(p), p.name) << "the card held shows its copy";
        std::string shownName, shownTelephone;
        onEditor = [&](CPersonInfoWndDlg& e) {
            shownName = ToUtf8(e.Text(CPersonInfoWndDlg::IDC_NAME));
            shownTelephone = ToUtf8(e.Text(CPersonInfoWndDlg::IDC_TELEPHONE));
        };
        OpenCard(p);
        EXPECT_EQ(shownName + "|" + shownTelephone, "Renamed|13999999999") << "the editor shows her as stored";
        EXPECT_TRUE(p.page->IsTipShown(TIP_SUCCESS));
        EXPECT_EQ(StoredRows(p.id), "Renamed|13999999999|0") << "the change survives";
        EXPECT_EQ(CardName(p), "Renamed");
        EXPECT_EQ(boxes, std::vector<std::string>{});
    }
}

TEST_F(HeldCards, APersonDeletedElsewhereEmptiesHerCardAndNothingIsStoredForHer)
{
    Open();
    for (const PageWays& p : Pages())
        for (bool whileEditing : {false, true}) {
            SCOPED_TRACE(std::string(p.what) + (whileEditing ? ", while her editor is open" : ", before the double-click"));
            SearchAll(p);
            const std::string before = StoredRows(p.id);
            if (!whileEditing) DeleteElsewhere(p.id);
            onEditor = [&](CPersonInfoWndDlg& e) {
                e.Edit(CPersonInfoWndDlg::IDC_NAME)->setText("Edited");
                DeleteElsewhere(p.id);
            };
            if (p.page == StaffPage() && !whileEditing) shot = "personnel-persons-deleted-elsewhere";
            OpenCard(p);
            EXPECT_EQ(editorModes.size(), whileEditing ? 1u : 0u) << "no editor for a person gone";
            EXPECT_EQ(boxes, std::vector<std::string>{kGone});
            EXPECT_FALSE(p.page->IsTipShown(TIP_SUCCESS));
            EXPECT_EQ(CardName(p), "") << "her card empties";
            EXPECT_EQ(p.page->m_rows[kRow - 1]->CellText(kNameCell).toStdString(), p.page == StaffPage() ? "O'Brien" : "Visitor Hu")
                << "the others stay";
            std::string deleted = before;
            deleted.back() = '1';
            EXPECT_EQ(StoredRows(p.id), deleted) << "her row is not rewritten";
            EXPECT_EQ(AttendanceRows("tb_USERINFO", p.id), 0) << "no attendance user for her";
            // Her empty card is no one to open.
            boxes.clear();
            OpenCard(p);
            EXPECT_EQ(editorModes.size(), whileEditing ? 1u : 0u);
            EXPECT_EQ(boxes, std::vector<std::string>{});
            Elsewhere("UPDATE PersonItemTable SET dwbDelete = 0 WHERE dwCustomizeID = " + std::to_string(p.id));  // for the next case
        }
}

TEST_F(HeldCards, AChangeMadeWhileTheEditorIsOpenIsToldAndTheEditorOpensAgainOnWhatIsStored)
{
    Open();
    for (const PageWays& p : Pages()) {
        SCOPED_TRACE(p.what);
        SearchAll(p);
        std::vector<std::string> shown;
        onEditor = [&](CPersonInfoWndDlg& e) {
            shown.push_back(ToUtf8(e.Text(CPersonInfoWndDlg::IDC_NAME)) + "|" + ToUtf8(e.Text(CPersonInfoWndDlg::IDC_TELEPHONE)));
            if (shown.size() > 1) return;  // the second, as it opened: OK without an edit
            e.Edit(CPersonInfoWndDlg::IDC_NAME)->setText("Mine");
            ChangeElsewhere(p.id, "Theirs");
        };
        if (p.page == StaffPage()) shot = "personnel-persons-changed-elsewhere";
        OpenCard(p);
        ASSERT_TRUE(PumpUntil([&] { return p.page->IsTipShown(TIP_SUCCESS); }));
        Settle(*p.control);
        EXPECT_EQ(boxes, std::vector<std::string>{kChanged});
        ASSERT_EQ(shown.size(), 2u);
        EXPECT_EQ(shown[1], "Theirs|13999999999") << "opened again on what is stored";
        EXPECT_EQ(StoredRows(p.id), "Theirs|13999999999|0") << "nothing written over their change";
        EXPECT_EQ(CardName(p), "Theirs");
    }
}

TEST_F(HeldCards, APageShownAgainShowsAPersonDeletedMeanwhile)
{
    Open();
    const PageWays p = Pages()[0];
    SearchAll(p);
    DeleteElsewhere(p.id);
    p.page->hide();  // another page on screen
    p.page->show();
    Settle(*p.control);
    EXPECT_EQ(Cards(StaffPage()), (std::vector<std::string>{"O'Brien", "张三", "Chen Jie", "Wang Fang", "Liu Yang"}));
}
