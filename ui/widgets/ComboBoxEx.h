#pragma once
// CComboboxEx: the skinned chooser. A face painted from a two-half bitmap (normal left, hover right)
// with the current text on it (grey until the user picks, white after), and its own drop-down list
// (CComboListBox holding a CMyListBox) that lights up the row under the mouse and, opened, shows as
// many rows as it holds up to its visible rows, however late it was filled. A user pick posts the
// command (id, CBEX_SELECT 103) to the face's window and sends message 103 (lParam = index offset +
// picked index) to a linked window. SetCurSel sends nothing.
// UI thread only, except AddString, InsertString, DeleteString and ResetContent, which a worker may
// call: the change is then carried out later on the UI thread with a copy of the text (result -1).
//
// A chooser of many rows (every person) gives the combo a row source instead of strings
// (SetRowSource: the number of rows and the text of a row, as a ui::RowWindow reads them): its
// drop-down then shows those rows through a model and holds none of them, and the combo's entries,
// count, current entry and face text are the source's rows. The number is read when it is needed
// (the count asked for, the drop-down opened), not when the source is set.
#include <QColor>
#include <QImage>
#include <QListView>
#include <QListWidget>

#include <functional>
#include <vector>
#include <QPointer>
#include <QWidget>

#include "ui/widgets/Notify.h"
#include "ui/widgets/Timers.h"

class CComboboxEx;

namespace widgets {
class PopupHost;
}

namespace widgets {
class RowListModel;
}

class CMyListBox : public QListWidget {
    Q_OBJECT
public:
    explicit CMyListBox(QWidget* parent = nullptr);
    void FillBackground();
    QString PickedText() const { return m_picked; }

    int m_nListHeight = 0;
    QColor m_selectionColour = QColor(6, 214, 162);
    QColor m_selectedTextColour = QColor(0, 0, 0);
    QColor m_rowColour = QColor(0, 62, 92);

signals:
    void Picked();

protected:
    void mouseMoveEvent(QMouseEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;

private:
    QString m_picked;
};

// The drop-down's list of a combo with a row source: the rows of its model in CMyListBox's look.
class CMyRowListBox : public QListView {
    Q_OBJECT
public:
    CMyRowListBox(QWidget* parent, CMyListBox* look);
    widgets::RowListModel* Rows() const { return m_rows; }
    QString PickedText() const { return m_picked; }

signals:
    void Picked();

protected:
    void mouseMoveEvent(QMouseEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;

private:
    widgets::RowListModel* m_rows;
    QString m_picked;
};

class CComboListBox : public QWidget {
    Q_OBJECT
public:
    explicit CComboListBox(QWidget* parent);
    CMyListBox* List() { return m_list; }
    // The list of the row source (made on first use; nullptr before), and the list that shows now.
    CMyRowListBox* RowList() { return m_rowList; }
    CMyRowListBox* MakeRowList();
    void UseRowList(bool use);
    QAbstractItemView* Shown() const;
    // Places the list at (2, 2), (width - 4) x (height + 16), and gives it the skinned bars of 614.
    void AttachSkinScrollBar();
    // The height the open list shows; a skinned list is placed for it as above.
    void FitHeight(int height);

    CComboboxEx* m_owner = nullptr;
    int m_width = 0;
    int m_height = 0;
    QColor m_fillColour = QColor(40, 115, 160);

protected:
    void paintEvent(QPaintEvent*) override;

private:
    void Place(QAbstractItemView* list);

    CMyListBox* m_list;
    CMyRowListBox* m_rowList = nullptr;
    bool m_useRows = false;
    widgets::PopupHost* m_host;
    bool m_skinned = false;
    bool m_rowsSkinned = false;
};

class CComboboxEx : public QWidget {
    Q_OBJECT
public:
    explicit CComboboxEx(QWidget* parent = nullptr);
    ~CComboboxEx() override;

    static constexpr int kRowHeight = 20;  // of a row of the drop-down

    void SetStyle(int width, int style);
    void InitVisibleRows(int rows);
    void SetVisibleRows(int rows);
    void SetDropDownHeight(int height);
    void ShowDropDown();
    int AddString(const char* textAnsi);
    int AddString(const QString& text);
    int InsertString(int index, const char* textAnsi);
    int InsertString(int index, const QString& text);
    // Deletes the row at index (an index past the end deletes nothing); returns the rows left or -1.
    int DeleteString(int index);
    void ResetContent();
    bool SetCurSel(int index);
    int GetCurSel() const { return m_nCurSel; }
    void SetFaceText(const char* textAnsi);
    void SetFaceText(const QString& text);
    QString FaceText() const { return m_faceText; }
    // The text the page last put on the face itself (a prompt such as "Choose a type"), which a
    // pick or SetCurSel replaces on the face.
    QString FacePrompt() const { return m_prompt; }
    // The face's text font, and the width a text takes from its start to the arrow box of the face,
    // keeping the left edge's gap before the box (every face picture draws its arrow box in the right
    // h - 1 pixels of each half, stretched with the face).
    QFont FaceFont() const;
    int FaceTextRoom() const;
    static constexpr int kFaceTextX = 5;
    void EnableCombo(bool enable) { m_bEnabled = enable; }
    // The linked window gets OnMessage(CBEX_SELECT, 0, indexOffset + picked index) on every pick.
    void SetNotifyWindow(QWidget* linked, int indexOffset);
    int GetCount() const;
    // The entries from a row source (above): the head's texts (known without reading: "All"), then
    // count() rows, row r's text text(r); empty functions: the strings again. ReloadRows reads the
    // number again (the source's rows changed).
    void SetRowSource(std::vector<QString> head, std::function<int()> count, std::function<QString(int row)> text);
    void ReloadRows();
    bool HasRowSource() const { return m_bRowSource; }
    // The text of entry index (empty outside the entries).
    QString EntryText(int index) const;

    bool IsChosen() const { return m_bChosen; }
    bool IsHover() const { return m_bHover; }
    // The most the drop-down shows (the visible rows or the height set); it shows no more rows than
    // the list holds, so a list filled later shows its items up to this height (ShownListHeight).
    int ListHeight() const { return m_nListHeight; }
    int ShownListHeight() const;
    CComboListBox* DropDown() { return m_dropDown; }
    // Called by the drop-down after the user picked a row.
    void OnPick();
    // Forgets that a first AddString happened (tests).
    static void ResetFirstAddForTest();

signals:
    void Selected(int index);
    // The drop-down is about to open (a press on the face, ShowDropDown).
    void Opening();

protected:
    void paintEvent(QPaintEvent*) override;
    void mouseMoveEvent(QMouseEvent*) override;
    void enterEvent(QEnterEvent*) override;
    void leaveEvent(QEvent*) override;
    void mousePressEvent(QMouseEvent*) override;

private:
    void PlaceDropDown();
    void ListChanged();
    void CopySizes();

    int m_nWidth = 0;
    int m_nHeight = 0;
    int m_nFontHeight = 0;
    bool m_bChosen = false;
    int m_nStyle = 0;
    int m_nIndexOffset = 0;
    bool m_bEnabled = true;
    bool m_bHover = false;
    int m_nCurSel = 0;
    int m_nListHeight = 0;
    bool m_bRowSource = false;
    QImage m_face;
    QString m_faceText;
    QString m_prompt;
    CComboListBox* m_dropDown;
    QPointer<QWidget> m_linked;
    widgets::WidgetTimer m_hoverTimer;
};
