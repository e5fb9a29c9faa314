// A centre address the terminal link cannot listen on, as the operator meets it in the main window: a box in
// her language with the address and the reason, one line with the system's reason in the diagnostic log,
// and a platform that runs on so that the centre-link page can give another address. A process of its own:
// the link starts once per process, with the first main window.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "AppTestEnv.h"
#include "app/OrvantisMngPlatformDlg.h"
#include "common/QtApp.h"
#include "common/ReadmeQuote.h"
#include "common/TempDir.h"
#include "common/TextFit.h"
#include "platform/orvantis/OrvantisApi.h"
#include "platform/orvantis/Protocol.h"
#include "platform/text/Text.h"
#include "platform/win/Window.h"
#include "store/DataBaseOperation.h"
#include "ui/MessageBoxes.h"

namespace fs = std::filesystem;

namespace {

int Occurrences(const std::string& text, const std::string& what)
{
    int n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

_stCenterLink Address(const std::string& ip, int port)
{
    _stCenterLink a{};
    std::snprintf(a.szIPAddr, sizeof a.szIPAddr, "%s", ip.c_str());
    a.dwPort = port;
    return a;
}

// The first address's port is held by another program; the centre-link page then gives an address of no
// interface of this computer, and then one the link can listen on.
TEST(CentreListen, AnAddressTheLinkCannotListenOnIsToldWithTheReasonAndThePageCanChangeIt)
{
    TestApp();
    TempDir home;
    PrepareProgramFolder(home);
    COrvantisMngPlateformControl* control = TSingleton<COrvantisMngPlateformControl>::GetInstance();
    const std::string ip = testnet::Get().Ip(1);
    const int port = testnet::Get().Port(ip);
    const int otherProgram = orv::proto::Listen(ip, port, nullptr);
    ASSERT_GE(otherProgram, 0);
    control->UseCentreAddress(Address(ip, port));
    control->SetRestartDelayMs(0);

    std::vector<std::string> messages;
    plat::SetModalResponder([&](QWidget* w) {
        auto* box = dynamic_cast<CMessageInfoBox*>(w);
        if (!box) return plat::IDOK;
        if (messages.empty()) {
            textfit::ExpectTextsFit(box, "app-centre-cannot-listen");
            fs::create_directories(std::getenv("ORV_SHOTS_DIR"));
            EXPECT_TRUE(box->grab().save(QString(std::getenv("ORV_SHOTS_DIR")) + "/app-centre-cannot-listen.png"));
        }
        messages.push_back(ToUtf8(box->GetText()));
        return plat::IDOK;
    });
    testing::internal::CaptureStderr();
    {
        COrvantisMngPlatformDlg dlg;
        dlg.EnsureInitialised();
        dlg.FinishStartup();
        const std::string held = ip + ":" + std::to_string(port);
        EXPECT_TRUE(PumpUntil([&] { return messages.size() == 1; }));
        // Bound, never reached: an address of the documentation block, which no interface here has.
        const _stCenterLink elsewhere = Address("192.0.2.1", port);
        control->Restart(&elsewhere);
        EXPECT_TRUE(PumpUntil([&] { return messages.size() == 2; }));
        EXPECT_EQ(messages, (std::vector<std::string>{
                                "Terminals cannot connect to " + held +
                                    ": the port is in use by another program. Change it in Devices, Centre link.",
                                "Terminals cannot connect to 192.0.2.1:" + std::to_string(port) +
                                    ": it is not an address of this computer. Change it in Devices, Centre link."}));
        // The address given stays stored until the page changes it.
        _stCenterLink stored{};
        EXPECT_EQ(CDataBaseOperation::GetInstance()->QueryCenterLink(stored), 1);
        EXPECT_EQ(std::string(stored.szIPAddr), ip);

        const std::string freeIp = testnet::Get().Ip(2);
        const _stCenterLink free = Address(freeIp, testnet::Get().Port(freeIp));
        control->Restart(&free);
        EXPECT_TRUE(PumpUntil([&] { return ORVANTIS_ext_GetListenPort() == free.dwPort; }));
        control->Close();
        const std::string log = testing::internal::GetCapturedStderr();
        EXPECT_EQ(Occurrences(log, "cannot listen"), 2) << log;
        EXPECT_EQ(Occurrences(log, "the terminal link cannot listen on " + held +
                                       ": Address already in use (another program holds this port)"),
                  1)
            << log;
        EXPECT_EQ(Occurrences(log, "the terminal link cannot listen on 192.0.2.1:" + std::to_string(port) +
                                       ": Cannot assign requested address (not an address of this computer)"),
                  1)
            << log;
        EXPECT_EQ(messages.size(), 2u);
        // The README's first hour quotes both, for the centre address it starts the platform with.
        auto asStarted = [&](std::string text) {
            if (const size_t at = text.find(held); at != std::string::npos) text.replace(at, held.size(), "127.0.0.1:6666");
            return text;
        };
        const size_t line = log.find("the terminal link cannot listen on " + held);
        ASSERT_NE(line, std::string::npos) << log;
        ExpectReadmeQuotes("the terminal link cannot listen on 127.0.0.1:6666: Address already in use (another program "
                           "holds this port); no terminal can reach the platform until Devices, Centre link gives it an "
                           "address it can listen on",
                           asStarted(log.substr(line, log.find('\n', line) - line)));
        ExpectReadmeQuotes("Terminals cannot connect to 127.0.0.1:6666: the port is in use by another program",
                           asStarted(messages.front()));
    }
    plat::SetModalResponder({});
    plat::SetProgramFolder("");
    ::close(otherProgram);
}

}  // namespace
