/*
 * Keeps a label saying which terminals still owe an answer and until when. Create comes first;
 * Show then starts or stops a timer whose ticks make Refresh ask the owed function again and put
 * the wording from Text on the label. Text works on the list alone and needs no label.
 */
#include "personnel/StopNote.h"

#include <QTimer>

#include <algorithm>

#include "platform/text/Language.h"
#include "platform/win/Fonts.h"
#include "ui/widgets/AnsiText.h"
#include "ui/widgets/ColorEdit.h"

namespace personnel {

namespace {
constexpr int kRefreshMs = 250;
constexpr size_t kNamed = 3;  // terminals named in the note; the others are counted
}  // namespace

void StopNote::Create(QWidget* owner, std::function<std::vector<OwedTerminal>()> owed)
{
    owed_ = std::move(owed);
    label_ = new CColorStatic(owner);
    label_->setFont(plat::MakeFont("Arial", -13, 700));
    label_->SetColors(QColor(250, 240, 230), QColor(4, 34, 58));  // the pop-ups' body (ui/MyDialog.cpp)
    label_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    label_->setWordWrap(true);
    label_->setGeometry(20, 563, 646, 54);
    label_->hide();
    // The timer belongs to the label and the label to the owner, so Qt deletes both with the
    // owner. The callback uses this, so the note must outlive the running timer.
    timer_ = new QTimer(label_);
    timer_->setInterval(kRefreshMs);
    QObject::connect(timer_, &QTimer::timeout, label_, [this] { Refresh(); });
}

void StopNote::Show(bool shown)
{
    // Label and timer are made together, so this one check covers both.
    if (!label_) return;
    // Filled before it appears, so no old text shows until the first tick.
    if (shown) Refresh();
    label_->setVisible(shown);
    if (shown) timer_->start();
    else timer_->stop();
}

bool StopNote::Shown() const { return label_ && !label_->isHidden(); }

std::string StopNote::Said() const { return label_ ? label_->text().toStdString() : std::string(); }

void StopNote::Refresh()
{
    label_->setText(AnsiToQString(Text(owed_ ? owed_() : std::vector<OwedTerminal>{})));
}

std::string StopNote::Text(const std::vector<OwedTerminal>& owed)
{
    if (owed.empty()) return GetLangText(LANG_KEY("Waiting for the terminals' answers", "TIPS"));
    std::string names;
    std::time_t until = 0;
    for (size_t k = 0; k < owed.size(); ++k) {
        // Taken before the skip below, so terminals that are only counted still extend the time.
        until = std::max(until, owed[k].until);
        if (k >= kNamed) continue;
        if (k > 0) names += ", ";
        names += owed[k].name.empty() ? std::to_string(owed[k].deviceId) : owed[k].name;
    }
    // Five terminals A to E give "A, B, C +2".
    if (owed.size() > kNamed) names += " +" + std::to_string(owed.size() - kNamed);
    if (until == 0) return GetLangText(LANG_KEY("Waiting for the answers of", "TIPS"), {names});
    std::tm local{};
    localtime_r(&until, &local);
    char at[16] = {};
    std::strftime(at, sizeof at, "%H:%M:%S", &local);
    return GetLangText(LANG_KEY("Waiting for the answers of, until", "TIPS"), {at, names});
}

}  // namespace personnel
