/*
 * Reads and updates INI text. Reading splits the text into lines, tells section headers from key
 * lines and stores the values in a map under section and key in lower case, so a look-up builds
 * the same combined key and asks the map once. The single-value readers load the file afresh at
 * each call. Writing does not use the map: it works on the raw lines, finds where the key belongs
 * and builds the whole new text, so comments and order survive.
 */
#include "platform/win/IniFile.h"

#include "platform/win/Files.h"
#include "platform/win/WholeFile.h"

#include <cctype>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <vector>

namespace plat {
namespace {

std::string Lower(std::string_view s)
{
    std::string out(s);
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

std::string_view Trim(std::string_view s)
{
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\r')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
    return s;
}

std::string_view Unquote(std::string_view v)
{
    // The size test keeps a single quote character from counting as both ends; a mismatched pair
    // stays as it is.
    if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front())
        return v.substr(1, v.size() - 2);
    return v;
}

bool ReadAll(const std::string& path, std::string& out)
{
    std::ifstream f(path, std::ios::binary);
    if (!f) return false;
    std::ostringstream ss;
    ss << f.rdbuf();
    out = ss.str();
    return true;
}

// The views point into the given text, which must outlive them unchanged. A final newline adds no
// empty line: "a\nb\n" and "a\nb" both give two lines, while blank lines in between are kept.
std::vector<std::string_view> Lines(std::string_view text)
{
    std::vector<std::string_view> lines;
    size_t start = 0;
    while (start <= text.size()) {
        size_t nl = text.find('\n', start);
        if (nl == std::string_view::npos) {
            if (start < text.size()) lines.push_back(text.substr(start));
            break;
        }
        lines.push_back(text.substr(start, nl - start));
        start = nl + 1;
    }
    return lines;
}

// Section name of a "[name]" line, or false.
bool SectionOf(std::string_view line, std::string_view& name)
{
    line = Trim(line);
    if (line.size() < 2 || line.front() != '[') return false;
    auto close = line.find(']');
    if (close == std::string_view::npos) return false;
    // Whatever follows the first closing bracket is ignored: "[ Net ] x" gives "Net".
    name = Trim(line.substr(1, close - 1));
    return true;
}

bool KeyValueOf(std::string_view line, std::string_view& key, std::string_view& value)
{
    std::string_view t = Trim(line);
    if (t.empty() || t.front() == ';' || t.front() == '#') return false;
    auto eq = t.find('=');
    if (eq == std::string_view::npos) return false;
    key = Trim(t.substr(0, eq));
    // Trimming comes before unquoting, so spaces inside the quotes survive. Only the first '='
    // splits the line; the value may contain more.
    value = Unquote(Trim(t.substr(eq + 1)));
    return true;
}

}  // namespace

bool IniData::Load(const std::string& path)
{
    values_.clear();
    std::string text;
    if (!ReadAll(path, text)) return false;
    Parse(text);
    return true;
}

void IniData::Parse(std::string_view text)
{
    values_.clear();
    // A UTF-8 byte order mark is not part of the first line.
    if (text.size() >= 3 && text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
    std::string section;
    bool inSection = false;
    for (std::string_view line : Lines(text)) {
        std::string_view name;
        if (SectionOf(line, name)) {
            section = Lower(name);
            inSection = true;
            continue;
        }
        std::string_view key, value;
        // Keys above the first section header belong to no section and are dropped.
        if (!inSection || !KeyValueOf(line, key, value)) continue;
        std::string k = section;
        // The NUL keeps pairs apart: without it, section "ab" with key "c" and section "a" with
        // key "bc" would share an entry. Find has to join them the same way.
        k.push_back('\0');
        k += Lower(key);
        values_.emplace(std::move(k), std::string(value));  // first occurrence wins
    }
}

const std::string* IniData::Find(std::string_view section, std::string_view key) const
{
    std::string k = Lower(section);
    k.push_back('\0');
    k += Lower(key);
    auto it = values_.find(k);
    return it == values_.end() ? nullptr : &it->second;
}

std::string IniData::Get(std::string_view section, std::string_view key, std::string_view def) const
{
    const std::string* v = Find(section, key);
    return v ? *v : std::string(def);
}

std::string GetProfileString(const std::string& path, std::string_view section, std::string_view key,
                             std::string_view def, size_t maxBytes)
{
    IniData data;
    // The result can be ignored: a failed load leaves the data empty, so the default is returned.
    data.Load(path);
    std::string v = data.Get(section, key, def);
    // With maxBytes 16 at most 15 bytes remain; a default is cut too.
    if (maxBytes > 0 && v.size() > maxBytes - 1) v.resize(maxBytes - 1);
    return v;
}

int GetProfileInt(const std::string& path, std::string_view section, std::string_view key, int def)
{
    IniData data;
    data.Load(path);
    const std::string* v = data.Find(section, key);
    if (!v || v->empty()) return def;
    char* end = nullptr;
    long n = std::strtol(v->c_str(), &end, 10);
    // No number was found, as in "abc"; "12px" stops at the p and gives 12.
    if (end == v->c_str()) return def;
    return static_cast<int>(n);
}

bool WriteProfileString(const std::string& path, std::string_view section, std::string_view key,
                        std::string_view value)
{
    std::string text;
    // For a missing file the text stays empty, and the output is just the new section and key.
    ReadAll(path, text);
    std::vector<std::string_view> lines = Lines(text);
    std::string wantSection = Lower(section), wantKey = Lower(key);
    std::string newLine = std::string(key) + "=" + std::string(value);

    int sectionLine = -1, lastInSection = -1, keyLine = -1;
    bool inWanted = false, seenWanted = false;
    for (size_t i = 0; i < lines.size(); ++i) {
        std::string_view name;
        if (SectionOf(lines[i], name)) {
            if (inWanted) inWanted = false;  // only the first matching section is used
            if (!seenWanted && Lower(name) == wantSection) {
                inWanted = seenWanted = true;
                sectionLine = lastInSection = static_cast<int>(i);
            }
            continue;
        }
        if (!inWanted) continue;
        // Blank lines do not move the insertion point, so a new key goes right after the section's
        // last non-blank line, ahead of the gap before the next header.
        if (!Trim(lines[i]).empty()) lastInSection = static_cast<int>(i);
        std::string_view k, v;
        if (keyLine < 0 && KeyValueOf(lines[i], k, v) && Lower(k) == wantKey) keyLine = static_cast<int>(i);
    }

    std::string out;
    auto emit = [&out](std::string_view l) {
        out.append(l.data(), l.size());
        out.push_back('\n');
    };
    for (size_t i = 0; i < lines.size(); ++i) {
        if (static_cast<int>(i) == keyLine) {
            emit(newLine);
            continue;
        }
        emit(lines[i]);
        if (keyLine < 0 && static_cast<int>(i) == lastInSection) emit(newLine);
    }
    // Without the section, the loop above has only copied lines, since both other indexes are
    // still -1 too.
    if (sectionLine < 0) {
        emit("[" + std::string(section) + "]");
        emit(newLine);
    }
    // A profile may hold a secret (the terminal account's password in Platform.ini). A private file
    // that already holds the value is left as it is: nothing is written or synced again.
    if (out == text && IsPrivateFile(path)) return true;
    return WritePrivateFile(path, out);
}

}  // namespace plat
