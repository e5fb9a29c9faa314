#pragma once
// CShowInfo: one row of a paged list (or a home-page panel, or a progress row of a pop-up): eight
// centred text cells (ids 1044-1051) and up to two picture windows, laid out by its row type on every
// resize. Pages create one per visible row, keep it for their lifetime and fill it with the filler of
// its row type after ClearRow. A double-click on rows of types 4, 5, 6, 12 and 14 is posted to the
// parent as WM_LBUTTONDBLCLK with the row index. UI thread only: page callbacks copy their records and
// call the fillers through CMyDialog::PostRow.
#include <QFont>

#include "platform/orvantis/OrvantisTypes.h"
#include "platform/win/Window.h"
#include "store/DataBaseOperation.h"
#include "ui/core/ShowInfoModel.h"

class CColorStatic;
class CImageWnd;

constexpr int WM_LBUTTONDBLCLK = 0x0203;

class CShowInfo : public plat::Window {
public:
    explicit CShowInfo(int rowType);
    CShowInfo(int rowIndex, int rowType);
    ~CShowInfo() override;

    int RowType() const { return m_nRowType; }
    int RowIndex() const { return m_nRowIndex; }
    CColorStatic* Cell(int cellId) const;
    QWidget* MainPicture() const;
    QWidget* SecondPicture() const;
    QString CellText(int cellId) const;

    void ClearRow();
    // The row written again by fill (which calls the Show... fillers): what fill does not write ends
    // empty (cells) or hidden (pictures), as after ClearRow, but a cell whose text stays the same is
    // not touched, so a row shown again with the same texts is not repainted.
    template <class Fill>
    void RewriteRow(Fill fill)
    {
        written_ = 0;
        fill();
        EndRewrite();
    }
    void ShowPassPanel(const _stPassPanel* r, const char* picture);
    void ShowAccessRow(const _stAccessRow* r);
    void ShowDepartmentRow(const char* name, int itemNumber);
    void ShowSearchDeviceRow(const _stDiscoveryItem* r, int itemNumber);
    void ShowPersonCard(const _stPersonCard* r, const char* picture);
    void ShowVisitorCard(const _stVisitorCard* r, const char* picture);
    void ShowRecordRow(const _stRecordRow* r, const char* picture1, const char* picture2, const _stSysParam* settings);
    void ShowLogRow(const _stLogRow* r);
    void ShowAccountRow(const _stAccountRow* r);
    void ShowLinkDeviceRow(const _stLinkDeviceRow* r);
    void ShowDistributeRow(const _stProgressRow* r);
    void ShowImportDatabaseRow(const _stProgressRow* r);
    void ShowImportDeviceRow(const _stProgressRow* r);
    void SetSysParam(const _stSysParam* settings);

    void OnInitDialog() override;
    void OnSize(int w, int h) override;
    void OnPaint(QPainter& p) override;

protected:
    void mouseDoubleClickEvent(QMouseEvent* e) override;

private:
    void Apply(const rowview::RowFill& fill);
    void Place(const rowview::RowGeometry& g);
    void SetCellText(int i, const QString& text);
    void EndRewrite();

    int m_nRowType;
    int m_nRowIndex = 0;
    CImageWnd* m_pMainPicture = nullptr;
    CImageWnd* m_pSecondPicture = nullptr;
    CColorStatic* m_cells[rowview::kCells] = {};
    QFont m_font;
    _stSysParam m_sysParam{};
    unsigned written_ = 0;  // since RewriteRow began: bit i for cell i, kCells and kCells + 1 for the pictures
};
