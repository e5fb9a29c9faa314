// The platform settings window and its rules and system-parameters pages over a platform database of
// their own: what they show of the stored rows (and with none), the pairs of boxes acting as one
// choice, Save storing before anything is applied (an untouched Save over no stored row stores none),
// a failed store applying nothing, a stored value no list entry stands for, and the tabs.
#include "SystemFixture.h"
#include "system/SPDataSynchronization.h"
#include "system/SPFirstPageUpdate.h"
#include "system/SPSysParam.h"
#include "system/SystemParamDlg.h"
#include "ui/widgets/MyButton.h"
#include "ui/widgets/PngButton.h"

namespace {

class Settings : public SystemPageTest {
protected:
    void SetUp() override
    {
        SystemPageTest::SetUp();
        dlg = std::make_unique<CSystemParamDlg>();
    }
    void TearDown() override
    {
        dlg.reset();
        SystemPageTest::TearDown();
    }
    // The window built over what the store holds now, with services that record what they were given.
    void Build()
    {
        CSystemParamDlg::Services s;
        s.applyRules = [this](const _stFPUpdate& r) { applied.push_back("rules " + Row(r)); };
        s.applySysParam = [this](const _stSysParam& p) {
            applied.push_back("param " + std::to_string(p.dwLanguage) + std::to_string(p.dwIDCardReader) +
                              std::to_string(p.dwbTEnable) + std::to_string(p.dwFPInterface));
        };
        dlg->SetServices(s);
        dlg->Create(nullptr);
        dlg->resize(1756, 906);
        dlg->show();
        QCoreApplication::processEvents();
    }
    static std::string Row(const _stFPUpdate& r)
    {
        return std::to_string(r.dwIPResetDaily) + std::to_string(r.dwVResetDaily) + std::to_string(r.dwGPResetDaily) +
               std::to_string(r.dwIPStaRulePesl) + std::to_string(r.dwVStaRulePesl) + std::to_string(r.dwGPStaRulePesl);
    }
    // The twelve boxes as ticks: "1" ticked, "0" clear, two a rule.
    std::string Ticks() const
    {
        std::string out;
        for (int id = CSPFirstPageUpdate::IDC_FIRST_BOX; id < CSPFirstPageUpdate::IDC_FIRST_BOX + 12; ++id) {
            PNGButton* box = Rules()->Box(id);
            const QImage shown = box->grab().toImage().convertToFormat(QImage::Format_ARGB32);
            out += shown == Pictured(638, box) ? "1" : "0";
        }
        return out;
    }
    static QImage Pictured(int picture, PNGButton* like)
    {
        PNGButton probe;
        probe.Create(0, 0, nullptr, 1, picture, picture, picture, picture);
        probe.resize(like->size());
        return probe.grab().toImage().convertToFormat(QImage::Format_ARGB32);
    }
    CSPFirstPageUpdate* Rules() const { return dlg->RulesPage(); }
    CSPSysParam* Param() const { return dlg->ParamPage(); }
    static std::string StoredRules()
    {
        _stFPUpdate r{};
        return Store()->QueryFPUpdate(r) == 1 ? Row(r) : "none";
    }

    std::unique_ptr<CSystemParamDlg> dlg;
    std::vector<std::string> applied;
};

TEST_F(Settings, RulesPageShowsTheStoredRowOrNothingTickedAndSavesBeforeApplying)
{
    struct Case {
        bool stored;
        _stFPUpdate row;
        const char* ticks;  // two boxes a rule, first box = 1
        const char* saved;    // after an untouched Save: as stored before
        const char* applied;  // the rules as the boxes give them
    };
    const Case cases[] = {
        {false, {}, "000000000000", "none", "000000"},
        {true, {1, 0, 1, 0, 1, 7}, "100110011001", "101017", "101010"},  // any value but 1 ticks the second box
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ticks);
        dlg = std::make_unique<CSystemParamDlg>();
        applied.clear();
        if (c.stored) {
            ASSERT_EQ(Store()->SaveFPUpdate(c.row), 1);
        }
        Build();
        EXPECT_EQ(Ticks(), c.ticks);
        Press(dlg->RulesPage()->Control(CSPFirstPageUpdate::IDC_SAVE));
        EXPECT_EQ(StoredRules(), c.saved);
        EXPECT_EQ(applied, std::vector<std::string>{std::string("rules ") + c.applied});
        EXPECT_TRUE(Rules()->IsTipShown(TIP_SUCCESS));
    }
}

