#pragma once
// Shared set-up of the ui tests: the program's merged language files (read only) in English.
#include <cstdlib>
#include <string>

#include "platform/win/ProgramFolder.h"
#include "store/Language.h"

inline void UseEnglishTexts()
{
    const char* bin = std::getenv("ORV_BIN_DIR");
    plat::SetProgramFolder(bin ? bin : "");
    TSingleton<CLanguage>::GetInstance()->SetLanguage(0);
}
