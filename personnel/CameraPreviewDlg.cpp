#include "personnel/CameraPreviewDlg.h"

#include <QPainter>
#include <QWindow>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "personnel/Cameras.h"
#include "platform/text/Language.h"
#include "platform/win/Fonts.h"
#include "platform/win/Workers.h"
#include "ui/MyDialog.h"
#include "ui/widgets/AnsiText.h"

namespace {
constexpr int kBand = 50, kMargin = 10, kHints = 34, kSmallestWidth = 360;  // room for the hints
const QSize kLargestView(800, 600);
}  // namespace

// What the dialog and its grab worker share. `dialog` is read and written on the UI thread only.
struct CCameraPreviewDlg::Grab {
    std::unique_ptr<personnel::FrameSource> source;
    plat::StopFlag stop;  // the pop-up's end: ends the pause between two frames at once
    CCameraPreviewDlg* dialog = nullptr;

    std::mutex lock;  // guards the mailbox and the end
    plat::imaging::Image frame;
    QImage image;
    bool fresh = false;   // a frame waits in the mailbox
    bool posted = false;  // a call to take it is on its way to the UI thread
    bool lost = false;
    bool ended = false;
    std::condition_variable endedSignal;
};

CCameraPreviewDlg::CCameraPreviewDlg(std::unique_ptr<personnel::FrameSource> opened, QWidget* owner)
    : m_grab(std::make_shared<Grab>()), m_pOwner(owner)
{
    m_grab->source = std::move(opened);
    m_grab->dialog = this;
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
    setWindowTitle(QStringLiteral("img"));
    setFocusPolicy(Qt::StrongFocus);
    FitTo(m_view);
}

CCameraPreviewDlg::~CCameraPreviewDlg() { Stop(); }

void CCameraPreviewDlg::OnInitDialog()
{
    HitTestTitleBand(this);
    // Kept above the editor by the window manager, as a child window would be.
    if (m_pOwner && m_pOwner->window()->windowHandle()) {
        winId();
        windowHandle()->setTransientParent(m_pOwner->window()->windowHandle());
    }
    plat::CentreOn(this, m_pOwner);
    setFocus();
    std::shared_ptr<Grab> grab = m_grab;
    // Each frame: read, copy into the mailbox, and at most one call to the UI thread in flight.
    const bool started = plat::StartWorker("camera preview", [grab] {
        using Clock = std::chrono::steady_clock;
        auto due = Clock::now();
        // The pop-up's end or the program's stop (its close) ends it between two frames.
        while (!grab->stop.IsSet() && !plat::StopRequested()) {
            plat::imaging::Image frame;
            const bool got = grab->source->Read(frame) && !frame.Empty();
            QImage image;
            if (got)
                image = QImage(frame.bgr.data(), frame.width, frame.height, frame.width * 3, QImage::Format_BGR888)
                            .convertToFormat(QImage::Format_RGB888);
            bool post = false;
            {
                std::lock_guard lock(grab->lock);
                if (got) {
                    grab->frame = std::move(frame);
                    grab->image = image;
                    grab->fresh = true;
                } else {
                    grab->lost = true;
                }
                post = !grab->posted;
                grab->posted = true;
            }
            if (post)
                plat::RunOnUi(nullptr, [grab] {
                    if (grab->dialog) grab->dialog->TakeLatest();
                });
            if (!got) break;
            due += std::chrono::milliseconds(kMinFrameMs);
            const auto now = Clock::now();
            if (due < now) due = now;
            const auto wait = std::chrono::ceil<std::chrono::milliseconds>(due - now).count();
            if (wait > 0 && !plat::SleepUnlessStopped(int(wait), [&grab] { return grab->stop.IsSet(); })) break;
        }
        grab->source->Close();
        std::lock_guard lock(grab->lock);
        grab->ended = true;
        grab->endedSignal.notify_all();
    });
    if (!started) {
        std::lock_guard lock(m_grab->lock);
        m_grab->lost = true;
        m_grab->ended = true;
        m_bFailed = true;
        EndDialog(plat::IDCANCEL);
    }
}

// UI thread: the newest frame from the mailbox, or the end of the preview when frames stopped.
void CCameraPreviewDlg::TakeLatest()
{
    bool lost = false, fresh = false;
    {
        std::lock_guard lock(m_grab->lock);
        m_grab->posted = false;
        lost = m_grab->lost;
        fresh = m_grab->fresh;
        if (fresh) {
            m_frame = std::move(m_grab->frame);
            m_image = m_grab->image;
            m_grab->frame = {};
            m_grab->image = QImage();
            m_grab->fresh = false;
        }
    }
    if (fresh) {
        ++m_nShown;
        if (m_nShown == 1) FitTo(m_image.size());
        update(View());
    }
    if (lost && !m_bFailed) {
        m_bFailed = true;
        m_frame = {};
        EndDialog(plat::IDCANCEL);
    }
}

void CCameraPreviewDlg::Stop()
{
    m_grab->dialog = nullptr;
    m_grab->stop.Set();
    std::unique_lock lock(m_grab->lock);
    m_grab->endedSignal.wait_for(lock, std::chrono::seconds(2), [&] { return m_grab->ended; });
}

void CCameraPreviewDlg::OnOK()
{
    if (m_frame.Empty()) return;  // nothing shown yet
    m_taken = m_frame;
    Stop();
    EndDialog(plat::IDOK);
}

void CCameraPreviewDlg::OnCancel()
{
    Stop();
    EndDialog(plat::IDCANCEL);
}

// The view keeps the frame's proportions and is at most kLargestView; the dialog is sized around it.
void CCameraPreviewDlg::FitTo(QSize frame)
{
    if (frame.isEmpty()) return;
    m_view = frame.boundedTo(kLargestView) == frame ? frame : frame.scaled(kLargestView, Qt::KeepAspectRatio);
    if (m_view.width() < kSmallestWidth) m_view = m_view.scaled(kSmallestWidth, kLargestView.height(), Qt::KeepAspectRatio);
    resize(m_view.width() + 2 * kMargin, kBand + kMargin + m_view.height() + kHints);
    if (IsInitialised()) plat::CentreOn(this, m_pOwner);
}

QRect CCameraPreviewDlg::View() const { return {kMargin, kBand + kMargin, m_view.width(), m_view.height()}; }

void CCameraPreviewDlg::OnPaint(QPainter& p)
{
    PaintPopupFrame(this, p, height() - kHints);
    p.setPen(Qt::white);
    p.setFont(plat::MakeFont("Arial", -16, 700));
    p.drawText(QRect(15, 0, width() - 30, kBand), Qt::AlignLeft | Qt::AlignVCenter,
               AnsiToQString(GetLangText(LANG_KEY("Live image", "ADD PERSONNEL"))));
    const QRect view = View();
    if (m_image.isNull()) {
        p.fillRect(view, QColor(25, 78, 113));
    } else {
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.drawImage(view, m_image);
    }
    p.setPen(QColor(40, 115, 160));
    p.setFont(plat::MakeFont("Arial", -14, 700));
    const QRect hints(15, height() - kHints, width() - 30, kHints);
    p.drawText(hints, Qt::AlignLeft | Qt::AlignVCenter,
               AnsiToQString(GetLangText(LANG_KEY("Press the Enter button to take a photo", "ADD PERSONNEL"))));
    p.drawText(hints, Qt::AlignRight | Qt::AlignVCenter,
               AnsiToQString(GetLangText(LANG_KEY("Press ESC to exit", "ADD PERSONNEL"))));
}
