/*
 * Draws a drop-down selector and runs its pop-up, which holds two interchangeable lists: one
 * stores its own strings, the other asks a row model for its texts. A press on the face emits
 * Opening, counts the rows, places the pop-up under the combo and shows it. Releasing the button
 * over a list stores the picked text and emits Picked; the pop-up then hides itself and calls
 * OnPick, which updates the face and tells the listeners. The combo holds the width and list
 * height, and CopySizes hands them to the pop-up, so SetStyle has to run before the calls that set
 * the number of visible rows.
 */
#include "ui/widgets/ComboBoxEx.h"

#include <QMouseEvent>
#include <QPainter>
#include <QStyledItemDelegate>
#include <atomic>

#include "platform/text/Text.h"
#include "platform/win/Fonts.h"
#include "platform/win/Pictures.h"
#include "platform/win/Window.h"
#include "ui/widgets/AnsiText.h"
#include "ui/widgets/PopupHost.h"
#include "ui/widgets/RowListModel.h"
#include "ui/widgets/SkinScrollBar.h"

namespace {
constexpr int kRowHeight = CComboboxEx::kRowHeight;
// One flag for the whole process, not one per combo: the first AddString that runs on the UI
// thread uses it up, whether or not that combo already has a list height.
std::atomic<bool> g_firstAdd{true};


// Rows: the selected one filled with the selection colour, the others with the row colour; white text
// at (left + 5, top + 2). The colours are those of the combo's CMyListBox, for both of its lists.
class RowDelegate : public QStyledItemDelegate {
public:
    // The parent owns the delegate, while look supplies the colours; for the row list these are
    // two different widgets. The colours are read at each paint, so a later SetStyle needs no call
    // here.
    RowDelegate(QObject* parent, CMyListBox* look) : QStyledItemDelegate(parent), m_list(look) {}
    void paint(QPainter* p, const QStyleOptionViewItem& opt, const QModelIndex& index) const override
    {
        const bool selected = opt.state & QStyle::State_Selected;
        p->fillRect(opt.rect, selected ? m_list->m_selectionColour : m_list->m_rowColour);
        p->setPen(QColor(255, 255, 255));
        p->setFont(opt.font);
        QFontMetrics m(opt.font);
        // drawText takes the baseline, not the top of the text, hence the ascent: with a row top
        // of 40 and an ascent of 12 the baseline is at 54.
        p->drawText(opt.rect.left() + 5, opt.rect.top() + 2 + m.ascent(), index.data().toString());
    }
    // Only the height matters, as a list view stretches its rows to the viewport width. It must
    // stay kRowHeight, because the combo computes list heights as multiples of it.
    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override { return QSize(10, kRowHeight); }

private:
    CMyListBox* m_list;
};

// The row under the mouse is always the current one.
void FollowMouse(QAbstractItemView* list, QPoint at)
{
    const QModelIndex under = list->indexAt(at);
    if (!under.isValid()) return;
    // The first pixel column and the top pixel line of a row do not count as inside.
    // QRect::right() is left + width - 1, so a row at x = 0 that is 100 wide reacts to x = 1 to
    // 99. Elsewhere the current row stays as it was.
    const QRect rc = list->visualRect(under);
    if (rc.left() < at.x() && at.x() < rc.right() + 1 && rc.top() < at.y() && at.y() < rc.bottom() + 1 &&
        list->currentIndex() != under)
        list->setCurrentIndex(under);
}

void LookLikeAComboList(QAbstractItemView* list)
{
    // Without tracking, move events arrive only while a button is held, and the highlight could
    // not follow the pointer.
    list->setMouseTracking(true);
    list->setFrameShape(QFrame::NoFrame);
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list->setFocusPolicy(Qt::NoFocus);
    list->setFont(plat::MakeFont("Tahoma", -12, 400));
}
}  // namespace

// ---- CMyListBox ----

