// Stand-in for "HXReadIDCardAPI.dll" (reader kind 2: opening the reader and finding a card),
// answered by the simulated reader. The text itself comes from SDT_ReadBaseMsg in the SDTAPI
// stand-in. This reader's port is never closed.
#include <mutex>
#include <type_traits>

#include "platform/idcard/ReaderApi.h"
#include "platform/idcard/sim/SimReader.h"

using namespace idcard;

namespace {

std::mutex g_mutex;
int g_carderPort = 0;   // the port HX_CarderOpen opened; 0 when none
bool g_portOpen = false;  // HX_SDT_OpenPort succeeded on it

bool Ready(const std::optional<sim::Reader>& reader, int port)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    return reader && g_portOpen && port == g_carderPort && port == reader->port;
}

// Finding and selecting the card: both need the open port and a card on the reader.
int CardStep(const char* function, int port, int found, int notFound)
{
    auto reader = sim::AttachedReader();
    const bool ok = Ready(reader, port) && reader->fail != sim::Step::Auth && sim::CardPresent(*reader);
    const int result = ok ? found : notFound;
    sim::LogCall(function, port, result);
    return result;
}

}  // namespace

ORV_IDCARD_EXPORT int HX_CarderOpen(int port, int baud)
{
    auto reader = sim::AttachedReader();
    const bool ok = sim::Opens(reader, port) && baud == kHxBaud;
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        g_carderPort = ok ? port : 0;
        g_portOpen = false;
    }
    const int result = ok ? kHxOpenOk : kHxOpenFailed;
    sim::LogCall("HX_CarderOpen", port, result);
    return result;
}

ORV_IDCARD_EXPORT int HX_SDT_OpenPort(int port)
{
    auto reader = sim::AttachedReader();
    bool ok;
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        ok = reader && reader->fail != sim::Step::Init && g_carderPort != 0 && port == g_carderPort;
        g_portOpen = ok;
    }
    const int result = ok ? kHxOk : kHxPortFailed;
    sim::LogCall("HX_SDT_OpenPort", port, result);
    return result;
}

ORV_IDCARD_EXPORT int HX_SDT_StartFindIDCard(int port, unsigned char* work, int ifOpen)
{
    return CardStep("HX_SDT_StartFindIDCard", port, kHxCardFound, kHxNoCard);
}

ORV_IDCARD_EXPORT int HX_SDT_SelectIDCard(int port, unsigned char* work, int ifOpen)
{
    return CardStep("HX_SDT_SelectIDCard", port, kHxOk, kHxNotSelected);
}

static_assert(std::is_same_v<decltype(&HX_CarderOpen), HX_CarderOpenFn>);
static_assert(std::is_same_v<decltype(&HX_SDT_OpenPort), HX_SDT_OpenPortFn>);
static_assert(std::is_same_v<decltype(&HX_SDT_StartFindIDCard), HX_SDT_StartFindIDCardFn>);
static_assert(std::is_same_v<decltype(&HX_SDT_SelectIDCard), HX_SDT_SelectIDCardFn>);
