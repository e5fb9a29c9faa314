#include "platform/orvantis/Options.h"

#include <algorithm>
#include <atomic>
#include <charconv>
#include <climits>
#include <cstdlib>
#include <iterator>
#include <mutex>

#include "platform/orvantis/Session.h"

namespace {

std::mutex gMu;

// The options that take a whole number, with the values they take.
struct Number {
    std::string_view name;
    int& (*of)(Options&);
    int least = 0;
    int most = INT_MAX;
};
constexpr Number kNumbers[] = {
    {"connect_ms", [](Options& o) -> int& { return o.connectMs; }},
    {"request_ms", [](Options& o) -> int& { return o.requestMs; }},
    {"import_ms_per_mib", [](Options& o) -> int& { return o.importMsPerMiB; }},
    {"import_end_ms", [](Options& o) -> int& { return o.importEndMs; }},
    {"recsearch_ms", [](Options& o) -> int& { return o.recSearchMs; }},
    {"upgrade_ms", [](Options& o) -> int& { return o.upgradeMs; }},
    {"hello_ms", [](Options& o) -> int& { return o.helloMs; }},
    {"heartbeat_ms", [](Options& o) -> int& { return o.heartbeatMs; }, 1},
    {"dead_ms", [](Options& o) -> int& { return o.deadMs; }, 1},
    {"frame_ms", [](Options& o) -> int& { return o.frameMs; }, 1},
    {"frame_bytes", [](Options& o) -> int& { return o.frameBytes; }, 1},
    {"proof_failures", [](Options& o) -> int& { return o.proofs.failures; }, 1},
    {"proof_window_ms", [](Options& o) -> int& { return o.proofs.windowMs; }, 1},
    {"lockout_ms", [](Options& o) -> int& { return o.proofs.lockMs; }, 1},
    {"lockout_max_ms", [](Options& o) -> int& { return o.proofs.lockMaxMs; }, 1},
    {"discovery_port", [](Options& o) -> int& { return o.discoveryPort; }, 1, 65535},
};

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

// Names that no longer set anything (the frame floor, whose work the frame budget's own rule does
// now): taken with any value, and said once a run.
constexpr std::string_view kRetired[] = {"frame_floor", "frame_floor_ms"};
bool gRetiredSaid[std::size(kRetired)] = {};  // under gMu

// At most this much of a text from outside in a line of the log.
constexpr int kShownChars = 64;

int Shown(std::string_view text) { return int(std::min<size_t>(text.size(), kShownChars)); }

// Applies the items of "key=value;key=value" that it knows to o, item by item: an unknown name or a bad
// value leaves that item out, with a line naming it, and the others still apply; a retired name is
// taken with a line the first time. `source` names where the text came from. False when an item was
// left out.
bool Parse(std::string_view text, Options& o, const char* source)
{
    bool whole = true;
    while (!text.empty()) {
        size_t end = text.find(';');
        std::string_view item = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
        if (item.empty()) continue;
        size_t eq = item.find('=');
        std::string_view key = item.substr(0, eq), value = eq == std::string_view::npos ? "" : item.substr(eq + 1);
        if (const auto* r = std::find(std::begin(kRetired), std::end(kRetired), key); r != std::end(kRetired)) {
            bool& said = gRetiredSaid[r - std::begin(kRetired)];
            if (!said)
                orv::lib::Log("%s: %.*s is no longer used: it is ignored (a frame may come as slowly as frame_ms "
                              "allows)",
                              source, Shown(key), key.data());
            said = true;
            continue;
        }
        if (eq == std::string_view::npos) {
            orv::lib::Log("%s: \"%.*s\" is no name=value: it is ignored, the other options apply", source,
                          Shown(item), item.data());
            whole = false;
            continue;
        }
        if (key == "discovery_targets") {
            o.discoveryTargets = List(value);
            continue;
        }
        if (key == "known_addresses") {
            o.knownAddresses = List(value);
            continue;
        }
        const auto* n = std::find_if(std::begin(kNumbers), std::end(kNumbers),
                                     [key](const Number& number) { return number.name == key; });
        if (n == std::end(kNumbers)) {
            orv::lib::Log("%s: %.*s is no option: it is ignored, the other options apply", source, Shown(key),
                          key.data());
            whole = false;
            continue;
        }
        int v = 0;
        auto [p, ec] = std::from_chars(value.data(), value.data() + value.size(), v);
        if (ec != std::errc() || p != value.data() + value.size() || v < n->least || v > n->most) {
            orv::lib::Log("%s: %.*s=%.*s is refused (it takes a whole number from %d to %d): it keeps its value, "
                          "the other options apply",
                          source, Shown(key), key.data(), Shown(value), value.data(), n->least, n->most);
            whole = false;
            continue;
        }
        n->of(o) = v;
    }
    return whole;
}

// The options of the run, the environment's applied. Never destroyed: the link's threads read them
// until the process ends, also while an exit() on another thread runs the exit-time destructors.
Options& Current()
{
    static Options* o = [] {
        auto* d = new Options;
        if (const char* env = std::getenv("ORVANTIS_OPTIONS")) Parse(env, *d, "ORVANTIS_OPTIONS");
        return d;
    }();
    return *o;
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
    Options& o = Current();
    const bool whole = Parse(text, o, "options");
    gFrameBytes = o.frameBytes;
    return whole;
}