CMyListBox::CMyListBox(QWidget* parent) : QListWidget(parent)
{
    setItemDelegate(new RowDelegate(this, this));
    LookLikeAComboList(this);
    setUniformItemSizes(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Base, QColor(200, 200, 200));
    setPalette(pal);
}

// Colours the area that no row covers. The palette does not follow m_rowColour by itself, so this
// has to run after the colour changes, and the row list needs the palette copied again afterwards.
void CMyListBox::FillBackground()
{
    QPalette pal = palette();
    pal.setColor(QPalette::Base, m_rowColour);
    setPalette(pal);
    viewport()->update();
}

void CMyListBox::mouseMoveEvent(QMouseEvent* e)
{
    FollowMouse(this, e->position().toPoint());
    QListWidget::mouseMoveEvent(e);
}

// Picks the current row, which the mouse moves keep under the pointer. The text is stored before
// Picked is emitted because OnPick reads it from there.
void CMyListBox::mouseReleaseEvent(QMouseEvent* e)
{
    QListWidget::mouseReleaseEvent(e);
    if (e->button() != Qt::LeftButton || count() == 0 || !currentItem()) return;
    m_picked = currentItem()->text();
    emit Picked();
}

// ---- CMyRowListBox ----

CMyRowListBox::CMyRowListBox(QWidget* parent, CMyListBox* look) : QListView(parent), m_rows(new widgets::RowListModel(this))
{
    setItemDelegate(new RowDelegate(this, look));
    LookLikeAComboList(this);
    setUniformItemSizes(true);
    setModel(m_rows);
    setPalette(look->palette());
}

void CMyRowListBox::mouseMoveEvent(QMouseEvent* e)
{
    FollowMouse(this, e->position().toPoint());
    QListView::mouseMoveEvent(e);
}

void CMyRowListBox::mouseReleaseEvent(QMouseEvent* e)
{
    QListView::mouseReleaseEvent(e);
    // The current index is invalid while the model has no rows or none has been pointed at; then
    // nothing is picked.
    if (e->button() != Qt::LeftButton || !currentIndex().isValid()) return;
    m_picked = m_rows->Text(currentIndex().row());
    emit Picked();
}

// ---- CComboListBox ----

CComboListBox::CComboListBox(QWidget* parent) : QWidget(parent), m_list(new CMyListBox(this))
{
    m_host = new widgets::PopupHost(this);
    m_host->SetExempt(parent);
    m_list->move(2, 2);
    // The pop-up is hidden first, so whatever OnPick sets off already finds the list closed.
    // m_owner is null once the combo is being destroyed.
    connect(m_list, &CMyListBox::Picked, this, [this] {
        hide();
        if (m_owner) m_owner->OnPick();
    });
}

// Creates the row list on first use and returns the same one afterwards. It stays hidden until
// UseRowList switches to it.
CMyRowListBox* CComboListBox::MakeRowList()
{
    if (m_rowList) return m_rowList;
    m_rowList = new CMyRowListBox(this, m_list);
    m_rowList->hide();
    connect(m_rowList, &CMyRowListBox::Picked, this, [this] {
        hide();
        if (m_owner) m_owner->OnPick();
    });
    return m_rowList;
}

// Switches between the two lists without discarding either. The row list takes over the palette at
// this point, and gets skinned scroll bars if the string list already has them; a row list made
// before that is skinned in AttachSkinScrollBar instead.
void CComboListBox::UseRowList(bool use)
{
    if (use) MakeRowList();
    m_useRows = use && m_rowList;
    m_list->setVisible(!m_useRows);
    if (m_rowList) m_rowList->setVisible(m_useRows);
    if (m_useRows) {
        m_rowList->setPalette(m_list->palette());
        if (m_skinned && !m_rowsSkinned)
            m_rowsSkinned = widgets::AttachSkinScrollBars(m_rowList, plat::Bitmap(614), widgets::SkinKind::Kind614);
    }
    Place(Shown());
}

