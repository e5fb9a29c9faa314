// The person editor acts on the person as she is stored now, on the staff and on the visitor page (a
// row each of the table below). A double-click reads her again first: a change made elsewhere shows
// in the editor. A person deleted elsewhere, found by the double-click or by the save of her open
// editor, empties her card, the operator is told, and nothing is stored for her. A change made while
// her editor is open is told, is not written over, and the editor opens again on what is stored with
// the operator's own edits (a photo too) put back. An OK without an edit changes no stored byte and
// appends no picture; a photo-only edit writes her picture and leaves her other columns as stored.
// The other writer is a connection of the test's own. Judged by the rows stored, the blob files, the
// log, the cards shown and the messages; the staff page is shot with each message over it.
#include <QDir>
#include <QPainter>

#include <filesystem>
#include <map>

#include "store/BlobStore.h"
#include "tests/personnel/PersonListsFixture.h"

namespace {
const std::string kGone = "The person was deleted elsewhere";
const std::string kChanged = "The record was changed elsewhere";

// One editor of a stored person: the page that opens it and the person of its second card.
struct EditorRow {
    const char* editor;  // the editor class and the page it is opened from (the test's name)
    bool visitors;
    unsigned id;       // her customize id
    const char* name;  // as the fixture saved her
};

void PrintTo(const EditorRow& row, std::ostream* out) { *out << row.editor; }

const EditorRow kEditors[] = {
    {"CPersonInfoWndDlg_StaffPage", false, 2, "100% Li"},
    {"CPersonInfoWndDlg_VisitorPage", true, 14, "Visitor Gao"},
};

// A row's columns, each as quote() gives it (its type and its bytes), by name.
using Quoted = std::map<std::string, std::string>;

class StoredPersonEditors : public PersonLists, public ::testing::WithParamInterface<EditorRow> {
protected:
    static constexpr int kRow = 1;  // her card
    static constexpr int kNameCell = 1044;

