/*
 * Shows one encoded picture, or the newest frame of a player, with captions and mouse reports that
 * depend on the mode. SetPicture keeps the bytes and RequestDecode posts them to the decoder,
 * whose callback stores the image and asks for a paint. A resize goes through RequestDecode again.
 * m_nLength tells whether there is a picture and m_image whether its decode has come; the strips
 * and the painting are decided from these and from TemperatureText.
 */
#include "ui/widgets/ImageWnd.h"

#include <QMouseEvent>
#include <QPainter>
#include <charconv>
#include <cstring>

#include "platform/text/Language.h"
#include "platform/text/Text.h"
#include "platform/win/Fonts.h"
#include "platform/win/Window.h"
#include "ui/widgets/AnsiText.h"
#include "ui/widgets/Notify.h"
#include "ui/widgets/PictureDecoder.h"
#include "ui/widgets/PngButton.h"

namespace {
const QColor kBackground(25, 78, 113);

// Where the captions start on a tile of width W.
int CaptionX(int W) { return plat::Trunc(0.043 * W); }
int TemperatureX(int W) { return plat::Trunc(0.17 * W); }
}  // namespace

std::string FormatTemperature(int temperature, const std::string& symbol)
{
    if (temperature <= 0) return {};
    char buf[32];
    auto res = std::to_chars(buf, buf + sizeof buf, temperature / 1000.0, std::chars_format::fixed, 1);
    std::string out(buf, res.ptr);
    out += symbol;
    // 36500 gives 36.5 with C and 36501 the same 36.5 with F: the last digit carries the unit and
    // is lost in the rounding.
    out += temperature % 10 == 1 ? "F" : "C";
    return out;
}

CImageWnd::CImageWnd(int mode, QWidget* parent) : QWidget(parent), m_nMode(mode)
{
    // Qt does not clear the window before a paint, so paintEvent has to fill the whole of it
    // first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    if (m_nMode == 1) {
        m_nameStrip = new PNGStatic;
        m_nameStrip->Create(0, 64, this, 12103, 670);
        m_tempStrip = new PNGStatic;
        m_tempStrip->Create(0, 48, this, 12104, 670);
        m_tempStrip->hide();
    }
}

// The callback of a posted decode holds a bare pointer to this window, so the request is cancelled
// before the window goes.
CImageWnd::~CImageWnd() { widgets::PictureDecoder::Instance().Cancel(this); }

void CImageWnd::SetPicture(const char* data, int length)
{
    WIDGETS_UI_ONLY();
    if (data && length >= 1 && length <= kMaxPicture) {
        // The lengths are compared first, so memcmp reads equal lengths only. Without a picture
        // m_nLength is 0, which differs from every accepted length.
        if (length != m_nLength || std::memcmp(data, m_bytes.constData(), size_t(length)) != 0) {
            m_bytes = QByteArray(data, length);
            m_nLength = length;
            m_image = QImage();
            // The new number makes the callback of an earlier picture drop its image; the cleared
            // size lets RequestDecode ask again though the window's size is unchanged.
            ++m_nPicture;
            m_requested = QSize();
        }
        RequestDecode();
    } else {
        m_bytes.clear();
        m_nLength = 0;
        m_image = QImage();
        ++m_nPicture;
        m_requested = QSize();
        widgets::PictureDecoder::Instance().Cancel(this);
    }
    UpdateStrips();
    repaint();
}

void CImageWnd::RequestDecode()
{
    // The box is in device pixels. An empty window asks for nothing; resizeEvent asks once it has
    // a size.
    const QSize box = size() * devicePixelRatio();
    if (m_nLength <= 0 || box.isEmpty() || box == m_requested) return;
    // A picture decoded whole, below the size it was asked for, is all there is: it is not decoded
    // again for a window it still fits.
    const bool whole = !m_image.isNull() && m_image.width() < m_decodedFor.width() &&
                       m_image.height() < m_decodedFor.height();
    // A 300 x 200 picture decoded for 640 x 480 also serves 800 x 600; at 200 x 150 it no longer
    // fits and is decoded anew.
    if (whole && m_image.width() <= box.width() && m_image.height() <= box.height()) return;
    m_requested = box;
    const unsigned picture = m_nPicture;
    widgets::PictureDecoder::Instance().Post(this, m_bytes.toStdString(), box, m_limits,
                                             [this, picture, box](const QImage& decoded) {
                                                 if (picture != m_nPicture) return;
                                                 m_image = decoded;
                                                 m_decodedFor = box;
                                                 update();
                                             });
}

bool CImageWnd::WaitForPictures(int timeoutMs) { return widgets::PictureDecoder::Instance().WaitIdle(timeoutMs); }

void CImageWnd::ShowFrame(const QImage& frame)
{
    WIDGETS_UI_ONLY();
    m_frame = frame;
    update();
}

