#pragma once
// CTopSearchDlg: the advanced search dialog of the staff, visitor, pass-record and visitor-record
// pages (mode 1, 2, 3, 4), an editor on the frame (ui/EditorFrame.h). It fills a zeroed condition
// pair: name, ID number, telephone, today's dates as the time range (the days picked in its two date
// boxes, 00:00:00 to 23:59:59), the age range, gender, card number (read in its radix, which the label
// beside the card toggles), and by mode address and department (1), address and the person visited
// (2), or the door-opening mode and a terminal (3, 4). OK checks in order and keeps the dialog open
// with the first failure's message; Cancel and the close mark change nothing.
//
// The department list is read on a worker after the dialog is shown (CTopSearchControl); its copy
// comes back to the UI thread guarded by a QPointer, so a dialog closed at once is never touched by
// it. The terminal list follows the control's copy of the known terminals while the dialog is open
// (device::FollowKnownTerminals): a terminal that comes online meanwhile is appended. Runs modally on
// the UI thread; the caller searches with the filled pair on its own worker afterwards.
#include "device/pages/TerminalChooser.h"
#include "platform/orvantis/OrvantisTypes.h"
#include "records/core/TopSearchControl.h"
#include "store/SearchCondition.h"
#include "ui/EditorFrame.h"

class QWidget;

class CTopSearchDlg : public ui::EditorFrame {
public:
    enum { IDD = 259 };
    enum Mode { MODE_STAFF = 1, MODE_VISITORS = 2, MODE_RECORDS = 3, MODE_VISITOR_RECORDS = 4 };
    enum {
        IDC_CLOSE = 1013,
        IDC_CANCEL = 1014,
        IDC_OK = 1015,
        IDC_UPLOAD = 1016,
        IDC_RADIX = 1064,
        IDC_NAME = 1001,
        IDC_ID_NUMBER = 1002,
        IDC_TELEPHONE = 1003,
        IDC_MIN_AGE = 1004,
        IDC_MAX_AGE = 1005,
        IDC_CARD = 1006,
        IDC_ADDRESS = 1007,
        IDC_VISITED = 1008,
        IDC_GENDER = 1009,
        IDC_DEVICE = 1010,
        IDC_DOOR_MODE = 1011,
        IDC_DEPARTMENT = 1012,
        IDC_BEGIN = 1052,
        IDC_END = 1053,
    };

    explicit CTopSearchDlg(int mode);

    // After IDOK: the filled pair (texts ANSI; for modes 3 and 4 condEx.dwDeviceID is the id of the
    // terminal picked, 0 for "All") and the terminal list position picked (0 "All").
    const _stSearchCondition& Condition() const { return m_cond; }
    const _stSearchConditionEx& ConditionEx() const { return m_condEx; }
    int TerminalPosition() const { return m_nTerminalPosition; }
    int Radix() const { return m_nRadix; }
    bool ListsLoaded() const { return m_bListsLoaded; }

    // The dialog as the pages run it: modal over owner; true with the pair filled on OK.
    static bool Run(QWidget* owner, int mode, _stSearchCondition& cond, _stSearchConditionEx& condEx);

    void OnCommand(int id, int code) override;

protected:
    void InitEditor() override;
    LangKey Check() override;
    SaveJob Collect() override;

private:
    void ShowLists(const CTopSearchControl::Lists& lists);

    const int m_nMode;
    int m_nRadix = 16;
    int m_nTerminalPosition = 0;
    bool m_bListsLoaded = false;
    std::vector<std::string> m_departments;  // of the department list after "All" (ANSI)
    _stSearchCondition m_cond{};
    _stSearchConditionEx m_condEx{};
    // The terminal list following the control's copy; the last dialog initialised holds the callbacks.
    device::TerminalFollowing m_following;
};
