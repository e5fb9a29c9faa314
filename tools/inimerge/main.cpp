// Merges language-file fragments into one INI file: sections in the order they first appear, the
// keys of a section gathered from every fragment in fragment order. A key given twice in one
// section with different texts is an error (the reader would only ever see the first). OUTPUT is
// written whole, or left as it was when anything fails: a fragment that is no file it can read (a
// folder a glob caught) never makes a language file without its texts.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "platform/win/Files.h"
#include "platform/win/ProgramOutput.h"
#include "platform/win/WholeFile.h"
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

// The whole of a fragment; or why it cannot be read, with the exit status: 2 when the system will not
// let this user read it, else 1.
std::string ReadFragment(const char* path, std::string& text, int& status)
{
    status = 1;
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        const int error = errno;
        if (error == EACCES || error == EPERM) status = 2;
        return std::strerror(error);
    }
    struct stat st {};
    std::string why = ::fstat(fd, &st) != 0 ? std::strerror(errno) : "";
    if (const char* notAFile = why.empty() ? plat::NotAFileText(st.st_mode) : nullptr) why = notAFile;
    char buffer[65536];
    while (why.empty()) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n == 0) break;
        if (n > 0) text.append(buffer, size_t(n));
        else if (errno != EINTR) why = std::strerror(errno);
    }
    ::close(fd);
    return why;
}
}  // namespace

int main(int argc, char** argv)
{
    plat::BeginProgram("inimerge");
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
        std::string text;
        int status = 1;
        if (const std::string why = ReadFragment(argv[i], text, status); !why.empty()) {
            std::cerr << "inimerge: cannot read " << argv[i] << ": " << why << "\n";
            return status;
        }
        std::istringstream in(text);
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
    // Language files are everyone's to read.
    if (plat::WriteWholeFile(argv[1], out.str(), 0644)) return 0;
    const int error = errno;
    std::cerr << "inimerge: cannot write " << argv[1] << ": " << plat::WriteFailureText(argv[1], error) << "\n";
    return 1;
}
