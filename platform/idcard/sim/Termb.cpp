// Stand-in for "termb.dll" (reader kind 1), answered by the simulated reader. Built a second time
// with ORV_TERMB_WITHOUT_AUTHENTICATE for the tests of a library that lacks a port function.
#include <cstring>
#include <mutex>
#include <new>
#include <optional>
#include <string>
#include <type_traits>

#include "platform/idcard/ReaderApi.h"
#include "platform/idcard/sim/SimReader.h"

using namespace idcard;

namespace {

// The open port and the card read since it was opened; the field functions answer from that card.
// The card lives in storage that no exit-time destructor frees (an exit() on another thread runs them
// while a reader's thread may still ask for a field): it is let go when the port closes and when the
// library is unloaded.
std::mutex g_mutex;
int g_openPort = 0;
alignas(std::optional<sim::Card>) unsigned char g_cardRoom[sizeof(std::optional<sim::Card>)];
std::optional<sim::Card>& g_card = *new (g_cardRoom) std::optional<sim::Card>;
__attribute__((destructor)) void LetTheCardGo() { g_card.reset(); }

bool PortOpen(const std::optional<sim::Reader>& reader)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    return reader && g_openPort == reader->port;
}

// Copies `bytes` (plus a 0 byte for a text) into a buffer of *len bytes; *len becomes the length
// copied, or 0 when nothing was.
int Copy(const char* function, const std::string sim::Card::*member, bool text, void* buf, int* len)
{
    int result = 0;
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        if (g_card && buf && len) {
            const std::string& bytes = (*g_card).*member;
            const size_t need = bytes.size() + (text ? 1 : 0);
            if (*len > 0 && need <= static_cast<size_t>(*len)) {
                std::memcpy(buf, bytes.data(), bytes.size());
                if (text) static_cast<char*>(buf)[bytes.size()] = 0;
                *len = static_cast<int>(bytes.size());
                result = 1;
            }
        }
        if (!result && len) *len = 0;
    }
    sim::LogCall(function, -1, result);
    return result;
}

}  // namespace

ORV_IDCARD_EXPORT int CVR_InitComm(int port)
{
    auto reader = sim::AttachedReader();
    const bool ok = sim::Opens(reader, port);
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        g_openPort = ok ? port : 0;
        g_card.reset();
    }
    sim::LogCall("CVR_InitComm", port, ok);
    return ok ? 1 : 0;
}

ORV_IDCARD_EXPORT int CVR_CloseComm()
{
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        g_openPort = 0;
        g_card.reset();
    }
    sim::LogCall("CVR_CloseComm", -1, 1);
    return 1;
}

#ifndef ORV_TERMB_WITHOUT_AUTHENTICATE
ORV_IDCARD_EXPORT int CVR_Authenticate()
{
    auto reader = sim::AttachedReader();
    const bool ok = PortOpen(reader) && reader->fail != sim::Step::Auth && sim::CardPresent(*reader);
    sim::LogCall("CVR_Authenticate", -1, ok);
    return ok ? 1 : 0;
}
static_assert(std::is_same_v<decltype(&CVR_Authenticate), CVR_AuthenticateFn>);
#endif

ORV_IDCARD_EXPORT int CVR_Read_FPContent()
{
    int result = 0;
    auto reader = sim::AttachedReader();
    if (PortOpen(reader) && reader->fail != sim::Step::Read) {
        sim::Delay(*reader);
        sim::Card card;
        if (sim::ReadCard(*reader, card) == sim::CardState::Ok) {
            std::lock_guard<std::mutex> lock(g_mutex);
            g_card = std::move(card);
            result = 1;
        }
    }
    sim::LogCall("CVR_Read_FPContent", -1, result);
    return result;
}

ORV_IDCARD_EXPORT int GetPeopleName(char* buf, int* len) { return Copy("GetPeopleName", &sim::Card::name, true, buf, len); }
ORV_IDCARD_EXPORT int GetPeopleSex(char* buf, int* len) { return Copy("GetPeopleSex", &sim::Card::gender, true, buf, len); }
ORV_IDCARD_EXPORT int GetPeopleNation(char* buf, int* len)
{
    return Copy("GetPeopleNation", &sim::Card::nation, true, buf, len);
}
ORV_IDCARD_EXPORT int GetPeopleBirthday(char* buf, int* len)
{
    return Copy("GetPeopleBirthday", &sim::Card::birth, true, buf, len);
}
ORV_IDCARD_EXPORT int GetPeopleAddress(char* buf, int* len)
{
    return Copy("GetPeopleAddress", &sim::Card::address, true, buf, len);
}
ORV_IDCARD_EXPORT int GetPeopleIDCode(char* buf, int* len) { return Copy("GetPeopleIDCode", &sim::Card::id, true, buf, len); }

ORV_IDCARD_EXPORT int GetBMPData(unsigned char* buf, int* len)
{
    auto reader = sim::AttachedReader();
    if (!reader || reader->fail == sim::Step::Bmp) {
        if (len) *len = 0;
        sim::LogCall("GetBMPData", -1, 0);
        return 0;
    }
    return Copy("GetBMPData", &sim::Card::photo, false, buf, len);
}

static_assert(std::is_same_v<decltype(&CVR_InitComm), CVR_InitCommFn>);
static_assert(std::is_same_v<decltype(&CVR_CloseComm), CVR_CloseCommFn>);
static_assert(std::is_same_v<decltype(&CVR_Read_FPContent), CVR_Read_FPContentFn>);
static_assert(std::is_same_v<decltype(&GetPeopleName), GetPeopleFieldFn>);
static_assert(std::is_same_v<decltype(&GetBMPData), GetBMPDataFn>);
