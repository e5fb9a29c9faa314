#pragma once
// Parameter blocks written and read at their byte offsets, independently of the structs, so the
// configuration tests pin the layouts the terminals receive.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "platform/orvantis/LittleEndian.h"

namespace cfgtest {

using Bytes = std::vector<uint8_t>;

// A block of size bytes with 32-bit words at the given offsets.
inline Bytes Block(size_t size, std::initializer_list<std::pair<size_t, uint32_t>> words = {})
{
    Bytes b(size, 0);
    for (auto [offset, value] : words) orv::le::Put32(b.data() + offset, value);
    return b;
}
inline void PutText(Bytes& b, size_t offset, const std::string& text) { std::memcpy(b.data() + offset, text.data(), text.size()); }
template <class T> Bytes Of(const T& v)
{
    Bytes b(sizeof v);
    std::memcpy(b.data(), &v, sizeof v);
    return b;
}
template <class T> T As(const Bytes& b)
{
    T v{};
    std::memcpy(&v, b.data(), sizeof v);
    return v;
}
// Lower-case hex, as the simulator's dump writes it.
inline std::string Hex(const Bytes& b)
{
    std::string out;
    char buf[4];
    for (uint8_t c : b) std::snprintf(buf, sizeof buf, "%02x", c), out += buf;
    return out;
}

}  // namespace cfgtest