void CImageWnd::ClearFrame()
{
    WIDGETS_UI_ONLY();
    m_frame = QImage();
    update();
}

void CImageWnd::resizeEvent(QResizeEvent*)
{
    SetTargetSize(width(), height());
    RequestDecode();
}

void CImageWnd::SetTemperature(int temperature, int temperatureDisplayOn)
{
    WIDGETS_UI_ONLY();
    m_nTemperature = temperature;
    m_bTEnable = temperatureDisplayOn;
    UpdateStrips();
}

void CImageWnd::SetCaption(const QString& caption)
{
    // Painting reads this field and not the QString, so a caption written straight into it shows
    // the same way.
    CopyToField(m_szCaption, sizeof m_szCaption, QStringToAnsi(caption));
    update();
}

bool CImageWnd::TemperatureStripVisible() const { return m_tempStrip && !m_tempStrip->isHidden(); }

QString CImageWnd::TemperatureText() const
{
    // The empty text is the sign for "no temperature to show" that UpdateStrips, paintEvent and
    // StripTexts go by.
    if (!m_bTEnable || m_nTemperature <= 0) return {};
    const std::string symbol = GetLangText("Temperature symbol", "COMMON");
    return AnsiToQString(FormatTemperature(m_nTemperature, symbol));
}

void CImageWnd::UpdateStrips()
{
    if (!m_tempStrip) return;
    m_tempStrip->setVisible(m_nLength > 0 && !TemperatureText().isEmpty());
}

void CImageWnd::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    const int W = width(), H = height();
    p.fillRect(rect(), kBackground);
    // A frame is painted instead of the picture and its captions until ClearFrame.
    if (!m_frame.isNull()) {
        // Frames come scaled to the window; one that was scaled before a resize is fitted again.
        const QSize fit = m_frame.size().scaled(size(), Qt::KeepAspectRatio);
        // A 320 x 240 frame in a 400 x 240 window already fits, so it is drawn at x = 40 without
        // being scaled.
        const QRect target(QPoint((W - fit.width()) / 2, (H - fit.height()) / 2), fit);
        if (fit == m_frame.size()) p.drawImage(target.topLeft(), m_frame);
        else p.drawImage(target, m_frame);
        return;
    }
    // The bytes are tested here, not the image, so mode 1 draws its captions while the decode is
    // still pending.
    if (m_nLength <= 0) return;
    if (!m_image.isNull()) p.drawImage(rect(), m_image);
    if (m_nMode != 1) return;
    const QFont font = CaptionFont();
    p.setFont(font);
    p.setPen(QColor(255, 255, 255));
    // drawText takes the baseline, so the ascent is added to the top of each line.
    const int ascent = QFontMetrics(font).ascent();
    const QString caption = AnsiToQString(FieldText(m_szCaption, sizeof m_szCaption));
    p.drawText(CaptionX(W), plat::Trunc(0.788 * H) + ascent, caption);
    const QString temp = TemperatureText();
    if (!temp.isEmpty()) p.drawText(TemperatureX(W), plat::Trunc(0.588 * H) + ascent, temp);
}

QFont CImageWnd::CaptionFont() { return plat::MakeFont("Arial", -16, 700); }

std::vector<CImageWnd::StripText> CImageWnd::StripTexts() const
{
    std::vector<StripText> texts;
    if (m_nMode != 1 || m_nLength <= 0 || !m_nameStrip) return texts;
    const int W = width();
    texts.push_back({AnsiToQString(FieldText(m_szCaption, sizeof m_szCaption)), m_nameStrip->width() - CaptionX(W)});
    const QString temp = TemperatureText();
    if (!temp.isEmpty()) texts.push_back({temp, m_tempStrip->width() - TemperatureX(W)});
    return texts;
}

void CImageWnd::mousePressEvent(QMouseEvent* e)
{
    if (e->button() == Qt::LeftButton && m_nMode == 2) {
        if (parentWidget()) plat::PostMsg(parentWidget(), WM_LBUTTONDOWN, m_nIndex, 0);
        emit Clicked(m_nIndex);
        return;  // taken: the parent's own press handling would see it as a press on its surface
    }
    QWidget::mousePressEvent(e);
}

// Qt delivers the second press of a double-click here and not to mousePressEvent, so in mode 2 a
// double-click gives one Clicked and then one DoubleClicked.
void CImageWnd::mouseDoubleClickEvent(QMouseEvent* e)
{
    if (e->button() == Qt::LeftButton && (m_nMode == 1 || m_nMode == 2)) {
        if (parentWidget()) plat::PostMsg(parentWidget(), WM_LBUTTONDBLCLK, m_nIndex, 0);
        emit DoubleClicked(m_nIndex);
    }
}
