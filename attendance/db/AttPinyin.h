#pragma once
// Searchable initials of a name: the upper-case pinyin initial of each GB2312 Chinese character.
#include <string>
#include <string_view>

// The name is ANSI (GBK). Walks character by character: a lead byte 0x81..0xFE always takes two
// bytes. GB2312 characters give their initial; other GB2312 symbols (full-width marks) keep their
// two bytes; GBK-extension characters and single bytes (ASCII) are skipped. At most 32 bytes, never
// ending inside a kept symbol.
std::string MakePinyinInitials(std::string_view nameAnsi);

constexpr size_t kAttPinyinMaxBytes = 32;
extern const char kAttPinyinLevel2[3009];
