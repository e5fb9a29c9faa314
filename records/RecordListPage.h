#pragma once
// records::RecordListPage<Page>: what the pass-record and the visitor-record pages add to the list
// frame (ui/ListPage.h): five record cards a page from a RecordListControl, newest first, with
// "Total" under them; the search chooser (All, Name, Door opening mode, Device, Advance Search and,
// while temperature checking is on, Epiedmic alert) with the name field, the door-opening mode list
// or the terminal chooser in one place, whichever the chooser's item asks for; the advanced search
// dialog on the chooser's "Advance Search" item (it searches at once on OK; cancelled, the chooser
// returns to the choice it showed before, whose controls still stand); the export of the last
// search through ui::RunRecordExport; and the temperature switch of the settings (ApplySysParam:
// the Epiedmic alert item, the cards' width and temperature, the last heading).
//
// Threads: everything runs on the UI thread; the cards come from the controller's workers as copies
// (the frame posts them).
#include "device/pages/TerminalChooser.h"
#include "platform/text/Language.h"
#include "records/core/RecordListControl.h"
#include "ui/ListPage.h"

namespace records {

// How the two pages differ.
struct RecordPageLook {
    int advancedMode = 3;       // the advanced search dialog's mode
    int exportKind = 3;         // ui::RecordExportRequest::kind
    LangKey headings[7]{};      // STARMGLabel1..7 or STAVRMGLabel1..7
    LangKey exportText{};       // the Export button's caption
};

template <class Page>
class RecordListPage : public ui::ListPage<Page, RecordCard> {
public:
    enum { IDC_EXPORT = 1013, IDC_SEARCH = 1014, IDC_DOOR_MODE = 1008, IDC_DEVICE = 1009, IDC_NAME = 9061 };
    // The chooser's items.
    enum { PICK_ALL, PICK_NAME, PICK_DOOR_MODE, PICK_DEVICE, PICK_ADVANCED, PICK_EPIDEMIC };

    RecordListPage(RecordListControl& control, const RecordPageLook& look);

    void ApplySysParam(const _stSysParam& param);
    const _stSysParam& SysParam() const { return m_sysParam; }
    RecordListControl& Control() const { return list_; }
    CComboboxEx* DoorModeCombo() const { return m_pDoorMode; }
    CComboboxEx* DeviceCombo() const { return m_pDevice; }

protected:
    void InitPage() override;
    void LayoutPage(int w, int h) override;
    bool PrepareSearch() override;
    void OnSearchPick(int index) override;
    void OnPageCommand(int id) override;
    void ShowRow(CShowInfo& view, const RecordCard& card, int itemNumber) override;

private:
    void Export();
    void ShowTemperature();
    // The band shows the controls of the choice: the name field (enabled for Name only, empty
    // otherwise), the door-opening mode list or the terminal chooser.
    void ShowPickControls(int index);

    RecordListControl& list_;
    const RecordPageLook look_;
    _stSysParam m_sysParam{};
    CComboboxEx* m_pDoorMode = nullptr;
    CComboboxEx* m_pDevice = nullptr;
    device::TerminalFollowing m_following;  // the terminal chooser following the controller's copy
    int m_nShownPick = PICK_ALL;  // the choice whose controls the band shows
};

}  // namespace records
