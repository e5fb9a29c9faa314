/*
 * Builds a frameless 360 by 150 box centred on its owner, paints its frame and icon by hand, and
 * ends the dialog when the OK button's command arrives at OnCommand.
 */
#include "app/AboutDlg.h"

#include <QLabel>
#include <QPainter>

#include "platform/text/Language.h"
#include "platform/win/Fonts.h"
#include "platform/win/Pictures.h"
#include "ui/MyDialog.h"
#include "ui/widgets/MyButton.h"

CAboutDlg::CAboutDlg(QWidget* owner) : m_owner(owner)
{
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
}

void CAboutDlg::OnInitDialog()
{
    resize(360, 150);
    auto* text = new QLabel(AnsiToQString(GetLangText("Product name and version", "Main Interface")), this);
    text->setFont(plat::MakeFont("Arial", -14, 400));
    text->setStyleSheet("color: rgb(250,240,230)");
    text->setGeometry(76, 30, 270, 40);
    auto* ok = new CMyButton(this);
    Bind(IDC_OK, ok);
    InitPageButton(ok, GetLangText("OK", "TIPS").c_str(), 16, 629, true, 1.5);
    ok->MoveTo(width() - 108, 100);
    plat::DragBand(this, 0);
    plat::CentreOn(this, m_owner);
}

void CAboutDlg::OnPaint(QPainter& p)
{
    p.fillRect(rect(), QColor(4, 34, 58));
    p.setPen(QColor(40, 115, 160));
    // drawRect with a thin pen covers one pixel more than the rectangle's size, so 360 by 150 is
    // shrunk to 359 by 149 to keep the right and bottom edges visible.
    p.drawRect(rect().adjusted(0, 0, -1, -1));
    QImage icon = plat::Png(128);
    if (!icon.isNull()) p.drawImage(QRect(20, 26, 40, 40), icon);
}

void CAboutDlg::OnCommand(int id, int)
{
    if (id == IDC_OK) EndDialog(plat::IDOK);
}
