// The person editor's picture and its sources: the camera, a picture file, a snapshot, Retake, and the
// ID card polled every second; each picture's check on a worker.
#include <QPointer>

#include <algorithm>

#include "personnel/CameraPreviewDlg.h"
#include "personnel/Cameras.h"
#include "personnel/PersonInfoWndControl.h"
#include "personnel/PersonInfoWndDlg.h"
#include "personnel/core/PictureFile.h"
#include "platform/idcard/ReaderLibraries.h"
#include "platform/text/Text.h"
#include "platform/win/Log.h"
#include "platform/win/ProgramFolder.h"
#include "platform/win/Workers.h"
#include "ui/FileDialog.h"
#include "ui/MessageBoxes.h"
#include "ui/widgets/AnsiText.h"
#include "ui/widgets/ColorEdit.h"
#include "ui/widgets/ComboBoxEx.h"
#include "ui/widgets/ImageWnd.h"

// Every source's picture comes here: `take` runs on a worker, and its verdict is applied on the UI
// thread while this check is still the one awaited and the editor is open. The UI thread never waits
// for a check: the checks of all pages share one memory budget, in which a large picture may make
// the others wait for seconds.
void CPersonInfoWndDlg::CheckPicture(PictureSource source, std::function<personnel::PictureFault(std::string&)> take)
{
    const int check = ++m_nPictureCheck;
    m_bPictureChecking = true;
    QPointer<CPersonInfoWndDlg> editor(this);
    const bool started = plat::StartWorker("person picture", [editor, source, check, take = std::move(take)] {
        std::string kept;
        personnel::PictureFault fault = personnel::PictureFault::Unreadable;
        try {
            fault = take(kept);
        } catch (...) {
            kept.clear();
        }
        if (fault != personnel::PictureFault::None) kept.clear();
        plat::RunOnUiIfAlive(editor, [source, check, fault, kept = std::move(kept)](CPersonInfoWndDlg* e) {
            e->OnPictureChecked(check, source, fault, kept);
        });
    });
    if (!started) OnPictureChecked(check, source, personnel::PictureFault::Unreadable, {});
}

void CPersonInfoWndDlg::OnPictureChecked(int check, PictureSource source, personnel::PictureFault fault,
                                         const std::string& picture)
{
    if (check != m_nPictureCheck) return;  // a later picture was offered, or the editor ended
    m_bPictureChecking = false;
    if (!isVisible()) return;
    if (fault == personnel::PictureFault::None) {
        if (source == PictureSource::Card) m_strCardRefused.reset();
        return HoldPicture(picture);
    }
    DropPicture();
    if (source == PictureSource::File) SetText(IDC_NAME, "");
    // A card left on the reader is read again every second: its refusal is told once while it lies there.
    if (source == PictureSource::Card) {
        if (m_strCardRefused == m_strCardChecked) return;
        m_strCardRefused = m_strCardChecked;
    }
    ShowTipBox(this, personnel::PictureFaultKey(fault));
}

void CPersonInfoWndDlg::ForgetPictureChecks()
{
    ++m_nPictureCheck;
    m_bPictureChecking = false;
}

void CPersonInfoWndDlg::TakePicture(const char* data, int length)
{
    std::string bytes = data && length > 0 ? std::string(data, size_t(length)) : std::string();
    CheckPicture(PictureSource::Bytes, [bytes = std::move(bytes)](std::string& kept) {
        return personnel::CheckPicture(bytes, kept);
    });
}

void CPersonInfoWndDlg::HoldPicture(const std::string& picture)
{
    m_strPicture = picture;
    m_stPerson.dwPicSize = int32_t(picture.size());
    m_pPicture->SetPicture(picture.data(), int(picture.size()));
    ShowPicture(true);
}

