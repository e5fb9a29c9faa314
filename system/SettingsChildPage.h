#pragma once
// CSettingsChildPage: what the child pages of the platform settings window share: a settings-page
// form on the body colour inside a frame, a red note along the bottom, and a Save button whose
// outcome shows as the Success or Failed tip. A page gives its form and its Save; a page over a stored
// row saves it as the frame's stored record (ui::FormPage::SaveStored).
// UI thread only.
#include "ui/FormPage.h"

class CSettingsChildPage : public ui::FormPage {
public:
    enum { IDC_SAVE = 1013, IDC_NOTE = 1014 };
    static const QColor kBody, kLabelText;

    using FormPage::FormPage;
    virtual void Save() = 0;
    void OnSize(int w, int h) override;
    // A form on the body colour with the note (noteWidth wide, its text from noteX: in line with the
    // page's labels, clear of the frame) and the Save button at savePos.
    static ui::FormSpec Frame(std::vector<ui::FormItem> items, LangKey note, int noteX, int noteWidth, LangKey save,
                              QPoint savePos);

protected:
    void OnButton(int id) override;
    void PaintPage(QPainter& p) override;
    // Saves the page's stored row (SaveStored) and shows its tip: Success once it is stored as the
    // form gives it (written, or nothing to write), Failed when the write failed; a row changed or
    // deleted elsewhere is told by the frame. True when stored.
    bool SaveStoredRow();
};