QAbstractItemView* CComboListBox::Shown() const
{
    if (m_useRows) return m_rowList;
    return m_list;
}

// With skinned bars the list is made taller than the pop-up, which clips it. For a height of 100
// the pop-up is 104 high, while the list reaches from 2 to 118, so its last 14 pixels are cut off.
void CComboListBox::Place(QAbstractItemView* list)
{
    if (m_skinned) list->setGeometry(2, 2, std::max(0, m_width - 4), m_height + 16);
    else list->move(2, 2);
}

// Uses m_width and m_height, so CopySizes has to come first. It may be called repeatedly: each
// list is skinned once, and an attach that did not succeed is tried again at the next call.
void CComboListBox::AttachSkinScrollBar()
{
    m_list->setGeometry(2, 2, std::max(0, m_width - 4), m_height + 16);
    if (!m_skinned) m_skinned = widgets::AttachSkinScrollBars(m_list, plat::Bitmap(614), widgets::SkinKind::Kind614);
    if (m_rowList) {
        m_rowList->setGeometry(2, 2, std::max(0, m_width - 4), m_height + 16);
        if (!m_rowsSkinned)
            m_rowsSkinned = widgets::AttachSkinScrollBars(m_rowList, plat::Bitmap(614), widgets::SkinKind::Kind614);
    }
}

// The height is kept even before the bars are attached; from then on the lists follow it.
void CComboListBox::FitHeight(int height)
{
    m_height = height;
    if (!m_skinned) return;
    m_list->setGeometry(2, 2, std::max(0, m_width - 4), m_height + 16);
    if (m_rowList) m_rowList->setGeometry(2, 2, std::max(0, m_width - 4), m_height + 16);
}

void CComboListBox::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), m_fillColour);
}

// ---- CComboboxEx ----

CComboboxEx::CComboboxEx(QWidget* parent) : QWidget(parent), m_dropDown(new CComboListBox(this))
{
    setMouseTracking(true);
    setAttribute(Qt::WA_OpaquePaintEvent);
    m_dropDown->m_owner = this;
    m_dropDown->hide();
}

// The pop-up is a child and is destroyed only after this body has run, so it must no longer call
// back into the combo.
CComboboxEx::~CComboboxEx() { m_dropDown->m_owner = nullptr; }

void CComboboxEx::ResetFirstAddForTest() { g_firstAdd = true; }

void CComboboxEx::SetStyle(int width, int style)
{
    WIDGETS_UI_ONLY();
    m_nWidth = width;
    m_nHeight = 29;
    m_nFontHeight = 15;
    m_dropDown->m_fillColour = QColor(40, 115, 160);
    CMyListBox* list = m_dropDown->List();
    list->m_selectionColour = QColor(6, 214, 162);
    list->m_selectedTextColour = QColor(0, 0, 0);
    list->m_rowColour = QColor(0, 62, 92);
    // Indexed by style, with entry 0 as a filler: style 2 loads picture 607. With another style or
    // a picture that cannot be loaded, the former face and m_nStyle stay.
    static const int faces[] = {0, 608, 607, 672};
    if (style >= 1 && style <= 3) {
        QImage face = plat::Bitmap(faces[style]);
        if (!face.isNull()) {
            m_face = face;
            m_nStyle = style;
        }
    }
    resize(m_nWidth, m_nHeight);
    update();
}

void CComboboxEx::CopySizes()
{
    m_dropDown->m_width = m_nWidth;
    m_dropDown->m_height = m_nListHeight;
    m_dropDown->List()->m_nListHeight = m_nListHeight;
}

// Sets a starting height only; once any height is set, this does nothing. SetVisibleRows replaces
// the height every time.
void CComboboxEx::InitVisibleRows(int rows)
{
    if (m_nListHeight != 0) return;
    SetDropDownHeight(rows * kRowHeight);
    CopySizes();
    m_dropDown->AttachSkinScrollBar();
}

