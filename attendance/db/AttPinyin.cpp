#include "attendance/db/AttPinyin.h"

namespace {

// First-level GB2312 characters are ordered by reading: each letter starts at an area-position
// number (area - 160) * 100 + (position - 160).
struct Level1Start {
    int from;
    char letter;
};
constexpr Level1Start kLevel1[] = {
    {1601, 'A'}, {1637, 'B'}, {1833, 'C'}, {2078, 'D'}, {2274, 'E'}, {2302, 'F'}, {2433, 'G'}, {2594, 'H'},
    {2787, 'J'}, {3106, 'K'}, {3212, 'L'}, {3472, 'M'}, {3635, 'N'}, {3722, 'O'}, {3730, 'P'}, {3858, 'Q'},
    {4027, 'R'}, {4086, 'S'}, {4390, 'T'}, {4558, 'W'}, {4684, 'X'}, {4925, 'Y'}, {5249, 'Z'},
};

char Level1Letter(int n)
{
    char letter = 'A';
    for (const auto& s : kLevel1)
        if (s.from <= n) letter = s.letter;
    return letter;
}

}  // namespace

std::string MakePinyinInitials(std::string_view name)
{
    std::string out;
    size_t i = 0;
    while (i < name.size() && out.size() < kAttPinyinMaxBytes) {
        unsigned char b1 = static_cast<unsigned char>(name[i]);
        if (b1 < 0x81 || b1 == 0xFF) {  // ASCII and stray single bytes
            ++i;
            continue;
        }
        if (i + 1 >= name.size()) break;  // a lead byte cut off at the end
        unsigned char b2 = static_cast<unsigned char>(name[i + 1]);
        i += 2;
        if (b1 < 0xA1 || b2 < 0xA1) continue;  // GBK extension: no initial
        int n = (b1 - 160) * 100 + (b2 - 160);
        if (n >= 1601 && n <= 5589) {
            out += Level1Letter(n);
            continue;
        }
        int index = (b1 - 0xD8) * 94 + (b2 - 0xA1);
        if (index >= 0 && index < 3008) {
            out += kAttPinyinLevel2[index];
        } else if (out.size() + 2 <= kAttPinyinMaxBytes) {
            out += static_cast<char>(b1);
            out += static_cast<char>(b2);
        } else {
            break;
        }
    }
    return out;
}