    static const EditorRow& Row() { return GetParam(); }
    static ui::ListPageFrame* Page()
    {
        return Row().visitors ? static_cast<ui::ListPageFrame*>(VisitorPage()) : static_cast<ui::ListPageFrame*>(StaffPage());
    }
    static personnel::PersonListControl* Control()
    {
        return Row().visitors ? static_cast<personnel::PersonListControl*>(Visitors())
                              : static_cast<personnel::PersonListControl*>(Staff());
    }
    void Open(int terminals = 0)
    {
        PersonLists::Open(terminals);
        plat::SetModalResponder([this](QWidget* w) {
            if (auto* box = dynamic_cast<CMessageInfoBox*>(w); box && !shot.empty()) Shoot(box);
            return Answer(w);
        });
        SearchAll();
    }
    void SearchAll()
    {
        Page()->OnMessage(widgets::CBEX_SELECT, 0, personnel::SEARCH_ALL);
        Page()->OnCommand(Row().visitors ? int(CVisitorInfoMngDlg::IDC_SEARCH) : int(CPersonInfoMngDlg::IDC_SEARCH),
                          plat::BN_CLICKED);
        Settle(*Control());
        ASSERT_EQ(CardName(), Row().name);
        boxes.clear();
        editorModes.clear();
    }
    // A double-click on her card, and until what it started has ended.
    void OpenCard()
    {
        Page()->HideTip(TIP_SUCCESS);
        Page()->OnMessage(WM_LBUTTONDBLCLK, kRow, 0);
        ASSERT_TRUE(PumpUntil([&] { return !Page()->IsTipShown(TIP_PLEASE_WAIT); }));
        Settle(*Control());
    }
    static std::string CardName() { return Page()->m_rows[kRow]->CellText(kNameCell).toStdString(); }
    static std::string PersonFile()
    {
        return CDataBaseOperation::DataFolder() + "/" + CDataBaseOperation::FileName(CDataBaseOperation::TB_PERSONITEM);
    }
    // What another hand writes to the person table.
    static void Elsewhere(const std::string& sql)
    {
        store::Db raw;
        ASSERT_EQ(raw.Open(PersonFile()), 0);
        ASSERT_TRUE(raw.Exec(sql.c_str())) << sql;
    }
    static void ChangeElsewhere(unsigned id, const std::string& name)
    {
        Elsewhere("UPDATE PersonItemTable SET szName = '" + name + "', szTelNum1 = '13999999999' WHERE dwCustomizeID = " +
                  std::to_string(id));
    }
    // Bytes the program would not write itself: a name and a host outside CP936, a card text with a
    // leading zero, a nationality stored as REAL, no onboarding day, an address with a trailing space;
    // and an update time long past, which any write of her row changes.
    static void StoreOddBytes(unsigned id)
    {
        Elsewhere("UPDATE PersonItemTable SET szName = 'Anna ✓', szOwnerName = CASE WHEN bUserValidList > 0 THEN "
                  "'Zhang ✓' ELSE szOwnerName END, dwMjCardFrom = 2, dwMjCardNo = 4660, szRFIDCard = '04660', "
                  "dwNation = 1.5, stBoardingDay = '', szAddress = 'Road 1 ', stUpdateTime = '2020-01-01 00:00:00', "
                  "updateTimeNO = 1 WHERE dwCustomizeID = " +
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
    static std::string StoredRows(unsigned id)
    {
        store::Db raw;
        EXPECT_EQ(raw.Open(PersonFile()), 0);
        store::Stmt s = raw.PrepareOnce("SELECT group_concat(szName || '|' || szTelNum1 || '|' || dwbDelete, ';') FROM "
                                        "(SELECT * FROM PersonItemTable WHERE dwCustomizeID = ?1 ORDER BY dwID)");
        s.Bind(1, id);
        return s.Next() ? s.Text(0) : std::string();
    }
    // Every column of the rows of a table whose key column holds key.
    static Quoted RowOf(const std::string& file, const std::string& table, const std::string& keyColumn, const std::string& key)
    {
        store::Db raw;
        EXPECT_EQ(raw.Open(file), 0);
        std::vector<std::string> names;
        store::Stmt info = raw.PrepareOnce("SELECT name FROM pragma_table_info(?1)");
        info.Bind(1, table);
        std::string columns;
        while (info.Next()) {
            names.push_back(info.Text(0));
            columns += (columns.empty() ? "quote(" : ", quote(") + names.back() + ")";
        }
        store::Stmt s = raw.PrepareOnce("SELECT " + columns + " FROM " + table + " WHERE " + keyColumn + " = ?1");
        s.Bind(1, key);
        Quoted out;
        for (int row = 0; s.Next(); ++row)
            for (size_t c = 0; c < names.size(); ++c) out[std::to_string(row) + ":" + names[c]] = s.Text(int(c));
        return out;
    }
    static Quoted PersonRow(unsigned id) { return RowOf(PersonFile(), "PersonItemTable", "dwCustomizeID", std::to_string(id)); }
    static Quoted AttendanceUserRow(unsigned id)
    {
        return RowOf(CDataBaseOperation::DataFolder() + "/vxattendance.db", "tb_USERINFO", "USERID", std::to_string(id));
    }
    // The bytes of the blob files: persons' pictures and terminal lists.
    static uintmax_t BlobBytes()
    {
        uintmax_t total = 0;
        for (int kind : {blob::kPersonPicture, blob::kDevIDList}) {
            std::error_code error;
            for (const auto& f : std::filesystem::directory_iterator(blob::Folder(kind), error))
                if (f.is_regular_file()) total += f.file_size();
        }
        return total;
    }
    // The columns of after that differ from before's.
    static std::vector<std::string> Differing(const Quoted& before, const Quoted& after)
    {
        std::vector<std::string> out;
        for (const auto& [name, value] : after)
            if (auto it = before.find(name); it == before.end() || it->second != value) out.push_back(name);
        return out;
    }
    // The picture of her card (read again from the store after a save).
    static std::string CardPicture()
    {
        personnel::PersonCard card;
        EXPECT_TRUE(Control()->RowAt(kRow, card));
        return card.picture;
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
    // The shot of the next box, on the staff page only.
    void ShootNextBox(const char* name)
    {
        if (!Row().visitors) shot = name;
    }

    std::string shot;  // the name of the next box's shot
};

}  // namespace

TEST_P(StoredPersonEditors, AChangeMadeElsewhereBeforeTheDoubleClickShowsInTheEditorAndOkWithoutAnEditKeepsIt)
{
    Open();
    const unsigned id = Row().id;
    ChangeElsewhere(id, "Renamed");
    ASSERT_EQ(CardName(), Row().name) << "the card held shows its copy";
    const Quoted changed = PersonRow(id);
    std::string shownName, shownTelephone;
    onEditor = [&](CPersonInfoWndDlg& e) {
        shownName = ToUtf8(e.Text(CPersonInfoWndDlg::IDC_NAME));
        shownTelephone = ToUtf8(e.Text(CPersonInfoWndDlg::IDC_TELEPHONE));
    };
    OpenCard();
    EXPECT_EQ(shownName + "|" + shownTelephone, "Renamed|13999999999") << "the editor shows her as stored";
    EXPECT_TRUE(Page()->IsTipShown(TIP_SUCCESS));
    EXPECT_EQ(Differing(changed, PersonRow(id)), std::vector<std::string>{}) << "the change survives, byte for byte";
    EXPECT_EQ(CardName(), "Renamed");
    EXPECT_EQ(boxes, std::vector<std::string>{});
}

TEST_P(StoredPersonEditors, APersonDeletedElsewhereEmptiesHerCardAndNothingIsStoredForHer)
{
    Open();
    const unsigned id = Row().id;
    for (bool whileEditing : {false, true}) {
        SCOPED_TRACE(whileEditing ? "while her editor is open" : "before the double-click");
        SearchAll();
        const std::string before = StoredRows(id);
        const uintmax_t blobs = BlobBytes();
        if (!whileEditing) DeleteElsewhere(id);
        onEditor = [&](CPersonInfoWndDlg& e) {
            e.Edit(CPersonInfoWndDlg::IDC_NAME)->setText("Edited");
            DeleteElsewhere(id);
        };
        if (!whileEditing) ShootNextBox("personnel-persons-deleted-elsewhere");
        OpenCard();
        EXPECT_EQ(editorModes.size(), whileEditing ? 1u : 0u) << "no editor for a person gone";
        EXPECT_EQ(boxes, std::vector<std::string>{kGone});
        EXPECT_FALSE(Page()->IsTipShown(TIP_SUCCESS));
        EXPECT_EQ(CardName(), "") << "her card empties";
        EXPECT_EQ(Page()->m_rows[kRow - 1]->CellText(kNameCell).toStdString(), Row().visitors ? "Visitor Hu" : "O'Brien")
            << "the others stay";
        std::string deleted = before;
        deleted.back() = '1';
        EXPECT_EQ(StoredRows(id), deleted) << "her row is not rewritten";
        EXPECT_EQ(BlobBytes(), blobs) << "no picture appended for her";
        EXPECT_EQ(AttendanceRows("tb_USERINFO", id), 0) << "no attendance user for her";
        // Her empty card is no one to open.
        boxes.clear();
        OpenCard();
        EXPECT_EQ(editorModes.size(), whileEditing ? 1u : 0u);
        EXPECT_EQ(boxes, std::vector<std::string>{});
        Elsewhere("UPDATE PersonItemTable SET dwbDelete = 0 WHERE dwCustomizeID = " + std::to_string(id));  // for the next case
    }
}

TEST_P(StoredPersonEditors, AChangeMadeWhileTheEditorIsOpenIsToldAndItOpensAgainOnWhatIsStoredWithTheOperatorsEdits)
{
    Open();
    const unsigned id = Row().id;
    const std::string before = CardPicture();
    std::vector<std::string> shown;
    std::string mine, reopenedWith, storedMeanwhile;
    onEditor = [&](CPersonInfoWndDlg& e) {
        shown.push_back(ToUtf8(e.Text(CPersonInfoWndDlg::IDC_NAME)) + "|" + ToUtf8(e.Text(CPersonInfoWndDlg::IDC_TELEPHONE)));
        if (shown.size() > 1) {  // the second, as it opened: OK with what it holds
            reopenedWith = e.Picture();
            storedMeanwhile = StoredRows(id);
            return;
        }
        e.Edit(CPersonInfoWndDlg::IDC_NAME)->setText("Mine");
        const std::string photo = Face("Mine");
        e.TakePicture(photo.data(), int(photo.size()));
        ASSERT_TRUE(PumpUntil([&] { return !e.PictureCheckRunning(); }));
        mine = e.Picture();
        ChangeElsewhere(id, "Theirs");
    };
    ShootNextBox("personnel-persons-changed-elsewhere");
    OpenCard();
    ASSERT_TRUE(PumpUntil([&] { return Page()->IsTipShown(TIP_SUCCESS); }));
    Settle(*Control());
    EXPECT_EQ(boxes, std::vector<std::string>{kChanged});
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(storedMeanwhile, "Theirs|13999999999|0") << "nothing written over their change";
    EXPECT_EQ(shown[1], "Mine|13999999999") << "opened again on what is stored, with her edit";
    ASSERT_FALSE(mine.empty());
    EXPECT_TRUE(reopenedWith == mine) << "her photo is put back too";
    EXPECT_EQ(StoredRows(id), "Mine|13999999999|0") << "her edit over their change";
    EXPECT_TRUE(CardPicture() == mine && mine != before);
    EXPECT_EQ(CardName(), "Mine");
}

TEST_P(StoredPersonEditors, AnOkWithoutAnEditChangesNoStoredByte)
{
    Open(1);  // staff are on the terminal
    const unsigned id = Row().id;
    StoreOddBytes(id);
    const Quoted row = PersonRow(id), user = AttendanceUserRow(id);
    const uintmax_t blobs = BlobBytes();
    const size_t logLines = LogLines().size();
    std::string shownName;
    onEditor = [&](CPersonInfoWndDlg& e) { shownName = e.Text(CPersonInfoWndDlg::IDC_NAME); };
    OpenCard();
    EXPECT_EQ(shownName, "Anna ?") << "the name as the editor can show it";
    EXPECT_TRUE(Page()->IsTipShown(TIP_SUCCESS));
    EXPECT_EQ(boxes, std::vector<std::string>{});
    EXPECT_EQ(Differing(row, PersonRow(id)), std::vector<std::string>{}) << "her row, its update time too, as stored";
    EXPECT_EQ(BlobBytes(), blobs) << "no picture or terminal list appended";
    EXPECT_EQ(LogLines().size(), logLines) << "no row written, no terminal told";
    EXPECT_EQ(Differing(user, AttendanceUserRow(id)), std::vector<std::string>{}) << "her attendance user as it was";
}

TEST_P(StoredPersonEditors, APhotoOnlyEditWritesHerPictureAndLeavesTheOtherColumnsAsStored)
{
    Open();
    const unsigned id = Row().id;
    StoreOddBytes(id);
    const Quoted row = PersonRow(id);
    const uintmax_t blobs = BlobBytes();
    std::string photo;
    onEditor = [&](CPersonInfoWndDlg& e) {
        const std::string face = Face("New photo");
        e.TakePicture(face.data(), int(face.size()));
        ASSERT_TRUE(PumpUntil([&] { return !e.PictureCheckRunning(); }));
        photo = e.Picture();
    };
    OpenCard();
    EXPECT_TRUE(Page()->IsTipShown(TIP_SUCCESS));
    EXPECT_EQ(boxes, std::vector<std::string>{});
    EXPECT_EQ(Differing(row, PersonRow(id)), (std::vector<std::string>{"0:stUpdateTime", "0:szPicPath", "0:updateTimeNO"}))
        << "her picture and the time of the change";
    EXPECT_GT(BlobBytes(), blobs);
    ASSERT_FALSE(photo.empty());
    EXPECT_TRUE(CardPicture() == photo);
}

INSTANTIATE_TEST_SUITE_P(Editors, StoredPersonEditors, ::testing::ValuesIn(kEditors),
                         [](const ::testing::TestParamInfo<EditorRow>& info) { return std::string(info.param.editor); });

class StoredPersonPages : public PersonLists {};

TEST_F(StoredPersonPages, APageShownAgainShowsAPersonDeletedMeanwhile)
{
    Open(0);
    StaffPage()->OnMessage(widgets::CBEX_SELECT, 0, personnel::SEARCH_ALL);
    StaffPage()->OnCommand(CPersonInfoMngDlg::IDC_SEARCH, plat::BN_CLICKED);
    Settle(*Staff());
    store::Db raw;
    ASSERT_EQ(raw.Open(CDataBaseOperation::DataFolder() + "/" + CDataBaseOperation::FileName(CDataBaseOperation::TB_PERSONITEM)), 0);
    ASSERT_TRUE(raw.Exec("UPDATE PersonItemTable SET dwbDelete = 1 WHERE dwCustomizeID = 2"));
    StaffPage()->hide();  // another page on screen
    StaffPage()->show();
    Settle(*Staff());
    EXPECT_EQ(Cards(StaffPage()), (std::vector<std::string>{"O'Brien", "张三", "Chen Jie", "Wang Fang", "Liu Yang"}));
}
