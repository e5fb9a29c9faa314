#pragma once
// The program's merged language files of the build (a read-only copy of them), in English.
#include "common/TestHome.h"
#include "platform/text/Language.h"
#include "platform/win/ProgramFolder.h"

inline void UseEnglishTexts()
{
    plat::SetProgramFolder(testhome::LanguageFolder());
    TSingleton<CLanguage>::GetInstance()->SetLanguage(0);
}