void CComboboxEx::SetVisibleRows(int rows)
{
    SetDropDownHeight(rows * kRowHeight);
    CopySizes();
    m_dropDown->AttachSkinScrollBar();
    m_dropDown->List()->FillBackground();
    if (CMyRowListBox* source = m_dropDown->RowList()) source->setPalette(m_dropDown->List()->palette());
}

void CComboboxEx::SetDropDownHeight(int height)
{
    // The same height again (a list that counts its items on every change) leaves an open list open.
    const bool changed = height != m_nListHeight;
    m_nListHeight = height;
    PlaceDropDown();
    if (changed) m_dropDown->hide();
    update();
}

// The list is as high as its rows, up to the set limit: with room for 4 rows, 2 entries give 2 *
// kRowHeight and 10 entries give 4 * kRowHeight. An empty list takes the full height.
int CComboboxEx::ShownListHeight() const
{
    // A row source not counted yet is counted when the list opens (PlaceDropDown before the show).
    if (m_bRowSource && !m_dropDown->RowList()->Rows()->Counted()) return m_nListHeight;
    const int rows = GetCount() * kRowHeight;
    return rows > 0 ? std::min(rows, m_nListHeight) : m_nListHeight;
}

// Works in screen coordinates and is repeated before each opening, since the combo may have moved.
// The 4 extra pixels are the 2-pixel offset at top and bottom; a height of 0 collapses the pop-up.
void CComboboxEx::PlaceDropDown()
{
    const QPoint bottomLeft = mapToGlobal(QPoint(0, height()));
    const int shown = ShownListHeight();
    m_dropDown->m_owner = this;
    m_dropDown->FitHeight(shown);
    m_dropDown->setGeometry(bottomLeft.x(), bottomLeft.y(), m_nWidth, shown ? shown + 4 : 0);
    m_dropDown->raise();
}

void CComboboxEx::ShowDropDown()
{
    WIDGETS_UI_ONLY();
    // Emitted before counting and placing, so that a handler can still fill the list and have its
    // rows included in the height.
    emit Opening();
    GetCount();
    PlaceDropDown();
    if (m_nListHeight > 0) m_dropDown->show();
}

int CComboboxEx::AddString(const QString& text)
{
    // Off the UI thread the call is handed over and its result is lost, so -1 here does not mean
    // that adding failed. InsertString and DeleteString do the same.
    if (!plat::IsUiThread()) {
        plat::RunOnUi(this, [this, text] { AddString(text); });
        return -1;
    }
    // Strings go into the string list even while a row source is shown; they appear again when the
    // source is removed.
    CMyListBox* list = m_dropDown->List();
    list->addItem(text);
    if (g_firstAdd.exchange(false) && m_nListHeight == 0) InitVisibleRows(4);
    ListChanged();
    return list->count() - 1;
}

int CComboboxEx::AddString(const char* textAnsi) { return AddString(AnsiToQString(textAnsi)); }

// An index of -1 or one equal to the count appends: with 3 entries, 3 adds at the end and 4 is
// refused with -1.
int CComboboxEx::InsertString(int index, const QString& text)
{
    if (!plat::IsUiThread()) {
        plat::RunOnUi(this, [this, index, text] { InsertString(index, text); });
        return -1;
    }
    CMyListBox* list = m_dropDown->List();
    if (index > list->count() || index < -1) return -1;  // nothing is inserted past the end
    if (index == -1) index = list->count();
    list->insertItem(index, text);
    ListChanged();
    return index;
}

int CComboboxEx::InsertString(int index, const char* textAnsi) { return InsertString(index, AnsiToQString(textAnsi)); }

