// Merges language-file fragments into one INI file: sections in the order they first appear, the
// keys of a section gathered from every fragment in fragment order. A key given twice in one
// section with different texts is an error (the reader would only ever see the first).
#include <cerrno>
#include <cstring>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "tools/ToolUsage.h"

namespace {
std::string Trim(const std::string& s)
{
    size_t b = s.find_first_not_of(" \t\r");
    if (b == std::string::npos) return {};
    size_t e = s.find_last_not_of(" \t\r");
    return s.substr(b, e - b + 1);
}
std::string Lower(std::string s)
{
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}
}  // namespace

int main(int argc, char** argv)
{
    static const char kUsage[] =
        "usage: inimerge OUTPUT FRAGMENT...\n"
        "  merges the language-file fragments into OUTPUT (the build runs it); a key given twice in one\n"
        "  section with different texts is an error\n";
    if (argc == 2 && AsksForHelp(argv[1])) return ToolUsage("inimerge", kUsage, nullptr);
    for (int i = 1; i < argc; ++i)
        if (argv[i][0] == '-') return ToolUsage("inimerge", kUsage, (std::string("unknown option ") + argv[i]).c_str());
    if (argc < 3) return ToolUsage("inimerge", kUsage, "an output and at least one fragment are needed");
    std::vector<std::string> order;                       // section names as first written
    std::map<std::string, std::vector<std::string>> lines;  // lower-case section -> key lines
    std::map<std::string, std::string> seen;               // section\0key -> fragment
    std::map<std::string, std::string> values;             // section\0key -> value
    int errors = 0;
    for (int i = 2; i < argc; ++i) {
        std::ifstream in(argv[i], std::ios::binary);
        if (!in) {
            const int error = errno;
            std::cerr << "inimerge: cannot read " << argv[i] << ": " << std::strerror(error) << "\n";
            return error == EACCES || error == EPERM ? 2 : 1;  // 2: this user may not read it
        }
        std::string line, section;
        bool have = false;
        while (std::getline(in, line)) {
            std::string t = Trim(line);
            if (t.empty() || t[0] == ';' || t[0] == '#') continue;
            if (t[0] == '[' && t.find(']') != std::string::npos) {
                section = Trim(t.substr(1, t.find(']') - 1));
                have = true;
                if (!lines.count(Lower(section))) {
                    order.push_back(section);
                    lines[Lower(section)];
                }
                continue;
            }
            auto eq = t.find('=');
            if (!have || eq == std::string::npos) {
                std::cerr << "inimerge: " << argv[i] << ": line outside a section or without '=': " << t << "\n";
                ++errors;
                continue;
            }
            std::string key = Lower(section) + '\0' + Lower(Trim(t.substr(0, eq)));
            std::string value = Trim(t.substr(eq + 1));
            if (seen.count(key) && values[key] == value) continue;  // the same text given twice
            if (seen.count(key)) {
                std::cerr << "inimerge: " << argv[i] << ": [" << section << "] " << Trim(t.substr(0, eq)) << " already given in "
                          << seen[key] << "\n";
                ++errors;
                continue;
            }
            seen[key] = argv[i];
            values[key] = value;
            lines[Lower(section)].push_back(t);
        }
    }
    if (errors) return 1;
    std::ostringstream out;
    for (const std::string& s : order) {
        out << "[" << s << "]\n";
        for (const std::string& l : lines[Lower(s)]) out << l << "\n";
        out << "\n";
    }
    std::string tmp = std::string(argv[1]) + ".tmp";
    {
        errno = 0;
        std::ofstream f(tmp, std::ios::binary | std::ios::trunc);
        f << out.str();
        f.flush();
        if (!f) {
            std::cerr << "inimerge: cannot write " << tmp << ": " << (errno ? std::strerror(errno) : "write failed") << "\n";
            return 1;
        }
    }
    if (std::rename(tmp.c_str(), argv[1]) == 0) return 0;
    std::cerr << "inimerge: cannot write " << argv[1] << ": " << std::strerror(errno) << "\n";
    return 1;
}
