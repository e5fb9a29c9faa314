/*
 * Gives the settings pages their common parts: Frame adds the note and the Save button to a page's
 * own items, OnButton passes the click to the page's Save, and SaveStoredRow turns the outcome
 * into a tip and a bool.
 */
#include "system/SettingsChildPage.h"

#include <QPainter>

const QColor CSettingsChildPage::kBody(19, 60, 91);
const QColor CSettingsChildPage::kLabelText(65, 173, 236);

ui::FormSpec CSettingsChildPage::Frame(std::vector<ui::FormItem> items, LangKey note, int noteX, int noteWidth,
                                       LangKey save, QPoint savePos)
{
    ui::FormSpec s;
    s.labelText = kLabelText;
    s.background = kBody;
    s.items = std::move(items);
    // The y of 0 is a placeholder, since OnSize puts the note at the bottom.
    s.items.push_back({.id = IDC_NOTE, .kind = ui::FormKind::Warning, .rect = {noteX, 0, noteWidth, 29}, .text = note});
    s.items.push_back({.id = IDC_SAVE, .kind = ui::FormKind::Button, .rect = {savePos, QSize()}, .text = save, .picture = 630});
    return s;
}

void CSettingsChildPage::OnButton(int id)
{
    if (id == IDC_SAVE) Save();
}

void CSettingsChildPage::OnSize(int, int h)
{
    // The 41 is made up of the note's height of 29, the gap of 10 and the frame line of 2.
    if (QWidget* note = Control(IDC_NOTE)) note->move(note->x(), h - 41);  // 10 pixels above the frame's bottom line too
}

void CSettingsChildPage::PaintPage(QPainter& p)
{
    p.setPen(QPen(QColor(39, 110, 155), 2));
    p.setBrush(Qt::NoBrush);
    // Moved in by 1 so that the 2 px pen stays inside the page.
    p.drawRect(rect().adjusted(1, 1, -1, -1));
}

bool CSettingsChildPage::SaveStoredRow()
{
    const store::AsReadAnswer saved = SaveStored();
    if (saved.Ok()) RunTip(TIP_SUCCESS);
    else if (saved.kind == store::AsReadAnswer::kFailed) RunTip(TIP_FAILED);
    return saved.Ok();
}
