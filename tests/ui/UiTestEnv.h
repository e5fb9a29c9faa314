#pragma once
// Shared set-up of the ui tests: the program's merged language files (read only) in English.
#include <cstdlib>
#include <string>

#include "common/EnglishTexts.h"
#include "ui/ListPage.h"

// The list pages of the tests show their waiting state as soon as a query starts, so a test sees it
// right after the call; the tests of the delay set one themselves.
[[maybe_unused]] inline const bool kListPagesWaitAtOnce = (ui::ListPageFrame::SetWaitDelay(0), true);

#include <QDir>
#include <QLabel>
#include <QPainter>
#include <QWidget>

#include "common/TextFit.h"
#include "common/Wait.h"
#include "ui/widgets/ImageWnd.h"

// Saves a picture of a window under build/shots for a person to look at, once its picture windows
// show what they were given; every text of the window must fit its box (a test failure names each one
// that does not).
inline bool SaveShot(QWidget* w, const char* name)
{
    EXPECT_TRUE(CImageWnd::WaitForPictures(testwait::kBoundMs)) << name;
    textfit::ExpectTextsFit(w, name);
    const char* dir = std::getenv("ORV_SHOTS_DIR");
    if (!dir) return false;
    QDir().mkpath(dir);
    return w->grab().save(QString::fromUtf8(dir) + "/" + name + ".png");
}

// The same for a window with a pop-up (a message box) over its middle, as the operator sees them both.
inline bool SaveShotWith(QWidget* w, QWidget* popup, const char* name)
{
    QPixmap shot = w->grab();
    QPainter(&shot).drawPixmap((shot.width() - popup->width()) / 2, (shot.height() - popup->height()) / 2, popup->grab());
    QLabel view;
    view.setPixmap(shot);
    view.resize(shot.size());
    return SaveShot(&view, name);
}
