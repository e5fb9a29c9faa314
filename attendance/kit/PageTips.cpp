/*
 * Holds one picture control per tip kind, hidden until Show brings it up, and a single-shot timer
 * that takes down the kinds tips::HidesItself names. Kinds whose picture could not be made are
 * left out of the map, so Show, Hide and IsShown look a kind up with find before using it.
 */
#include "attendance/kit/PageTips.h"

#include "platform/text/Language.h"
#include "platform/win/Window.h"
#include "ui/core/PageModel.h"
#include "ui/widgets/PngButton.h"

namespace att {

PageTips::PageTips(plat::Window* page, const std::vector<int>& kinds) : QObject(page)
{
    const int language = CLanguage::GetInstance()->GetLanguageType();
    for (int kind : kinds) {
        int picture = tips::Picture(kind, language);
        if (picture == 0) picture = tips::Picture(kind, LANGUAGE_ENGLISH);
        auto* tip = new PNGStatic;
        if (picture == 0 || !tip->Create(615, 341, page, tips::ControlId(kind), picture)) {
            delete tip;
            continue;
        }
        page->Bind(tips::ControlId(kind), tip);
        tip->hide();
        pictures_[kind] = tip;
    }
    timer_.setSingleShot(true);
    QObject::connect(&timer_, &QTimer::timeout, this, [this] {
        for (auto& [kind, tip] : pictures_)
            if (tips::HidesItself(kind)) tip->hide();
    });
}

void PageTips::Show(int kind)
{
    // A kind without a picture matches no entry, so the call then just hides the tip that was up.
    for (auto& [k, tip] : pictures_) tip->setVisible(k == kind);
    if (auto it = pictures_.find(kind); it != pictures_.end()) it->second->raise();
    // Starting a running timer begins its time anew, so the rest of an earlier tip's time does not
    // cut this one short.
    if (tips::HidesItself(kind)) timer_.start(tips::kDurationMs);
    else timer_.stop();
}

void PageTips::Hide(int kind)
{
    if (auto it = pictures_.find(kind); it != pictures_.end()) it->second->hide();
}

bool PageTips::IsShown(int kind) const
{
    auto it = pictures_.find(kind);
    // isHidden looks at the tip's own state, so a tip on a page that is not visible itself still
    // counts as shown.
    return it != pictures_.end() && !it->second->isHidden();
}

void PageTips::Place(int width, int height)
{
    for (auto& [kind, tip] : pictures_) tip->move(plat::Trunc(0.5 * width - 152), plat::Trunc(0.5 * height - 74));
}

}  // namespace att
