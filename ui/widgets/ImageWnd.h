#pragma once
// CImageWnd: one encoded picture (JPEG, BMP, GIF bytes as the terminals deliver them) stretched over
// the whole window on the background RGB(25,78,113). Mode 0 only shows; mode 1 (snapshot tiles) adds a
// name caption and a temperature caption on strips of picture 670 and reports double-clicks; mode 2
// (video windows) reports clicks and double-clicks. Reports go to the parent as posted messages
// WM_LBUTTONDOWN / WM_LBUTTONDBLCLK with wParam = item index, and as the Clicked/DoubleClicked signals.
// The picture is decoded off the UI thread, by the checked decoder under the window's limits (those of
// a picture only shown, unless the window shows a person's picture), at the window's size (again after
// a resize), once per picture (not at every paint): until its decode comes, and for bytes the check
// refuses (damaged, too large, costly, no JPEG, PNG or BMP), the window shows the background only
// (widgets::PictureDecoder).
// A video window is also the window of a player port (video::ImageSink): the player hands it decoded
// frames, already scaled to the window, and it paints the newest one centred over its picture, with
// its aspect ratio kept.
// UI thread only: workers copy the bytes and hand them over with plat::RunOnUi.
#include <QByteArray>
#include <QImage>
#include <QWidget>
#include <string>
#include <vector>

#include "platform/cv/PersonPictureLimits.h"
#include "platform/video/ImageSink.h"

class PNGStatic;

// "36.5<symbol>C", or F when the units digit of the word is 1; empty for 0 or less. t is in
// thousandths of a degree; formatted with the C locale's rules whatever the process locale is.
std::string FormatTemperature(int temperature, const std::string& symbol);

class CImageWnd : public QWidget, public video::ImageSink {
    Q_OBJECT
public:
    static constexpr int kMaxPicture = 0x7FFFF;  // 524 287 bytes
    static constexpr int WM_LBUTTONDOWN = 0x0201;
    static constexpr int WM_LBUTTONDBLCLK = 0x0203;

    explicit CImageWnd(int mode = 0, QWidget* parent = nullptr);
    ~CImageWnd() override;

    // 1..524 287 bytes are kept and drawn once decoded; any other length empties the window. Repaints
    // at once. The same bytes again keep the picture decoded.
    void SetPicture(const char* data, int length);
    // The limits its pictures are decoded under from now on: plat::imaging::ShownPictureLimits() (a
    // pass's, a snapshot's) unless set, PersonPictureLimits() for a window of a person's picture.
    void SetPictureLimits(const plat::imaging::PictureLimits& limits) { m_limits = limits; }
    // Processes events until every window shows the decode of its picture (or the background for a
    // picture refused), at most timeoutMs milliseconds; true when none is left. Tests and screenshots.
    static bool WaitForPictures(int timeoutMs = 20000);
    // Temperature word and the temperature display switch of the settings.
    void SetTemperature(int temperature, int temperatureDisplayOn);
    template <class SysParam>
    void SetTemperature(int temperature, const SysParam* settings)
    {
        SetTemperature(temperature, settings ? settings->dwbTEnable : 0);
    }
    void SetCaption(const QString& caption);

    // video::ImageSink.
    QObject* SinkObject() override { return this; }
    void ShowFrame(const QImage& frame) override;
    void ClearFrame() override;
    const QImage& Frame() const { return m_frame; }

    int PictureLength() const { return m_nLength; }
    bool HasDecodedPicture() const { return !m_image.isNull(); }
    QSize DecodedSize() const { return m_image.size(); }
    bool TemperatureStripVisible() const;
    QString TemperatureText() const;
    // Mode 1: the caption's font, and the texts drawn on the strips with the width each takes from its
    // start to the strip's right edge (none without a picture).
    static QFont CaptionFont();
    struct StripText {
        QString text;
        int room;
    };
    std::vector<StripText> StripTexts() const;

    int m_nIndex = 0;
    int m_nMode = 0;
    char m_szCaption[32] = {};  // ANSI, at most 31 bytes; pages write it directly

signals:
    void Clicked(int index);
    void DoubleClicked(int index);

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void mouseDoubleClickEvent(QMouseEvent*) override;

private:
    void UpdateStrips();
    // The picture decoded for the window's size, when it was not yet asked for that size.
    void RequestDecode();
    QByteArray m_bytes;
    int m_nLength = 0;
    plat::imaging::PictureLimits m_limits = plat::imaging::ShownPictureLimits();
    QImage m_image;           // the decode of m_bytes, shown stretched over the window
    QSize m_decodedFor;       // the size m_image was decoded to fit
    QSize m_requested;        // the size the decode of m_bytes was last asked for
    unsigned m_nPicture = 0;  // counts the pictures set: the decode of an earlier one is dropped
    QImage m_frame;
    int m_nTemperature = 0;
    int m_bTEnable = 0;
    PNGStatic* m_nameStrip = nullptr;
    PNGStatic* m_tempStrip = nullptr;
};