TEST_F(Settings, RulePairsActAsOneChoice)
{
    Build();
    const int first = CSPFirstPageUpdate::IDC_FIRST_BOX;
    Press(Rules()->Box(first + 1));     // staff: Accumulation
    Press(Rules()->Box(first + 6));     // staff: Personnel as a unit
    Press(Rules()->Box(first + 6));     // a ticked box stays ticked
    EXPECT_EQ(Ticks(), "010000100000");
    Press(Rules()->Box(first));         // Daily clears Accumulation
    Press(Rules()->Box(first + 7));     // Times as a unit clears Personnel as a unit
    EXPECT_EQ(Ticks(), "100000010000");
    Rules()->Save();
    EXPECT_EQ(StoredRules(), "100000");
}

TEST_F(Settings, AFailedStoreShowsFailedAndAppliesNothing)
{
    Build();
    Store()->CloseDataBase();
    Rules()->Save();
    Param()->Save();
    EXPECT_TRUE(applied.empty());
    EXPECT_TRUE(Rules()->IsTipShown(TIP_FAILED));
    EXPECT_FALSE(Rules()->IsTipShown(TIP_SUCCESS));
    EXPECT_TRUE(Param()->IsTipShown(TIP_FAILED));
    ASSERT_EQ(Store()->OpenDataBase(), 1);
}

TEST_F(Settings, SystemParametersShowTheStoredRowAndSaveWhatTheControlsGive)
{
    struct Case {
        bool stored;
        _stSysParam row;
        int faces[3];         // language, reader, style as shown (-1 blank)
        bool temperature;
        const char* applied;  // untouched save: language, reader, temperature, style
    };
    const Case cases[] = {
        {false, {}, {0, 0, 0}, false, "param 0000"},
        {true, {2, 1, 5, 1}, {2, 1, 1}, true, "param 2111"},
        // No entry for 7, -1 or 3: the lists stay blank, the values go back as they came.
        {true, {7, -1, 0, 3}, {-1, -1, -1}, false, "param 7-103"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.applied);
        dlg = std::make_unique<CSystemParamDlg>();
        applied.clear();
        if (c.stored) {
            ASSERT_EQ(Store()->SaveSysParam(c.row), 1);
        }
        Build();
        dlg->ShowTab(2);  // the page reads the row as it shows
        const int ids[3] = {CSPSysParam::IDC_LANGUAGE, CSPSysParam::IDC_READER, CSPSysParam::IDC_STYLE};
        for (int i = 0; i < 3; ++i) {
            CComboboxEx* combo = Param()->Combo(ids[i]);
            EXPECT_EQ(combo->FaceText().isEmpty() ? -1 : combo->GetCurSel(), c.faces[i]) << ids[i];
        }
        EXPECT_EQ(Param()->SysParam().dwbTEnable, c.temperature ? 1 : 0);
        Param()->Save();
        EXPECT_EQ(applied, std::vector<std::string>{c.applied});
        EXPECT_TRUE(Param()->IsTipShown(TIP_SUCCESS));
    }
    // A pick replaces the kept value; the box toggles.
    applied.clear();
    Pick(Param()->Combo(CSPSysParam::IDC_LANGUAGE), 1);
    Pick(Param()->Combo(CSPSysParam::IDC_STYLE), 1);
    Press(Param()->Box(CSPSysParam::IDC_TEMPERATURE));
    Param()->Save();
    EXPECT_EQ(applied, std::vector<std::string>{"param 1-111"});
    _stSysParam stored{};
    ASSERT_EQ(Store()->QuerySysParam(stored), 1);
    EXPECT_EQ(stored.dwLanguage, 1);
    EXPECT_EQ(stored.dwbTEnable, 1);
    EXPECT_EQ(stored.dwFPInterface, 1);
}

TEST_F(Settings, TabsShowOnePageAtATime)
{
    ASSERT_EQ(Store()->SaveFPUpdate({1, 1, 0, 1, 0, 1}), 1);
    ASSERT_EQ(Store()->SaveSysParam({0, 1, 1, 0}), 1);
    Build();
    auto visible = [&] {
        std::string out;
        for (QWidget* w : {static_cast<QWidget*>(dlg->RulesPage()), static_cast<QWidget*>(dlg->SyncPage()),
                           static_cast<QWidget*>(dlg->ParamPage())})
            out += w->isVisible() ? "1" : "0";
        return out;
    };
    EXPECT_EQ(visible(), "100");
    EXPECT_TRUE(dlg->TabButton(0)->IsMarked());
    const char* shots[3] = {"system-settings-rules", "system-settings-sync", "system-settings-params"};
    const char* expected[3] = {"100", "010", "001"};
    for (int tab : {0, 1, 2}) {
        Press(dlg->TabButton(tab));
        EXPECT_EQ(visible(), expected[tab]);
        for (int i = 0; i < 3; ++i) EXPECT_EQ(dlg->TabButton(i)->IsMarked(), i == tab);
        EXPECT_TRUE(SaveShot(dlg.get(), shots[tab]));
    }
    EXPECT_EQ(dlg->ParamPage()->geometry(), QRect(126, 91, 1492, 678));
}

}  // namespace
