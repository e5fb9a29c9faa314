#pragma once
// att::PageTips: the pictures an attendance page shows in its middle for a moment (ui/core
// TipKind): success, failure and no data for two seconds, finish for two seconds, please wait until
// hidden. One shows at a time: a new one replaces the one shown and starts its own two seconds. The
// pictures are those of the language (the English ones for a language without pictures of its own),
// made once for the kinds the page names, bound to their ids (9011 and on), and placed at
// (0.5 W - 152, 0.5 H - 74) of the page.
//
// UI thread only; the tips belong to their page.
#include <QObject>
#include <QTimer>

#include <map>
#include <vector>

class PNGStatic;
namespace plat {
class Window;
}

namespace att {

class PageTips : public QObject {
public:
    PageTips(plat::Window* page, const std::vector<int>& kinds);

    void Show(int kind);
    void Hide(int kind);
    bool IsShown(int kind) const;
    // Places the pictures for the page's client size.
    void Place(int width, int height);

private:
    std::map<int, PNGStatic*> pictures_;
    QTimer timer_;
};

}  // namespace att
