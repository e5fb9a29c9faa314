// Home-page statistics: the counting rules of both styles, the counts kept in the store across a
// restart and a new day, a change of rules, count-limited persons, passes before the load, the
// latest-pass slots and the department pages.
#include <map>

#include "common/ProcessUsage.h"
#include "records/core/FirstPageInfoControl.h"
#include "tests/records/RecordsFixture.h"

namespace {

// The handles are plain numbers made into pointers. The tests only pass them on as keys that tell
// terminals apart, so they need to differ and nothing here reads through them.
void* Entrance() { return reinterpret_cast<void*>(uintptr_t(0x101)); }
void* Exit() { return reinterpret_cast<void*>(uintptr_t(0x102)); }
void* Unknown() { return reinterpret_cast<void*>(uintptr_t(0x103)); }

// For each class the last three fields say how passes count: 1 counts a person once, 0 counts
// every pass. The defaults count once and reset nothing daily. Row() fills _stFPUpdate by
// position, so the three resets must stay before the three counting rules.
struct Rules {
    int resetStaff = 0, resetVisitors = 0, resetGroups = 0, staff = 1, visitors = 1, groups = 1;
    _stFPUpdate Row() const { return {resetStaff, resetVisitors, resetGroups, staff, visitors, groups}; }
};

// Each test starts on the same fixed day with two departments stored. The table of counting cases
// relies on A having id 1 and B id 2, so the order of the inserts matters.
class Home : public RecordsFixture {
protected:
    void SetUp() override
    {
        RecordsFixture::SetUp();
        SetTime(2024, 5, 6);
        ASSERT_EQ(Db()->InsertGroupItem("A"), 1);
        ASSERT_EQ(Db()->InsertGroupItem("B"), 1);
    }
    // A controller of the style and rules, loaded, with an entrance and an exit terminal online.
    std::unique_ptr<CFirstPageInfoControl> Start(int style, const Rules& rules)
    {
        // The settings are stored before the controller exists, because Started() makes it load
        // them. EXPECT is used since ASSERT needs a function that returns void.
        EXPECT_EQ(Db()->SaveSysParam(_stSysParam{0, 0, 0, style}), 1);
        EXPECT_EQ(Db()->SaveFPUpdate(rules.Row()), 1);
        return Started();
    }
    // Writes no settings and no counts, so a second call acts as a restart: the new controller
    // knows just what the store holds.
    std::unique_ptr<CFirstPageInfoControl> Started()
    {
        auto c = std::make_unique<CFirstPageInfoControl>();
        _stSysParam page{};
        c->LoadSysParam(page);
        c->LoadStatistics();
        // Access type 1 makes a terminal an entrance and 2 an exit. Unknown() is left out on
        // purpose, so its passes arrive with no direction.
        for (auto [handle, access] : {std::pair{Entrance(), 1}, std::pair{Exit(), 2}}) {
            _stDeviceInfo d{};
            d.hHandle = handle;
            d.nAccessType = access;
            c->OnDeviceStatus(1, d);
        }
        return c;
    }
    // The record is dated 6 May 2024 whatever SetTime was given, so a test that moves the clock
    // still sends a pass of the old day. The effect argument is the number of passes left to a
    // count-limited person.
    static void PassBy(CFirstPageInfoControl& c, void* terminal, unsigned id, int kind, const char* dept,
                       int effect = 0)
    {
        _stRecordItem r = Pass(id, DT(2024, 5, 6, 9, 0, 0), 0, kind, dept);
        r.stPersonItem.dwEffectNumber = uint32_t(effect);
        c.OnPassRecord(&r, terminal, nullptr);
    }
    // Puts present, entered and left of staff before the slash and those of visitors after it, so
    // one comparison checks all six and a failure shows them together.
    static std::string Counters(const _stFPStaInfo& s)
    {
        return std::to_string(s.dwIPAP) + " " + std::to_string(s.dwIPEP) + " " + std::to_string(s.dwIPLP) + " / " +
               std::to_string(s.dwVAP) + " " + std::to_string(s.dwVEP) + " " + std::to_string(s.dwVLP);
    }
    // Reads the counters from the database and not from a controller, which shows what a restart
    // would find.
    static std::string Stored()
    {
        _stFPStaInfo s{};
        EXPECT_EQ(Db()->QueryFPStaInfo(s), 1);
        return Counters(s);
    }
    // Maps each class (1 staff, 2 visitors, 3 departments) to its counted ids. The lists are
    // sorted so that the order of the rows doesn't matter; a class with no rows gets no key, so an
    // empty map means an empty table.
    static std::map<int, std::vector<uint32_t>> StoredIds()
    {
        std::map<int, std::vector<uint32_t>> ids;
        Db()->LoadFPVtInfo([&](int type, unsigned id) { ids[type].push_back(id); });
        for (auto& [type, list] : ids) std::sort(list.begin(), list.end());
        return ids;
    }
    // Each entry ends with a space, the last one too, which is why the expected texts end with
    // one.
    static std::string GroupCounts(const std::vector<_stGroupItem>& groups)
    {
        std::string out;
        for (const _stGroupItem& g : groups) out += std::string(g.szGroupInfo) + "=" + std::to_string(g.dwCount) + " ";
        return out;
    }
    static std::string StoredGroupCounts()
    {
        std::vector<_stGroupItem> groups;
        Db()->QueryGroupItems(groups);
        return GroupCounts(groups);
    }
};

}  // namespace

