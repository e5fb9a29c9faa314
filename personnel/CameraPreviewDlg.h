#pragma once
// CCameraPreviewDlg: the camera's live picture while the person editor takes a photo. It is run
// modally with a source the editor has opened; a grab worker reads the frames and the dialog shows the
// latest one, scaled to fit, under the pop-up title band with the two key hints below it. Enter keeps
// the frame shown (Frame()) and ends with IDOK; Esc ends with IDCANCEL; a frame that does not come
// ends it with Failed() set. The dialog is a top-level window of its own, so the editor's Enter and
// Esc filter does not reach it.
//
// Threads: the grab worker owns the source and never touches the dialog. It leaves the newest frame
// (a BGR copy and its RGB image) in a mailbox shared with the dialog and posts one call to the UI
// thread when the mailbox was empty, so a slow screen drops frames instead of queueing them. The
// dialog's end stops the worker and waits for it (briefly: a camera that hangs is left to its worker,
// which then touches nothing of the dialog).
#include <QImage>

#include <memory>

#include "platform/cv/Imaging.h"
#include "platform/win/Window.h"

namespace personnel {
class FrameSource;
}

class CCameraPreviewDlg : public plat::Window {
public:
    // Frames faster than this are not read (a source that does not pace itself).
    static constexpr int kMinFrameMs = 33;

    CCameraPreviewDlg(std::unique_ptr<personnel::FrameSource> opened, QWidget* owner);
    ~CCameraPreviewDlg() override;

    bool Failed() const { return m_bFailed; }
    // The frame taken with Enter (BGR); empty after Esc or a failure.
    const plat::imaging::Image& Frame() const { return m_taken; }
    // The frames shown so far and the latest of them.
    int FramesShown() const { return m_nShown; }
    const QImage& Shown() const { return m_image; }

    void OnInitDialog() override;
    void OnPaint(QPainter& p) override;
    void OnOK() override;      // Enter
    void OnCancel() override;  // Esc

private:
    struct Grab;
    void TakeLatest();
    void Stop();
    void FitTo(QSize frame);
    QRect View() const;

    std::shared_ptr<Grab> m_grab;
    QWidget* m_pOwner;
    plat::imaging::Image m_frame;  // the frame shown, BGR
    plat::imaging::Image m_taken;
    QImage m_image;
    QSize m_view{640, 480};
    int m_nShown = 0;
    bool m_bFailed = false;
};