// No picture: the person is not saved with one until another is taken.
void CPersonInfoWndDlg::DropPicture()
{
    m_strPicture.clear();
    m_stPerson.dwPicSize = 0;
    m_pPicture->SetPicture(nullptr, 0);
    ShowPicture(false);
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

void CPersonInfoWndDlg::ShowCameraStatus(bool failed)
{
    FieldLabel(IDC_CAMERA_STATUS)
        ->setText(failed ? AnsiToQString(GetLangText(LANG_KEY("Failed to open the camera", "ADD PERSONNEL"))) : QString());
}

// The camera of the position chosen in the list (the first when none is chosen), previewed until Enter
// or Esc. Failures show in the status text; Esc or a failure keeps the picture the editor had. The
// frame kept is encoded, written and checked on the picture's worker.
void CPersonInfoWndDlg::OnLiveImage()
{
    const int position = std::max(0, Combo(IDC_CAMERA)->GetCurSel());
    std::unique_ptr<personnel::FrameSource> source = personnel::MakeFrameSource();
    if (!source || !source->Open(TSingleton<CPersonInfoWndControl>::GetInstance()->CameraIndex(position)))
        return ShowCameraStatus(true);
    CCameraPreviewDlg preview(std::move(source), this);
    const int end = plat::DoModal(&preview);
    if (preview.Failed()) return ShowCameraStatus(true);
    ShowCameraStatus(false);
    if (end != plat::IDOK || preview.Frame().Empty()) return;
    CheckPicture(PictureSource::Camera, [frame = preview.Frame(), file = plat::ProgramPath(personnel::kCameraPictureFile)](
                                            std::string& kept) {
        std::string jpeg;
        if (!personnel::EncodeFrame(frame, jpeg)) return personnel::PictureFault::TooManyBytes;
        // The file is the program's own record of the last capture; the picture is taken from memory.
        personnel::WritePictureFile(file, jpeg);
        return personnel::CheckPicture(std::move(jpeg), kept);
    });
}

// A picture file: its name before the last dot prefills the person's name; the file is read and
// checked on the picture's worker (a PNG is turned into a JPEG in memory); a file that is refused
// empties the name box and leaves no picture.
void CPersonInfoWndDlg::OnUploadImage()
{
    const std::string path = ui::ChooseFile({.kind = ui::FileDialogKind::Open,
                                             .owner = this,
                                             .filter = QStringLiteral("File (*.jpg *.bmp *.jpeg *.png);;All File (*)")});
    if (path.empty()) return;
    const personnel::PictureFileName name = personnel::SplitPictureFileName(path);
    if (name.hasDot) SetText(IDC_NAME, ToAnsi(name.base));
    CheckPicture(PictureSource::File, [path](std::string& kept) {
        personnel::PictureFault fault = personnel::PictureFault::Unreadable;
        personnel::ReadPictureFile(path, plat::Links::Followed, kept, &fault);
        return fault;
    });
}

// ---- the ID card ---------------------------------------------------------------------------------

// The libraries come from beside the program, whatever the program folder; what keeps them from
// reading is named under the editor's body for as long as it is open (and logged once).
void CPersonInfoWndDlg::LoadReaders()
{
    auto readers = std::make_shared<idcard::ReaderLibraries>();
    readers->Load(m_nReaderKind);
    // Each line of it whole where it fits, else with the middle of its path left out; all of it in the
    // label's tool tip.
    CColorStatic* status = FieldLabel(IDC_READER_STATUS);
    const QString text = AnsiToQString(personnel::ReaderProblemText(*readers));
    QStringList lines = text.split('\n');
    for (QString& line : lines) line = status->fontMetrics().elidedText(line, Qt::ElideMiddle, status->TextRoom());
    status->setText(lines.join('\n'));
    status->setToolTip(text);
    m_pReaders = std::move(readers);
}

// One read at a time: the timer stops while the card worker runs and is armed again one second after
// it ended. Without a reader that can read nothing is attempted. A reader library whose call does not
// return within the watchdog's time no longer holds the editor: OK and Cancel work again, and no
// further attempt is made until that call has ended (its card is then dropped).
namespace {
constexpr int kCardReadWatchdogMs = 10000;
}

void CPersonInfoWndDlg::OnTimer(int id)
{
    if (id == TIMER_ID_CARD && m_nIdle.load() == 1 && !m_bReaderHung) StartCardRead();
    if (id == TIMER_CARD_WATCHDOG) OnCardReadHung();
}

void CPersonInfoWndDlg::OnCardReadHung()
{
    KillTimer(TIMER_CARD_WATCHDOG);
    if (m_nIdle.load() == 1) return;
    plat::Log("ID-card reader: a read has not ended after %d s; the editor no longer waits for it",
              kCardReadWatchdogMs / 1000);
    ++m_nCardAttempt;
    m_bReaderHung = true;
    m_nIdle = 1;
}

void CPersonInfoWndDlg::OnCardReadEnded(int attempt, const std::optional<personnel::IdCardData>& card)
{
    if (attempt != m_nCardAttempt) {
        // The attempt the watchdog gave up on has ended after all: reading goes on.
        m_bReaderHung = false;
        if (m_nIdle.load() == 1 && isVisible()) SetTimer(TIMER_ID_CARD, 1000);
        return;
    }
    KillTimer(TIMER_CARD_WATCHDOG);
    ApplyCard(card);
}

void CPersonInfoWndDlg::StartCardRead()
{
    personnel::IdCardReadFn reader = personnel::IdCardReader();
    if (!reader) {
        if (!m_pReaders || !personnel::CanReadIdCards(*m_pReaders)) return;
        // The attempt holds the libraries: they stay loaded until it ends.
        reader = [readers = m_pReaders, folder = plat::ProgramFolder()](int) { return personnel::ReadIdCard(*readers, folder); };
    }
    m_nIdle = 0;
    KillTimer(TIMER_ID_CARD);
    const int kind = m_nReaderKind;
    const int attempt = ++m_nCardAttempt;
    QPointer<CPersonInfoWndDlg> editor(this);
    const bool started = plat::StartWorker("id card", [editor, reader, kind, attempt] {
        std::optional<personnel::IdCardData> card;
        try {
            card = reader(kind);
        } catch (...) {
            card.reset();
        }
        plat::RunOnUi(nullptr, [editor, card, attempt] {
            if (editor) editor->OnCardReadEnded(attempt, card);
        });
    });
    if (!started) return ApplyCard(std::nullopt);
    SetTimer(TIMER_CARD_WATCHDOG, kCardReadWatchdogMs);
}

// What the card gave replaces the name, gender, nation, birthday, address, ID number and photo; a
// gender or nation text that matches none of the known ones leaves that choice as it was; for the
// gender, which the operator must see, the editor says so under the radios until one is chosen. The
// photo is checked as every picture is; a card without one, or whose photo is refused, leaves no
// picture rather than the one taken before.
void CPersonInfoWndDlg::ApplyCard(const std::optional<personnel::IdCardData>& card)
{
    if (!card) m_strCardRefused.reset();  // no card on the reader
    if (card) {
        SetText(IDC_NAME, card->name);
        if (card->gender == "\xC4\xD0") SetGender(0);
        else if (card->gender == "\xC5\xAE") SetGender(1);
        else ShowField(IDC_GENDER_UNKNOWN, true);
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
        if (card->photo.empty()) {
            ForgetPictureChecks();
            DropPicture();
        } else {
            m_strCardChecked = card->idNumber;
            CheckPicture(PictureSource::Card, [photo = card->photo](std::string& kept) {
                return personnel::CheckPicture(photo, kept);
            });
        }
    }
    m_nIdle = 1;
    SetTimer(TIMER_ID_CARD, 1000);
}
