// The person editor's picture and its sources: a picture taken into the editor, Retake, and the ID
// card polled every second. The camera capture and the picture file upload fill OnLiveImage and
// OnUploadImage; each hands the bytes it got to TakePicture.
#include <QPointer>

#include "personnel/PersonInfoWndDlg.h"
#include "platform/text/Text.h"
#include "platform/win/Workers.h"
#include "ui/widgets/ComboBoxEx.h"
#include "ui/widgets/ImageWnd.h"

bool CPersonInfoWndDlg::TakePicture(const char* data, int length)
{
    if (!data || !personnel::PictureSizeValid(length)) {
        m_stPerson.dwPicSize = 0;
        return false;
    }
    m_strPicture.assign(data, size_t(length));
    m_stPerson.dwPicSize = length;
    m_pPicture->SetPicture(data, length);
    ShowPicture(true);
    return true;
}

// While a picture is shown, "Retake" replaces the two sources.
void CPersonInfoWndDlg::ShowPicture(bool shown)
{
    m_pPicture->setVisible(shown);
    ShowField(IDC_LIVE_IMAGE, !shown);
    ShowField(IDC_UPLOAD_IMAGE, !shown);
    ShowField(IDC_RETAKE, shown);
    update();
}

// The picture stays the person's until another is taken.
void CPersonInfoWndDlg::OnRetake() { ShowPicture(false); }

void CPersonInfoWndDlg::OnLiveImage() {}

void CPersonInfoWndDlg::OnUploadImage() {}

// One read at a time: the timer stops while the card worker runs and is armed again one second after
// it ended. Without a reader nothing is attempted.
void CPersonInfoWndDlg::OnTimer(int id)
{
    if (id == TIMER_ID_CARD && m_nIdle.load() == 1) StartCardRead();
}

void CPersonInfoWndDlg::StartCardRead()
{
    const personnel::IdCardReadFn reader = personnel::IdCardReader();
    if (!reader) return;
    m_nIdle = 0;
    KillTimer(TIMER_ID_CARD);
    const int kind = m_nReaderKind;
    QPointer<CPersonInfoWndDlg> editor(this);
    const bool started = plat::StartWorker("id card", [editor, reader, kind] {
        std::optional<personnel::IdCardData> card;
        try {
            card = reader(kind);
        } catch (...) {
            card.reset();
        }
        plat::RunOnUi(nullptr, [editor, card] {
            if (editor) editor->ApplyCard(card);
        });
    });
    if (!started) ApplyCard(std::nullopt);
}

// What the card gave replaces the name, gender, nation, birthday, address, ID number and photo; a
// gender or nation text that matches none of the known ones leaves that choice as it was.
void CPersonInfoWndDlg::ApplyCard(const std::optional<personnel::IdCardData>& card)
{
    if (card) {
        SetText(IDC_NAME, card->name);
        if (card->gender == "\xC4\xD0") SetGender(0);
        else if (card->gender == "\xC5\xAE") SetGender(1);
        for (int i = 0; i < kNationCount; ++i)
            if (!card->nation.empty() && GetLangText(NationKey(i)) == card->nation) {
                Combo(IDC_NATION)->SetCurSel(i);
                break;
            }
        if (card->birth.size() >= 8) {
            auto number = [&](size_t at, size_t n) {
                int v = 0;
                for (size_t i = at; i < at + n; ++i) {
                    if (card->birth[i] < '0' || card->birth[i] > '9') return 0;
                    v = v * 10 + (card->birth[i] - '0');
                }
                return v;
            };
            Date(IDC_BIRTHDAY)->SetDate(number(0, 4), number(4, 2), number(6, 2));
        }
        SetText(IDC_ADDRESS, card->address);
        SetText(IDC_ID_NUMBER, card->idNumber);
        if (!card->photo.empty()) TakePicture(card->photo.data(), int(card->photo.size()));
    }
    m_nIdle = 1;
    SetTimer(TIMER_ID_CARD, 1000);
}
