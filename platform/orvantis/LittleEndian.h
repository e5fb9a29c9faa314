/*
 * Builds each value from single bytes by shifts; the 64-bit forms join two 32-bit halves, and the
 * float forms pass their bits through the integer ones. The caller provides the 2, 4 or 8 bytes at
 * the address.
 */
#pragma once
// Little-endian reads and writes of fixed-width integers and floats at a byte address, whatever the
// host's byte order and alignment.
#include <cstdint>
#include <cstring>

namespace orv::le {

inline uint16_t Get16(const void* p)
{
    const auto* b = static_cast<const uint8_t*>(p);
    // The bytes 34 12 (hex) give 0x1234.
    return uint16_t(b[0] | (b[1] << 8));
}
inline uint32_t Get32(const void* p)
{
    const auto* b = static_cast<const uint8_t*>(p);
    // Widened before the shift: as a plain int, a top byte of 0x80 or more would reach the sign
    // bit.
    return uint32_t(b[0]) | (uint32_t(b[1]) << 8) | (uint32_t(b[2]) << 16) | (uint32_t(b[3]) << 24);
}
inline uint64_t Get64(const void* p)
{
    const auto* b = static_cast<const uint8_t*>(p);
    return uint64_t(Get32(b)) | (uint64_t(Get32(b + 4)) << 32);
}
// Bytes FF FF FF FF give -1.
inline int32_t GetI32(const void* p) { return int32_t(Get32(p)); }

inline void Put16(void* p, uint16_t v)
{
    auto* b = static_cast<uint8_t*>(p);
    b[0] = uint8_t(v);
    b[1] = uint8_t(v >> 8);
}
inline void Put32(void* p, uint32_t v)
{
    auto* b = static_cast<uint8_t*>(p);
    b[0] = uint8_t(v);
    b[1] = uint8_t(v >> 8);
    b[2] = uint8_t(v >> 16);
    b[3] = uint8_t(v >> 24);
}
inline void Put64(void* p, uint64_t v)
{
    auto* b = static_cast<uint8_t*>(p);
    Put32(b, uint32_t(v));
    // The high half follows the low one.
    Put32(b + 4, uint32_t(v >> 32));
}

inline float GetF32(const void* p)
{
    uint32_t u = Get32(p);
    float f;
    std::memcpy(&f, &u, 4);
    return f;
}
inline double GetF64(const void* p)
{
    uint64_t u = Get64(p);
    double d;
    std::memcpy(&d, &u, 8);
    return d;
}
inline void PutF32(void* p, float f)
{
    uint32_t u;
    // Copies the bit pattern, not the numeric value: 1.0f becomes 0x3F800000.
    std::memcpy(&u, &f, 4);
    Put32(p, u);
}
inline void PutF64(void* p, double d)
{
    uint64_t u;
    std::memcpy(&u, &d, 8);
    Put64(p, u);
}

}  // namespace orv::le
