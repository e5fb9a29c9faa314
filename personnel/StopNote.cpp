#include "personnel/StopNote.h"

#include "platform/text/Language.h"
#include "platform/win/Fonts.h"
#include "ui/widgets/AnsiText.h"
#include "ui/widgets/ColorEdit.h"

namespace personnel {

void StopNote::Create(QWidget* owner)
{
    label_ = new CColorStatic(owner);
    label_->setFont(plat::MakeFont("Arial", -14, 700));
    label_->SetColors(QColor(250, 240, 230), QColor(4, 34, 58));  // the pop-ups' body (ui/MyDialog.cpp)
    label_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    label_->setText(AnsiToQString(GetLangText(LANG_KEY("Waiting for the terminals' answers", "TIPS"))));
    label_->setGeometry(86, 575, 580, 29);
    label_->hide();
}

void StopNote::Show(bool shown)
{
    if (label_) label_->setVisible(shown);
}

bool StopNote::Shown() const { return label_ && !label_->isHidden(); }

}  // namespace personnel
