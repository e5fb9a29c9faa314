/*
 * Builds sample panels, one for each group of widgets, and turns them into PNG files. BuildGallery
 * fills the panels with fixed sample data and names them; WriteShots shows each panel, grabs it
 * and paints the pop-ups on top before saving. The two halves are tied together by object names:
 * "openCombo" and "calendar1" to "calendar3" are set while building and looked up while writing,
 * so a rename has to be made in both places. Both create or draw widgets, so a QApplication must
 * exist first.
 */
#include "tools/ui-gallery/Gallery.h"

#include <QBuffer>
#include <QDir>
#include <QPainter>

#include <cstdio>

#include "platform/win/Pictures.h"
#include "ui/widgets/Calendar.h"
#include "ui/widgets/ColorEdit.h"
#include "ui/widgets/ComboBoxEx.h"
#include "ui/widgets/ImageWnd.h"
#include "ui/widgets/ListCtrl.h"
#include "ui/widgets/MyButton.h"
#include "ui/widgets/PngButton.h"
#include "ui/widgets/SkinScrollBar.h"

namespace {
// The panel has no parent, so it belongs to the caller until a layout or another widget takes it.
// Filling the background is switched on because a child widget does not paint its Window colour by
// itself.
QWidget* Panel(int w, int h)
{
    auto* p = new QWidget;
    p->resize(w, h);
    p->setAutoFillBackground(true);
    QPalette pal = p->palette();
    pal.setColor(QPalette::Window, QColor(19, 60, 91));
    p->setPalette(pal);
    return p;
}

// Makes a picture in memory so that the tiles need no file on disk. The ellipse has its centre at
// (80, 50) and radii 32 and 38, so it covers about x 48 to 112 and y 12 to 88 of the 160 by 120
// image.
QByteArray SampleJpeg(QColor a, QColor b)
{
    QImage img(160, 120, QImage::Format_RGB32);
    QPainter p(&img);
    p.fillRect(img.rect(), a);
    p.setBrush(b);
    p.setPen(Qt::NoPen);
    p.drawEllipse(QPoint(80, 50), 32, 38);
    p.end();
    QByteArray bytes;
    // The buffer writes straight into bytes, so the array holds the encoded picture once save
    // returns.
    QBuffer buf(&bytes);
    buf.open(QIODevice::WriteOnly);
    img.save(&buf, "JPG");
    return bytes;
}

CMyButton* Button(QWidget* parent, const QString& text, int x, int y)
{
    auto* b = new CMyButton(parent);
    b->SetImage(629);
    b->SetTextAndFont(text, 16, 400, "Arial");
    b->SetTextColor(QColor(250, 240, 230), true);
    b->SetTextColors(QColor(250, 240, 230), QColor(250, 240, 230));
    b->SetHoverAlpha(1.5);
    b->MoveTo(x, y);
    return b;
}
}  // namespace

