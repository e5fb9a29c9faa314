#pragma once
// The platform's own modal boxes, in its colours and worded from the language file:
//  - CMessageInfoBox: one line of text with OK (and a hidden Cancel) and a close button. Enter does
//    nothing, Esc and the close button answer IDCANCEL, OK answers IDOK; dragged anywhere. As a
//    question it shows Cancel (IDCANCEL) 100 pixels left of OK.
//  - CWarningDlg: the delete confirmation with the number of entries to delete; neither Enter nor Esc
//    closes it; OK answers IDOK, Cancel and the close button IDCANCEL; dragged by its top 50 pixels.
// Both are shown with plat::DoModal from the UI thread; tests answer them with plat::SetModalResponder.
#include <cstddef>
#include <functional>

#include "platform/win/Window.h"
#include "platform/text/Language.h"
#include "ui/MyDialog.h"

class CMyButton;
class PNGButton;

// Enter and Esc have no effect in the dialog and every control inside it; other keys reach them.
void FilterEnterEscapeKeys(QWidget* dialog);

class CMessageInfoBox : public plat::Window {
public:
    static constexpr size_t kMessageBytes = 127;  // what the box holds of a message (ANSI)

    CMessageInfoBox();
    // Copies at most kMessageBytes bytes of an ANSI text (cut at a character boundary; its caller fits
    // a text that names a folder first, FitFolderText).
    void SetText(const char* text);
    const char* GetText() const { return m_szMessage; }
    // Before the modal run: the box asks a question, with Cancel beside OK.
    void SetQuestion(bool question) { m_bQuestion = question; }

    // Sizes of a box for a message of n bytes; never narrower than its buttons need.
    static int BoxWidth(int messageBytes);
    static QPoint OkPosition(int messageBytes);
    static QPoint ClosePosition(int messageBytes);
    // The message's place in a box of that width (it keeps the title's 15 pixels off the right
    // border), and its font.
    static QRect MessageRect(int boxWidth);
    static QFont MessageFont();
    bool IsQuestion() const { return m_bQuestion; }

    void OnInitDialog() override;
    void OnPaint(QPainter& p) override;
    void OnCommand(int id, int code) override;

    CMyButton* m_pOK = nullptr;
    CMyButton* m_pCancel = nullptr;
    PNGButton* m_pClose = nullptr;

private:
    char m_szMessage[kMessageBytes + 1] = {};
    bool m_bQuestion = false;
};

// Tests: told of every message box once it is laid out, before it is shown (an empty function: none).
void SetMessageBoxObserver(std::function<void(CMessageInfoBox&)> observer);

// Shows a message box owned by owner with the text of key (a message of section "TIPS" as a rule);
// returns IDOK or IDCANCEL.
int ShowTipBox(QWidget* owner, LangKey key);
// The same with a text made by the caller (ANSI; a confirmation built from several texts).
int ShowTextBox(QWidget* owner, const std::string& ansiText);
// The question of key with OK and Cancel; IDOK only for OK.
int ShowQuestionBox(QWidget* owner, LangKey key);
// The same with a question made by the caller (ANSI).
int ShowQuestionBox(QWidget* owner, const std::string& ansiText);

class CWarningDlg : public plat::Window, public CMyDialog {
public:
    CWarningDlg();
    int m_nCount = 0;
    int m_nCountLine = 1;

    void InitLabels() override;
    void OnInitDialog() override;
    void OnSize(int w, int h) override;
    void OnPaint(QPainter& p) override;
    void OnCommand(int id, int code) override;

    CMyButton* m_pOK = nullptr;
    CMyButton* m_pCancel = nullptr;
    PNGButton* m_pClose = nullptr;
};
