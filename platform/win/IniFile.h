#pragma once
// INI files as the platform's profile functions read and write them: sections in brackets,
// "key=value" lines, look-ups case-insensitive, the first matching section and key win, white space
// around keys and values trimmed, a value wrapped in matching quotes unwrapped. Values are bytes
// (the files hold UTF-8); nothing is converted here.
#include <string>
#include <string_view>
#include <unordered_map>

namespace plat {

// A parsed INI file, for repeated look-ups (language texts). Thread-safe for reading once loaded.
class IniData {
public:
    bool Load(const std::string& path);  // false when the file cannot be read (the data is then empty)
    void Parse(std::string_view text);
    // The value, or nullptr when the section or key is absent.
    const std::string* Find(std::string_view section, std::string_view key) const;
    std::string Get(std::string_view section, std::string_view key, std::string_view def = {}) const;
    bool Empty() const { return values_.empty(); }

private:
    std::unordered_map<std::string, std::string> values_;  // "section\0key" (lower case) -> value
};

// GetPrivateProfileString: reads the file at each call. maxBytes > 0 cuts the value to maxBytes - 1
// bytes (the reader's buffer with its terminator).
std::string GetProfileString(const std::string& path, std::string_view section, std::string_view key,
                             std::string_view def = {}, size_t maxBytes = 0);
// GetPrivateProfileInt: the leading decimal number of the value, def when absent or not a number.
int GetProfileInt(const std::string& path, std::string_view section, std::string_view key, int def);
// WritePrivateProfileString: replaces the first matching key of the first matching section, or
// appends the key to that section, or appends the section; creates the file. The file is replaced as
// a private file (WritePrivateFile: 0600 in a folder only its owner may write, whole or not at all), since
// profiles such as Config/Platform.ini hold the terminal account's password; a private file that already
// holds the value is not written again. False on a write error.
bool WriteProfileString(const std::string& path, std::string_view section, std::string_view key,
                        std::string_view value);

}  // namespace plat