std::vector<GalleryPanel> BuildGallery()
{
    std::vector<GalleryPanel> panels;

    // Buttons, check boxes, edits and labels.
    {
        QWidget* p = Panel(520, 260);
        Button(p, "Normal", 20, 20);
        Button(p, "Marked", 120, 20)->SetActiveLook(true);
        auto* grey = Button(p, "Grayed", 220, 20);
        grey->SetGrayed(true);
        grey->setEnabled(false);
        Button(p, "Pressed", 320, 20)->setDown(true);
        for (int i = 0; i < 3; ++i) {
            auto* box = new PNGButton;
            // The three boxes stand 40 pixels apart, at x 20, 60 and 100, with the ids 401 to 403.
            box->Create(20 + 40 * i, 80, p, 401 + i, 637, 638, 637, 0);
            box->SetCheck(i == 1);
            if (i == 2) box->SetEnabledLook(false);
        }
        auto* edit = new ColorEdit;
        EditFont font{-106, 400, "Tahoma"};
        edit->CreateEdit(QPoint(20, 130), QSize(140, 29), 1001, p, "", "Account", &font, QColor(5, 62, 92),
                         QColor(50, 147, 203), QColor(5, 62, 92), QColor(73, 188, 255));
        auto* filled = new ColorEdit;
        filled->CreateEdit(QPoint(180, 130), QSize(140, 29), 1002, p, "192.168.1.10", "IP", &font, QColor(5, 62, 92),
                           QColor(50, 147, 203), QColor(5, 62, 92), QColor(73, 188, 255));
        auto* label = new CColorStatic(p);
        label->setGeometry(20, 180, 140, 30);
        label->setText("Default label");
        auto* title = new CColorStatic(p);
        title->setGeometry(180, 180, 200, 30);
        title->SetColors(QColor(255, 255, 255), QColor(73, 188, 255));
        title->setText("Coloured label");
        auto* bar = new CMyStatic(p);
        bar->setGeometry(20, 225, 300, 6);
        bar->SetColor(QColor(6, 214, 162));
        panels.push_back({"buttons", p});
    }

    // Combo boxes with one open drop-down.
    {
        QWidget* p = Panel(640, 240);
        static const int styles[] = {1, 2, 3};
        for (int i = 0; i < 3; ++i) {
            auto* combo = new CComboboxEx(p);
            combo->move(20, 20 + 45 * i);
            combo->SetStyle(i == 0 ? 290 : 140, styles[i]);
            combo->SetFaceText("SELECT UPDATE MODE");
        }
        auto* open = new CComboboxEx(p);
        open->move(340, 20);
        open->SetStyle(200, 2);
        open->SetVisibleRows(5);
        // Nine entries against five visible rows, so the drop-down has more to show than fits at
        // once.
        for (int i = 1; i <= 9; ++i) open->AddString(QString("Terminal %1").arg(i));
        open->SetCurSel(2);
        open->setObjectName("openCombo");
        panels.push_back({"combo", p});
    }

    // Picture tiles.
    {
        QWidget* p = Panel(560, 160);
        // Static, so that the pictures are encoded once and their bytes outlive the tiles, which
        // are handed a bare pointer and a size.
        static const QByteArray a = SampleJpeg(QColor(80, 120, 160), QColor(230, 200, 170));
        static const QByteArray b = SampleJpeg(QColor(60, 60, 60), QColor(200, 170, 140));
        for (int i = 0; i < 3; ++i) {
            auto* w = new CImageWnd(i == 1 ? 1 : 0, p);
            w->setGeometry(20 + 180 * i, 20, 160, 120);
            // The first tile gets picture a, the second b; the third gets none and shows how an
            // empty tile looks.
            if (i < 2) w->SetPicture((i ? b : a).constData(), int((i ? b : a).size()));
            if (i == 1) {
                w->SetCaption("Zhang San");
                w->SetTemperature(36510, 1);
            }
        }
        panels.push_back({"pictures", p});
    }

    // Grid with skinned bars, and a 614 bar.
    {
        QWidget* p = Panel(640, 300);
        auto* grid = new CMyListCtrl(p);
        grid->setGeometry(20, 20, 520, 260);
        grid->SetHeaderHeightFactor(2.5f);
        grid->SetRowHeight(30);
        grid->SetBkColor(QColor(19, 60, 91));
        grid->m_bWholeRowSelect = true;
        grid->m_bSelectedRowFill = false;
        // Takes column 0, so the titled columns are numbered from 1 and the rows below fill
        // columns 1 to 4.
        grid->AddColumn("", 2, 0, 0);
        const char* heads[] = {"No.", "Name", "Department", "Date\rand time"};
        for (int c = 0; c < 4; ++c) grid->AddColumn(heads[c], 2, c + 1, c == 3 ? 200 : 110);
        for (int c = 1; c <= 4; ++c) grid->SetColumnTextColor(c);
        grid->SetHeaderSkin();
        grid->SetHeaderTextWhite();
        for (int r = 0; r < 20; ++r) {
            grid->InsertItem(r, "");
            // The value comes first here, then row and column, unlike in SetItemText: row 0 gets
            // the number 1 in column 1.
            grid->SetItemInt(r + 1, r, 1);
            grid->SetItemText(r, 2, QString("Person %1").arg(r + 1));
            grid->SetItemText(r, 3, "Sales");
            grid->SetItemText(r, 4, "2024/03/09 08:30:00");
        }
        grid->SetCellBkColor(2, 3, QColor(6, 150, 120));
        grid->SelectRow(1);
        auto* bar = new widgets::SkinScrollBar(Qt::Vertical, widgets::SkinKind::Kind614, plat::Bitmap(614), p);
        bar->setGeometry(580, 20, 17, 260);
        bar->setRange(0, 90);
        // A range of 0 to 90 with a page of 10 stands for a length of 100 with a tenth of it in
        // view.
        bar->setPageStep(10);
        bar->setValue(30);
        panels.push_back({"grid", p});
    }

    // Calendar views.
    {
        QWidget* p = Panel(700, 225);
        for (int view = 1; view <= 3; ++view) {
            auto* cal = new CYearMonthDayInfo(p);
            cal->SetDate(2024, 3, 9);
            cal->SetMarked(2024, 3);
            cal->m_nView = view;
            // The calendars get no position here; WriteShots finds them by this name and places
            // them by the view number.
            cal->setObjectName(QString("calendar%1").arg(view));
        }
        panels.push_back({"calendar", p});
    }
    return panels;
}

// A panel that fails does not stop the others: the failure is remembered in ok and the loop goes
// on.
bool WriteShots(const std::vector<GalleryPanel>& panels, const QString& dir)
{
    QDir().mkpath(dir);
    bool ok = true;
    for (const auto& panel : panels) {
        panel.widget->show();
        // Has to come before the grab, which captures just what the tiles can draw at that moment.
        // A false result makes the run fail, but the panel is still written.
        ok &= CImageWnd::WaitForPictures();
        QImage shot = panel.widget->grab().toImage();
        QPainter p(&shot);
        // Pop-ups are top-level windows: draw them where they would stand over the panel.
        if (auto* combo = panel.widget->findChild<CComboboxEx*>("openCombo")) {
            // The drop-down is opened before it is fetched and grabbed. The combo's parent is the
            // panel, so its pos() can be used directly as a position in the shot.
            combo->ShowDropDown();
            QWidget* drop = combo->DropDown();
            p.drawPixmap(combo->pos() + QPoint(0, combo->height()), drop->grab());
        }
        // Views 1, 2 and 3 are drawn at x 20, 245 and 470. Panels without calendars find nothing
        // and stay as they are.
        for (int view = 1; view <= 3; ++view)
            if (auto* cal = panel.widget->findChild<CYearMonthDayInfo*>(QString("calendar%1").arg(view)))
                p.drawPixmap(20 + 225 * (view - 1), 20, cal->grab());
        p.end();
        const QString file = QDir(dir).filePath("widgets-" + panel.name + ".png");
        // An empty text from SavePng means success; otherwise it holds the reason, which is
        // printed with the file name.
        if (const QString why = plat::SavePng(shot, file); !why.isEmpty()) {
            std::fprintf(stderr, "ui-gallery: cannot write %s: %s\n", qPrintable(file), qPrintable(why));
            ok = false;
        }
    }
    return ok;
}