TEST_F(Home, PassesAreCountedByTheirStyleRulesDirectionAndKind)
{
    // This local type hides the Pass() helper inside this test; PassBy still builds its records
    // with that helper.
    struct Pass {
        void* terminal;
        unsigned id;
        int kind;
        const char* dept;
    };
    // The names give the direction and the person id. Persons 7 and 8 are staff (kind 0), 9 and 10
    // are not.
    const Pass in7{Entrance(), 7, 0, "A"}, out7{Exit(), 7, 0, "A"}, out8{Exit(), 8, 0, "A"};
    const Pass in9{Entrance(), 9, 1, "B"}, out10{Exit(), 10, 2, "B"}, lost7{Unknown(), 7, 0, "A"};
    // With "times" no ids are kept, so an exit needs no entrance before it. Two entrances and
    // three exits go 1 1 0, 2 2 0, 1 2 1, 0 2 2, 0 2 3: present stops at 0 while left goes on.
    const Rules personnel, times{0, 0, 0, 0, 0, 0};
    // Under the count-once rules an entrance adds the id and an exit removes it. For in7, out7,
    // out7, in7 the staff counters go 1 1 0, 0 1 1, unchanged as 7 is no longer listed, then 1 2
    // 1. The department keeps its id through exits, so A stays at 1.
    struct Case {
        const char* name;
        int style;
        Rules rules;
        std::vector<Pass> passes;
        const char* counters;  // staff present entered left / visitors present entered left
        // Ids are expected in ascending order, not in order of arrival: 9 before 7 still gives 7,
        // 9.
        std::vector<uint32_t> staff, visitors, groups;
        const char* groupCounts;
    } cases[] = {
        {"three entrances of one person count one", 0, personnel, {in7, in7, in7}, "1 1 0 / 0 0 0", {7}, {}, {7}, "A=1 B=0 "},
        {"two exits count one, then an entrance counts again", 0, personnel, {in7, out7, out7, in7}, "1 2 1 / 0 0 0",
         {7}, {}, {7}, "A=1 B=0 "},
        {"an exit with no entrance counts nothing but the department", 0, personnel, {out8}, "0 0 0 / 0 0 0", {}, {},
         {8}, "A=1 B=0 "},
        {"every pass counts; present never below 0", 0, times, {in7, in7, out7, out7, out7}, "0 2 3 / 0 0 0", {}, {},
         {}, "A=5 B=0 "},
        {"visitors move only their counters; any direction counts the department", 0, personnel, {in9, out10},
         "0 0 0 / 1 1 0", {}, {9}, {9, 10}, "A=0 B=2 "},
        {"a terminal of no known direction counts the department only", 0, personnel, {lost7}, "0 0 0 / 0 0 0", {}, {},
         {7}, "A=1 B=0 "},
        {"a department text matching no department is still counted once", 0, personnel, {{Entrance(), 7, 0, "a"}},
         "1 1 0 / 0 0 0", {7}, {}, {7}, "A=0 B=0 "},
        {"minimalistic: a visitor counts as staff, departments stay", 1, personnel, {in9, out10, in7},
         "2 2 0 / 0 0 0", {7, 9}, {}, {}, "A=0 B=0 "},
        {"minimalistic, every pass counts", 1, times, {in9, in9, out7}, "1 2 1 / 0 0 0", {}, {}, {}, "A=0 B=0 "},
        {"another style counts nothing", 2, personnel, {in7, in9}, "0 0 0 / 0 0 0", {}, {}, {}, "A=0 B=0 "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The rows share one database, so ids, counters and department counts are all cleared
        // before Start; otherwise the controller would load the counts of the row before. The zero
        // counters carry the day of the fixed clock.
        Db()->DeleteFPVtInfoByType(1);
        Db()->DeleteFPVtInfoByType(2);
        Db()->DeleteFPVtInfoByType(3);
        Db()->SaveFPStaInfo(_stFPStaInfo{}, DT(2024, 5, 6));
        for (_stGroupItem g : std::vector<_stGroupItem>{{1, "A", 0}, {2, "B", 0}}) Db()->UpdateGroupItemCount(g);
        auto home = Start(c.style, c.rules);
        for (const Pass& p : c.passes) PassBy(*home, p.terminal, p.id, p.kind, p.dept);
        EXPECT_EQ(Counters(home->GetStaInfo()), c.counters);
        EXPECT_EQ(home->GetCountedIds(1), c.staff);
        EXPECT_EQ(home->GetCountedIds(2), c.visitors);
        EXPECT_EQ(home->GetCountedIds(3), c.groups);
        EXPECT_EQ(GroupCounts(home->GetGroups()), c.groupCounts);
        // The store holds the same, for a restart.
        if (c.style < 2) {
            EXPECT_EQ(Stored(), c.counters);
        }
        // Not const, because operator[] has to add an empty list for a class that has no rows.
        auto ids = StoredIds();
        EXPECT_EQ(ids[1], c.staff);
        EXPECT_EQ(ids[2], c.visitors);
        EXPECT_EQ(ids[3], c.groups);
        EXPECT_EQ(StoredGroupCounts(), c.groupCounts);
    }
}

// Each controller lives in a block of its own, so it is gone before the next one starts and the
// counts can pass between them through the store alone.
TEST_F(Home, ARestartContinuesTheDayAndANewDayResetsOnlyTheClassesThatResetDaily)
{
    const Rules rules{1, 0, 1, 1, 1, 1};  // staff and departments reset daily, visitors run on
    {
        auto home = Start(0, rules);
        PassBy(*home, Entrance(), 7, 0, "A");
        PassBy(*home, Entrance(), 9, 1, "B");
        PassBy(*home, Exit(), 9, 1, "B");
        EXPECT_EQ(Counters(home->GetStaInfo()), "1 1 0 / 0 1 1");
    }
    // The stored date is the day the counts belong to; a load on a later day has to find it old to
    // reset the daily classes.
    EXPECT_EQ(Value(CDataBaseOperation::TB_FPSTAINFO, "SELECT szUpdateTime FROM FPStaInfoTable"), "2024-05-06");
    {
        // The same day: counters, counted ids and department counts go on.
        auto home = Started();
        EXPECT_EQ(Counters(home->GetStaInfo()), "1 1 0 / 0 1 1");
        EXPECT_EQ(home->GetCountedIds(1), std::vector<uint32_t>{7});
        EXPECT_EQ(home->GetCountedIds(3), (std::vector<uint32_t>{7, 9}));
        EXPECT_EQ(GroupCounts(home->GetGroups()), "A=1 B=1 ");
        PassBy(*home, Entrance(), 7, 0, "A");  // counted before the restart: not again
        EXPECT_EQ(Counters(home->GetStaInfo()), "1 1 0 / 0 1 1");
    }
    // The next day, a minute after midnight by the workstation's clock.
    SetTime(2024, 5, 7, 0, 1, 0);
    {
        auto home = Started();
        // Staff start again at zero, while the visitors keep 0 1 1 because their reset flag is 0.
        EXPECT_EQ(Counters(home->GetStaInfo()), "0 0 0 / 0 1 1");
        EXPECT_TRUE(home->GetCountedIds(1).empty());
        EXPECT_TRUE(home->GetCountedIds(3).empty());
        EXPECT_EQ(GroupCounts(home->GetGroups()), "A=0 B=0 ");
        // The reset has reached the store by the end of the load, before any pass of the new day.
        EXPECT_EQ(StoredGroupCounts(), "A=0 B=0 ");
        PassBy(*home, Entrance(), 7, 0, "A");
        // Person 7 counts again because the ids were dropped together with the counters. Her
        // record is still dated 6 May, so the day comes from the clock and not from the record.
        EXPECT_EQ(Counters(home->GetStaInfo()), "1 1 0 / 0 1 1");
    }
    EXPECT_EQ(Value(CDataBaseOperation::TB_FPSTAINFO, "SELECT szUpdateTime FROM FPStaInfoTable"), "2024-05-07");
}

TEST_F(Home, TheIdsCountedOnABusyDayStayInTheStoreAndStillCountOnce)
{
    // A site where 200 000 persons entered today, counted in all three classes, as a restart finds it.
    constexpr int kPersons = 200000;
    {
        // Rows go straight into the table file, past the controller. The block closes the
        // statement and the database before the controller is started.
        store::Db raw;
        ASSERT_EQ(raw.Open(DataFile(CDataBaseOperation::TB_FPVTINFO)), 0);
        // The recursive part yields 1 to 200 000 and the join repeats each number for types 1, 2
        // and 3, which makes 600 000 rows in one statement.
        store::Stmt fill = raw.PrepareOnce(
            "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ?1) "
            "INSERT INTO FPVtInfoTable(dwType, dwUserID) SELECT t, i FROM n, (SELECT 1 AS t UNION ALL SELECT 2 "
            "UNION ALL SELECT 3)");
        fill.Bind(1, kPersons);
        ASSERT_TRUE(fill.Run());
    }
    std::unique_ptr<CFirstPageInfoControl> home;
    // Measures the load alone. Packed as 4-byte numbers the 600 000 ids would take 2.4 MB, so the
    // limit of 4 MB leaves no room for a container that allocates a node per id. Rules{} resets
    // nothing daily, so the planted ids survive the load.
    const long long grown = usage::PeakGrowthMb([&] { home = Start(0, Rules{}); });
    if (usage::kPeaksTell) {
        EXPECT_LE(grown, 4) << "MB taken by the statistics' load";
    }
    // Counted before the restart: an entrance counts nothing more; a new person counts once; an exit
    // of a counted person counts and lets her count again.
    PassBy(*home, Entrance(), 7, 0, "A");
    PassBy(*home, Entrance(), kPersons + 1, 0, "A");
    PassBy(*home, Entrance(), kPersons + 1, 0, "A");
    PassBy(*home, Exit(), 8, 0, "A");
    PassBy(*home, Entrance(), 8, 0, "A");
    PassBy(*home, Entrance(), 9, 1, "B");
    // The counters start at zero since only ids were planted. Person 200 001 gives 1 1 0, the exit
    // of 8 gives 0 1 1 and her return 1 2 1; 7 and visitor 9 were already listed and add nothing.
    EXPECT_EQ(Counters(home->GetStaInfo()), "1 2 1 / 0 0 0");
    EXPECT_EQ(GroupCounts(home->GetGroups()), "A=1 B=0 ");
    // Person 8 was removed by her exit and added again by her entrance, so only 200 001 makes the
    // list longer.
    EXPECT_EQ(home->GetCountedIds(1).size(), size_t(kPersons) + 1);
    // The two extra rows are person 200 001 as staff and in the departments' class.
    EXPECT_EQ(Rows(CDataBaseOperation::TB_FPVTINFO), 3 * kPersons + 2);
}

TEST_F(Home, ChangingACountingRuleZeroesEveryCountAtOnceAndAResetRuleKeepsThem)
{
    auto home = Start(0, Rules{});
    std::vector<_stFPStaInfo> shown;
    std::vector<int> pages;
    // The callbacks record what the controller would send to a page, so the test can also tell how
    // often it sends.
    home->SetFPStaInfoCallback([&](const _stFPStaInfo& s) { shown.push_back(s); });
    home->SetFPGroupPageCallback([&](int page, int) { pages.push_back(page); });
    PassBy(*home, Entrance(), 7, 0, "A");
    PassBy(*home, Entrance(), 9, 1, "B");
    // Only the three reset flags differ from the rules in force, so the counts and ids must stay.
    home->ApplyUpdateRules(Rules{1, 1, 1, 1, 1, 1}.Row());
    EXPECT_EQ(Counters(home->GetStaInfo()), "1 1 0 / 1 1 0");
    EXPECT_EQ(home->GetCountedIds(3), (std::vector<uint32_t>{7, 9}));
    // Drops the updates sent so far, so that the next check sees those of the rule change alone.
    shown.clear();
    // Only the staff rule changes, from once to every pass, yet the visitors and departments are
    // zeroed with it.
    home->ApplyUpdateRules(Rules{1, 1, 1, 0, 1, 1}.Row());
    EXPECT_EQ(Counters(home->GetStaInfo()), "0 0 0 / 0 0 0");
    for (int type : {1, 2, 3}) EXPECT_TRUE(home->GetCountedIds(type).empty()) << type;
    EXPECT_EQ(GroupCounts(home->GetGroups()), "A=0 B=0 ");
    // The change is announced once, with all six counters already zero, and not once per class.
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(Counters(shown[0]), "0 0 0 / 0 0 0");
    // This list was never cleared, so it also shows that the two passes and the change of the
    // reset flags sent no department page.
    EXPECT_EQ(pages, std::vector<int>{0});
    // Nothing of the old counts comes back with a restart.
    EXPECT_EQ(Stored(), "0 0 0 / 0 0 0");
    EXPECT_TRUE(StoredIds().empty());
    EXPECT_EQ(StoredGroupCounts(), "A=0 B=0 ");
    // The new rule counts every pass.
    PassBy(*home, Entrance(), 7, 0, "A");
    PassBy(*home, Entrance(), 7, 0, "A");
    EXPECT_EQ(Counters(home->GetStaInfo()), "2 2 0 / 0 0 0");
}

TEST_F(Home, ACountLimitedPersonKeepsThePassesLeftAndIsRetiredAtNone)
{
    // Both persons are stored first, so that there are rows in which the passes left can be noted.
    AddPerson(30, 3);
    AddPerson(31, 3);
    auto home = Start(0, Rules{});
    PassBy(*home, Entrance(), 30, 3, "", 4);
    PassBy(*home, Entrance(), 31, 3, "", 0);
    EXPECT_EQ(Value(CDataBaseOperation::TB_PERSONITEM,
                    "SELECT dwEffectNumber || '|' || dwbDelete FROM PersonItemTable WHERE dwCustomizeID = 30"),
              "4|0");
    // At 0 passes left the row stays in the table and gets its delete mark.
    EXPECT_EQ(Value(CDataBaseOperation::TB_PERSONITEM, "SELECT dwbDelete FROM PersonItemTable WHERE dwCustomizeID = 31"),
              "1");
    // Kind 3 counts with the visitors, and the pass that leaves person 31 with none still counts.
    EXPECT_EQ(Counters(home->GetStaInfo()), "0 0 0 / 2 2 0");
}

TEST_F(Home, PassesBeforeTheLoadAreCountedAfterItOnTopOfTheStoredCounts)
{
    {
        auto home = Start(0, Rules{0, 0, 0, 0, 0, 0});
        for (int i = 0; i < 3; ++i) PassBy(*home, Entrance(), 7, 0, "A");
    }
    // Built by hand and not with Started(), because the passes have to arrive after the settings
    // are loaded and before the statistics are.
    CFirstPageInfoControl home;
    _stSysParam page{};
    home.LoadSysParam(page);
    _stDeviceInfo d{};
    d.hHandle = Entrance();
    d.nAccessType = 1;
    home.OnDeviceStatus(1, d);
    for (int i = 0; i < 2; ++i) PassBy(home, Entrance(), 7, 0, "A");
    EXPECT_EQ(Counters(home.GetStaInfo()), "0 0 0 / 0 0 0");  // held: not counted against nothing
    EXPECT_EQ(Stored(), "3 3 0 / 0 0 0");
    home.LoadStatistics();
    // The 3 stored passes and the 2 held ones make 5; replacing the stored counts would give 2,
    // dropping the held ones 3.
    EXPECT_EQ(Counters(home.GetStaInfo()), "5 5 0 / 0 0 0");
    EXPECT_EQ(GroupCounts(home.GetGroups()), "A=5 B=0 ");
    EXPECT_EQ(Stored(), "5 5 0 / 0 0 0");
}

TEST_F(Home, TheLatestPassesFillTheSlotsNewestFirst)
{
    auto home = Start(0, Rules{});
    struct Shown {
        unsigned id;
        std::string picture, text;
        int access;
    };
    std::map<int, Shown> slots;
    // The picture is bytes with a length, so it is copied by dwImageSize1 and not up to a zero
    // byte. A later call for the same slot replaces the earlier entry.
    home->SetFPPassPanelCallback([&](int slot, const _stRecordItem& r, const char* picture, int access, const char* text) {
        slots[slot] = {r.stPersonItem.dwCustomizeID, std::string(picture, r.dwImageSize1), text, access};
    });
    // Odd ids belong to department A, even ones to a name that isn't stored, and person 5 leaves
    // by the exit, so neighbouring slots differ in text and access type.
    for (unsigned id = 1; id <= 5; ++id) {
        const std::string picture = "face " + std::to_string(id);
        _stRecordItem r = Pass(id, DT(2024, 5, 6, 9, 0, 0), 0, 0, id % 2 ? "A" : "nowhere", uint32_t(picture.size()));
        home->OnPassRecord(&r, id == 5 ? Exit() : Entrance(), picture.data());
    }
    // A picture too large for a panel leaves it without one.
    _stRecordItem big = Pass(6, DT(2024, 5, 6, 9, 0, 0), 0, 0, "B", blob::kPictureBufferSize + 1);
    // As long as the size the record states, one byte over the limit, so the stated length is
    // backed by real bytes.
    const std::string huge(big.dwImageSize1, 'h');
    home->OnPassRecord(&big, Entrance(), huge.data());
    // Forgets the calls made while the passes came in, so that the slots checked below were all
    // filled by the refresh.
    slots.clear();
    home->RefreshPassPanels();
    // Of six passes the slots hold 6, 5, 4 and 3; the two oldest have dropped out.
    ASSERT_EQ(slots.size(), 4u);  // the neutral style shows four
    EXPECT_EQ(slots[0].id, 6u);
    EXPECT_EQ(slots[0].picture, "");
    EXPECT_EQ(slots[0].text, "B");
    EXPECT_EQ(slots[1].id, 5u);
    EXPECT_EQ(slots[1].picture, "face 5");
    EXPECT_EQ(slots[1].access, 2);
    EXPECT_EQ(slots[1].text, "A");
    EXPECT_EQ(slots[2].id, 4u);
    // Person 4's department is not in the list, so the text is empty and not the name her record
    // carries.
    EXPECT_EQ(slots[2].text, "");
    EXPECT_EQ(slots[3].id, 3u);
    EXPECT_EQ(slots[3].picture, "face 3");
}

TEST_F(Home, DepartmentsArePagedByEightWithPlaceholdersAndRotate)
{
    // With A and B this makes 17 departments: two pages of eight and a third with one.
    for (int i = 3; i <= 17; ++i) ASSERT_EQ(Db()->InsertGroupItem(("D" + std::to_string(i)).c_str()), 1);
    auto home = Start(0, Rules{});
    std::vector<int> pages;
    // The second argument is the number of departments, not of pages.
    home->SetFPGroupPageCallback([&](int page, int count) {
        EXPECT_EQ(count, 17);
        pages.push_back(page);
    });
    for (int i = 0; i < 4; ++i) home->NextGroupPage();
    // The first turn shows page 0, not page 1, and the fourth wraps from the last page back to it.
    EXPECT_EQ(pages, (std::vector<int>{0, 1, 2, 0}));
    const _stFPGroupPanel third = home->BuildGroupPanel(2);
    EXPECT_STREQ(third.szGroupName[0], "D17");
    for (int k = 1; k < 8; ++k) {
        // Placeholders are numbered from the first free cell: D17 takes cell 0, so cell 1 shows
        // FPLabel7 and cell 7 FPLabel13. On a page with no department cell 0 starts at FPLabel7.
        const std::string key = "FPLabel" + std::to_string(6 + k);
        EXPECT_EQ(third.szGroupName[k], CLanguage::GetInstance()->GetText(key.c_str(), "FirstPage Info")) << key;
        // Without this check a missing text, empty on both sides, would pass the comparison above.
        EXPECT_FALSE(std::string(third.szGroupName[k]).empty()) << key;
        EXPECT_EQ(third.dwCount[k], 0u);
    }
    EXPECT_STREQ(home->BuildGroupPanel(3).szGroupName[0], "");  // beyond the list: empty
    // Without departments the first page shows the eight placeholders, and nothing rotates.
    for (const _stGroupItem& g : home->GetGroups()) ASSERT_EQ(Db()->DeleteGroupItem(g.dwID), 1);
    // Replaces the callback that expects 17 departments. Page and count are packed into one
    // number, so 0 stands for page 0 with no departments, while a turn to page 1 would record 100.
    home->SetFPGroupPageCallback([&](int page, int count) { pages.push_back(page * 100 + count); });
    pages.clear();
    home->ReloadGroups();
    home->NextGroupPage();
    // The single entry comes from the reload; the turn after it sends nothing.
    EXPECT_EQ(pages, std::vector<int>{0});
    const _stFPGroupPanel empty = home->BuildGroupPanel(0);
    for (int k = 0; k < 8; ++k)
        EXPECT_EQ(empty.szGroupName[k],
                  CLanguage::GetInstance()->GetText(("FPLabel" + std::to_string(7 + k)).c_str(), "FirstPage Info"));
}