int CComboboxEx::DeleteString(int index)
{
    if (!plat::IsUiThread()) {
        plat::RunOnUi(this, [this, index] { DeleteString(index); });
        return -1;
    }
    CMyListBox* list = m_dropDown->List();
    if (index < 0 || index >= list->count()) return -1;
    // takeItem gives up the list's ownership, so the item has to be deleted here.
    delete list->takeItem(index);
    ListChanged();
    return list->count();
}

// Removes the strings only; the face text and m_nCurSel keep their values until they are set anew.
void CComboboxEx::ResetContent()
{
    if (!plat::IsUiThread()) {
        plat::RunOnUi(this, [this] { ResetContent(); });
        return;
    }
    m_dropDown->List()->clear();
    ListChanged();
}

// An open list follows its rows at once.
void CComboboxEx::ListChanged()
{
    if (m_dropDown->isVisible()) PlaceDropDown();
}

// For a row source this call also makes the model count its rows if it has not done so, which is
// why some callers ignore the result.
int CComboboxEx::GetCount() const
{
    if (m_bRowSource) return m_dropDown->RowList()->Rows()->Count();
    return m_dropDown->List()->count();
}

QString CComboboxEx::EntryText(int index) const
{
    if (m_bRowSource) return m_dropDown->RowList()->Rows()->Text(index);
    if (index < 0 || index >= GetCount()) return QString();
    return m_dropDown->List()->item(index)->text();
}

// An empty count function ends the row source and brings the string list back; the model is then
// given empty functions, so it no longer works with the old ones. m_bRowSource is set first
// because the counting and placing at the end depend on it.
void CComboboxEx::SetRowSource(std::vector<QString> head, std::function<int()> count, std::function<QString(int row)> text)
{
    WIDGETS_UI_ONLY();
    m_bRowSource = static_cast<bool>(count);
    if (m_bRowSource) m_dropDown->MakeRowList()->Rows()->SetRows(std::move(head), std::move(count), std::move(text));
    else if (m_dropDown->RowList()) m_dropDown->RowList()->Rows()->SetRows({}, {});
    m_dropDown->UseRowList(m_bRowSource);
    ListChanged();
}

void CComboboxEx::ReloadRows()
{
    WIDGETS_UI_ONLY();
    if (!m_bRowSource) return;
    m_dropDown->RowList()->Rows()->Reload();
    ListChanged();
}

bool CComboboxEx::SetCurSel(int index)
{
    WIDGETS_UI_ONLY();
    // A row source's head rows are there without counting the rest.
    const bool head = m_bRowSource && index >= 0 && index < m_dropDown->RowList()->Rows()->HeadRows();
    // head is tested first so that GetCount, which may count the whole source, is skipped for a
    // head row. An index out of range clears the face text but leaves m_nCurSel alone.
    if (head || (GetCount() > 0 && index >= 0 && index < GetCount())) {
        m_nCurSel = index;
        m_faceText = EntryText(index);
        update();
        return true;
    }
    m_faceText.clear();
    update();
    return false;
}

void CComboboxEx::SetFaceText(const QString& text)
{
    WIDGETS_UI_ONLY();
    m_faceText = text;
    m_prompt = text;
    update();
}

void CComboboxEx::SetFaceText(const char* textAnsi) { SetFaceText(AnsiToQString(textAnsi)); }

// The offset is added to the picked row in the message to the linked window: offset 100 and row 3
// arrive as 103.
void CComboboxEx::SetNotifyWindow(QWidget* linked, int indexOffset)
{
    m_linked = linked;
    m_nIndexOffset = indexOffset;
}

// Runs after the pop-up has stored the picked text and hidden itself. The face text and m_nCurSel
// are set before anyone is notified, so listeners see the new selection.
void CComboboxEx::OnPick()
{
    m_bChosen = true;
    if (m_bRowSource) {
        m_faceText = m_dropDown->RowList()->PickedText();
        m_nCurSel = m_dropDown->RowList()->currentIndex().row();
    } else {
        m_faceText = m_dropDown->List()->PickedText();
        m_nCurSel = m_dropDown->List()->currentRow();
    }
    update();
    const int id = widgets::CtrlId(this);
    widgets::PostCommand(this, id, widgets::CBEX_SELECT);
    if (m_linked) {
        // A linked widget that is not a plat::Window gets no message.
        if (auto* w = dynamic_cast<plat::Window*>(m_linked.data()))
            w->OnMessage(widgets::CBEX_SELECT, 0, m_nIndexOffset + m_nCurSel);
    }
    emit Selected(m_nCurSel);
}

