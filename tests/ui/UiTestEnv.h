#pragma once
// Shared set-up of the ui tests: the build's merged language files (copies in a folder of the test
// process's own) in English.
#include <cstdlib>
#include <string>

#include "common/TestHome.h"
#include "platform/text/Language.h"
#include "platform/win/ProgramFolder.h"
#include "ui/ListPage.h"

// The list pages of the tests show their waiting state as soon as a query starts, so a test sees it
// right after the call; the tests of the delay set one themselves.
[[maybe_unused]] inline const bool kListPagesWaitAtOnce = (ui::ListPageFrame::SetWaitDelay(0), true);

inline void UseEnglishTexts()
{
    plat::SetProgramFolder(testhome::LanguageFolder());
    TSingleton<CLanguage>::GetInstance()->SetLanguage(0);
}

#include <QDir>
#include <QWidget>

// Saves a picture of a window under build/shots for a person to look at.
inline bool SaveShot(QWidget* w, const char* name)
{
    const char* dir = std::getenv("ORV_SHOTS_DIR");
    if (!dir) return false;
    QDir().mkpath(dir);
    return w->grab().save(QString::fromUtf8(dir) + "/" + name + ".png");
}
