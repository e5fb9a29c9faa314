#pragma once
// Snapshot page (page code 503000): the snapshots of a range of days, of every terminal, of one
// terminal or with an abnormal temperature, 24 picture tiles a page in stored order (oldest first),
// each with its time, terminal and temperature. A double-click on a tile opens the person editor
// preset with its face (records/SnapshotPerson.h); the person saved there shows Success or Failed.
// A list page on the frame (ui/ListPage.h) with tiles in place of rows and its own search band: the
// two date boxes, the condition chooser and the terminal chooser (enabled for "Device" only).
// Reached through TSingleton<CSnapInfoMngDlg>::GetInstance; created once by the main window as a hidden child.
#include "device/pages/TerminalChooser.h"
#include "platform/win/Singleton.h"
#include "records/core/SnapInfoMngControl.h"
#include "store/DataBaseOperation.h"
#include "ui/ListPage.h"

class CSnapInfoMngDlg : public ui::ListPage<CSnapInfoMngDlg, _stSnapTile>, public TSingleton<CSnapInfoMngDlg> {
public:
    enum { IDD = 305 };
    enum { IDC_DEVICE = 1010, IDC_CONDITION = 1011, IDC_UPLOAD = 1013, IDC_SEARCH = 1014, IDC_BEGIN = 1052, IDC_END = 1053 };
    CSnapInfoMngDlg();

    // Takes a newly saved settings row: the temperature switch shows or hides the temperature
    // search condition and the tiles' temperatures at once.
    void ApplySysParam(const _stSysParam& param);
    const _stSysParam& SysParam() const { return m_sysParam; }

    // The result of a snapshot person's save (any thread).
    void OnSaveResult(int result);

    CComboboxEx* ConditionCombo() const { return m_pCondition; }
    CComboboxEx* DeviceCombo() const { return m_pDevice; }
    ui::DateBox* BeginDate() const { return m_pBegin; }
    ui::DateBox* EndDate() const { return m_pEnd; }
    void DrawGrid(QPainter& p) override;

protected:
    void InitPage() override;
    void LayoutPage(int w, int h) override;
    bool PrepareSearch() override;
    void ShowTile(CImageWnd& tile, CColorStatic& caption, const _stSnapTile& snap) override;
    void OnOpenRow(int row) override;

private:
    void OnConditionPick(int index);
    void FillConditions();

    _stSysParam m_sysParam{};
    CComboboxEx* m_pCondition = nullptr;
    CComboboxEx* m_pDevice = nullptr;
    ui::DateBox* m_pBegin = nullptr;
    ui::DateBox* m_pEnd = nullptr;
    device::TerminalFollowing m_following;  // the terminal chooser following the controller's copy
};
