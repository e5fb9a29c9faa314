#pragma once
// The pop-ups of the attendance report page, on the attendance pop-up frame (att::AttEditor):
//  - CAttExceptionHandling: what to do about a row of the exception list, add a forgotten punch (add
//    clock, chosen at every opening) or add leave, a radio pair. Enter and Esc both end it with IDOK,
//    so Esc also carries out the chosen action; only Cancel and the close button cancel.
//  - CAttReport5EditRemarkDlg: the note of an exception row, with the row's name and date above it.
//    OK (or Enter) takes the edited text into m_strNote; Cancel, the close button and Esc leave it.
//    The page opens it on the note as stored and writes the note as it was read (ui::EditStored).
//  - CAttReportExportColumnSelDlg: the columns of a list to export, every one checked at first, with
//    the "All / All Not" box. OK hands out the checked names and their list columns in list order and
//    refuses an empty choice; Enter acts as OK, Esc cancels.
// They store nothing; the page acts on their results after IDOK.
//
// UI thread only.
#include <string>
#include <vector>

#include "attendance/kit/AttEditor.h"

namespace att {
class CheckList;
}

class CAttExceptionHandling : public att::AttEditor {
public:
    enum { IDD = 729, IDC_ADD_CLOCK = 20005, IDC_ADD_LEAVE = 20006 };
    CAttExceptionHandling();

    void OnCommand(int id, int code) override;

    // Exactly one is 1 once the dialog is shown.
    int m_bAddClock = 0;
    int m_bAddLeave = 0;

protected:
    void InitEditor() override;
};

class CAttReport5EditRemarkDlg : public att::AttEditor {
public:
    enum { IDD = 722, IDC_NOTE = 9061 };
    // Texts in ANSI.
    CAttReport5EditRemarkDlg(std::string name, std::string date, std::string note);

    std::string m_strNote;  // the note given; after OK the edited text

protected:
    void InitEditor() override;
    LangKey CheckValues() override;

private:
    std::string m_strName, m_strDate;
};

class CAttReportExportColumnSelDlg : public att::AttEditor {
public:
    enum { IDD = 745, IDC_COLUMNS = 1214, IDC_ALL = 9021 };
    // The names offered (ANSI), in the order of the list's columns 1, 2, 3 ...
    explicit CAttReportExportColumnSelDlg(std::vector<std::string> names);

    att::CheckList* Columns() const { return m_pColumns; }

    std::vector<std::string> m_vecColumnNames;
    // Results after IDOK: the checked names and, for each, the list column it stands for (item + 1).
    std::vector<std::string> m_vecChosenNames;
    std::vector<int> m_vecChosenColumns;

protected:
    void InitEditor() override;
    LangKey CheckValues() override;

private:
    att::CheckList* m_pColumns = nullptr;
};