void CComboboxEx::paintEvent(QPaintEvent*)
{
    // Returns to the size from SetStyle if something else resized the combo; before SetStyle the
    // width may be 0 and nothing is forced.
    if (size() != QSize(m_nWidth, m_nHeight) && m_nWidth > 0) resize(m_nWidth, m_nHeight);
    QPainter p(this);
    if (!m_face.isNull()) {
        const int half = m_face.width() / 2;
        // The picture holds two faces side by side, the left half normal and the right half for
        // hovering; the chosen half is stretched over the combo.
        p.drawImage(QRect(0, 0, m_nWidth, m_nHeight), m_face, QRect(m_bHover ? half : 0, 0, half, m_face.height()));
    }
    const QFont f = FaceFont();
    p.setFont(f);
    // Grey until the user has picked a row; SetCurSel and SetFaceText do not change m_bChosen.
    p.setPen(m_bChosen ? QColor(255, 255, 255) : QColor(147, 147, 147));
    QFontMetrics m(f);
    p.drawText(kFaceTextX, (m_nHeight - m_nFontHeight) / 2 + m.ascent(), m_faceText);
}

QFont CComboboxEx::FaceFont() const { return plat::MakeFont("Arial", m_nFontHeight > 0 ? m_nFontHeight : 15, 400); }

int CComboboxEx::FaceTextRoom() const
{
    const int half = m_face.width() / 2;
    if (m_face.isNull() || half <= 0) return m_nWidth - 2 * kFaceTextX;
    // Takes the arrow box as a square at the right end of the face, as wide as the picture is
    // high, and scales its left edge to the combo width. With half = 200, a picture height of 29
    // and a combo width of 100 this gives 172 * 100 / 200 = 86.
    const int arrowLeft = (half - m_face.height() + 1) * m_nWidth / half;
    return arrowLeft - 2 * kFaceTextX;  // as far from the arrow box as from the left edge
}

void CComboboxEx::enterEvent(QEnterEvent*)
{
    m_hoverTimer.Set(1, false, [this] {
        // Checked when the timer fires, so a combo disabled in the meantime does not light up.
        if (!m_bEnabled) return;
        m_bHover = true;
        update();
    });
}

void CComboboxEx::mouseMoveEvent(QMouseEvent* e)
{
    // Starts the hover again if the pointer is inside but no hover is shown or pending, for
    // example after the combo was enabled under the pointer. enterEvent must not use its argument,
    // as it is null here.
    if (!m_bHover && !m_hoverTimer.Active()) enterEvent(nullptr);
    QWidget::mouseMoveEvent(e);
}

void CComboboxEx::leaveEvent(QEvent*)
{
    // Without this a pending timer would light the face after the pointer has gone.
    m_hoverTimer.Kill();
    m_bHover = false;
    update();
}

// A press toggles the pop-up. Opening is emitted only when it is closed, before the rows are
// counted and placed; with a list height of 0 it stays hidden.
void CComboboxEx::mousePressEvent(QMouseEvent* e)
{
    if (e->button() != Qt::LeftButton || !m_bEnabled) return QWidget::mousePressEvent(e);
    if (!m_dropDown->isVisible()) emit Opening();
    GetCount();  // a row source is counted when its list opens
    PlaceDropDown();
    if (m_dropDown->isVisible())
        m_dropDown->hide();
    else if (m_nListHeight > 0)
        m_dropDown->show();
}
