#pragma once
// What every test that starts the platform's main window does first: its own program folder with the
// language files, an English system, and the main controller's centre on this process's loopback
// block (stored in the centre-link table once the databases open), so the terminal link never listens
// on the machine's network address.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "common/TempDir.h"
#include "common/TestHome.h"
#include "common/TestNet.h"
#include "device/OrvantisMngPlateformControl.h"
#include "platform/win/ProgramFolder.h"
#include "platform/text/Language.h"

inline _stCenterLink UseLoopbackCentre()
{
    _stCenterLink centre{};
    const std::string ip = testnet::Get().Ip(1);
    std::snprintf(centre.szIPAddr, sizeof centre.szIPAddr, "%s", ip.c_str());
    centre.dwPort = testnet::Get().Port(ip);
    TSingleton<COrvantisMngPlateformControl>::GetInstance()->UseCentreAddress(centre);
    return centre;
}

// Copies the build's language files and sound into home (withConfig false: nothing), makes it the
// program folder, and points the centre at loopback; returns the centre address.
inline _stCenterLink PrepareProgramFolder(const TempDir& home, bool withConfig = true)
{
    if (withConfig) testhome::Fill(home.Path());
    plat::SetProgramFolder(home.Path());
    CLanguage::SetLocaleProbe([] { return LocaleInfo{}; });  // an English system
    return UseLoopbackCentre();
}
