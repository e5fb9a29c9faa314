#pragma once
// The program's merged language files of the build (read only), in English.
#include <cstdlib>

#include "platform/text/Language.h"
#include "platform/win/ProgramFolder.h"

inline void UseEnglishTexts()
{
    const char* bin = std::getenv("ORV_BIN_DIR");
    plat::SetProgramFolder(bin ? bin : "");
    TSingleton<CLanguage>::GetInstance()->SetLanguage(0);
}
