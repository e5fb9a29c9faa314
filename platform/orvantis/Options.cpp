#include "platform/orvantis/Options.h"

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cstdlib>
#include <mutex>

namespace {

std::mutex gMu;

// "a,b,c": the items that are not empty.
std::vector<std::string> List(std::string_view value)
{
    std::vector<std::string> items;
    while (!value.empty()) {
        size_t c = value.find(',');
        std::string_view t = value.substr(0, c);
        if (!t.empty()) items.emplace_back(t);
        value = c == std::string_view::npos ? std::string_view{} : value.substr(c + 1);
    }
    return items;
}

bool Parse(std::string_view text, Options& o)
{
    while (!text.empty()) {
        size_t end = text.find(';');
        std::string_view item = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
        if (item.empty()) continue;
        size_t eq = item.find('=');
        if (eq == std::string_view::npos) return false;
        std::string_view key = item.substr(0, eq), value = item.substr(eq + 1);
        if (key == "discovery_targets") {
            o.discoveryTargets = List(value);
            continue;
        }
        if (key == "known_addresses") {
            o.knownAddresses = List(value);
            continue;
        }
        int v = 0;
        auto [p, ec] = std::from_chars(value.data(), value.data() + value.size(), v);
        if (ec != std::errc() || p != value.data() + value.size() || v < 0) return false;
        if (key == "connect_ms") o.connectMs = v;
        else if (key == "request_ms") o.requestMs = v;
        else if (key == "import_ms_per_mib") o.importMsPerMiB = v;
        else if (key == "import_end_ms") o.importEndMs = v;
        else if (key == "recsearch_ms") o.recSearchMs = v;
        else if (key == "upgrade_ms") o.upgradeMs = v;
        else if (key == "hello_ms") o.helloMs = v;
        else if (key == "heartbeat_ms" && v > 0) o.heartbeatMs = v;
        else if (key == "dead_ms" && v > 0) o.deadMs = v;
        else if (key == "frame_ms" && v > 0) o.frameMs = v;
        else if (key == "frame_bytes" && v > 0) o.frameBytes = v;
        else if (key == "proof_failures" && v > 0) o.proofs.failures = v;
        else if (key == "proof_window_ms" && v > 0) o.proofs.windowMs = v;
        else if (key == "lockout_ms" && v > 0) o.proofs.lockMs = v;
        else if (key == "lockout_max_ms" && v > 0) o.proofs.lockMaxMs = v;
        else if (key == "discovery_port" && v > 0 && v < 65536) o.discoveryPort = v;
        else return false;
    }
    return true;
}

Options& Current()
{
    static Options o = [] {
        Options d;
        if (const char* env = std::getenv("ORVANTIS_OPTIONS")) {
            Options e = d;
            if (Parse(env, e)) d = e;
        }
        return d;
    }();
    return o;
}

}  // namespace

Options GetOptions()
{
    std::lock_guard<std::mutex> lock(gMu);
    return Current();
}

orv::ProofLimits GetProofLimits()
{
    std::lock_guard<std::mutex> lock(gMu);
    return Current().proofs;
}

namespace {
// frame_bytes as last applied, read for every frame without the options' lock (-1: not read yet).
std::atomic<int> gFrameBytes{-1};
}  // namespace

size_t GetFrameBytes()
{
    int v = gFrameBytes;
    if (v < 0) {
        std::lock_guard<std::mutex> lock(gMu);
        gFrameBytes = v = Current().frameBytes;
    }
    return size_t(v);
}

bool IsKnownAddress(const std::string& address)
{
    std::lock_guard<std::mutex> lock(gMu);
    const std::vector<std::string>& known = Current().knownAddresses;
    return std::find(known.begin(), known.end(), address) != known.end();
}

bool ApplyOptions(std::string_view text)
{
    std::lock_guard<std::mutex> lock(gMu);
    Options o = Current();
    if (!Parse(text, o)) return false;
    Current() = o;
    gFrameBytes = o.frameBytes;
    return true;
}
