// The build as this folder was configured, read from what the build wrote: every object compiled
// with a sanitizer (the tests' own sanitized copies; in a sanitizer build, every object) is compiled
// at -O1 with line tables outside Debug, and every test that runs a program linked with
// ThreadSanitizer runs it with address-space randomisation off (setarch -R).
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>

#include <elf.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace {

std::string Env(const char* name)
{
    const char* value = std::getenv(name);
    return value ? value : "";
}

// The optimisation and debug options a compile command ends up with: the last of each kind.
struct Levels {
    std::string optimise;  // "-O2"
    std::string debug;     // "-g1"; "-g" is level 2
};
Levels LevelsOf(const std::string& command)
{
    static const std::regex optimise("-O[0-3sgz]?"), debug("-g[0-3]?");
    Levels levels;
    std::istringstream words(command);
    for (std::string w; words >> w;) {
        if (std::regex_match(w, optimise)) levels.optimise = w;
        if (std::regex_match(w, debug)) levels.debug = w;
    }
    return levels;
}

// True when an ELF program imports ThreadSanitizer's runtime (a name of its dynamic symbol table).
bool ImportsThreadSanitizer(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    Elf64_Ehdr header{};
    if (!in.read(reinterpret_cast<char*>(&header), sizeof header) || std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0 ||
        header.e_ident[EI_CLASS] != ELFCLASS64 || header.e_shentsize != sizeof(Elf64_Shdr))
        return false;
    std::vector<Elf64_Shdr> sections(header.e_shnum);
    in.seekg(std::streamoff(header.e_shoff));
    if (!in.read(reinterpret_cast<char*>(sections.data()), std::streamsize(sections.size() * sizeof(Elf64_Shdr)))) return false;
    for (const Elf64_Shdr& s : sections) {
        if (s.sh_type != SHT_DYNSYM || s.sh_link >= sections.size()) continue;
        const Elf64_Shdr& names = sections[s.sh_link];
        if (names.sh_size > (64u << 20)) return false;
        std::string text(names.sh_size, '\0');
        in.seekg(std::streamoff(names.sh_offset));
        if (!in.read(text.data(), std::streamsize(text.size()))) return false;
        return text.find(std::string("__tsan_init") + '\0') != std::string::npos;
    }
    return false;
}

// What a command prints on its standard output.
std::string Output(const std::string& command)
{
    std::string out;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe) return out;
    char buffer[65536];
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
    ::pclose(pipe);
    return out;
}

}  // namespace

TEST(SanitizerBuild, SanitizedObjectsCompileAtO1WithLineTables)
{
    if (Env("ORV_BUILD_TYPE") == "Debug") GTEST_SKIP() << "a Debug build keeps its own flags";
    const bool everything = !Env("ORV_SANITIZE").empty();
    QFile file(QString::fromStdString(Env("ORV_BUILD_DIR") + "/compile_commands.json"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << file.fileName().toStdString();
    const QJsonArray commands = QJsonDocument::fromJson(file.readAll()).array();
    size_t sanitized = 0;
    std::vector<std::string> wrong;
    for (const QJsonValue& entry : commands) {
        const std::string command = entry.toObject()["command"].toString().toStdString();
        if (!everything && command.find("-fsanitize=") == std::string::npos) continue;
        ++sanitized;
        const Levels levels = LevelsOf(command);
        if (levels.optimise != "-O1" || levels.debug.empty() || levels.debug == "-g0")
            wrong.push_back(entry.toObject()["file"].toString().toStdString() + " at " + levels.optimise + " " + levels.debug);
    }
    EXPECT_GT(sanitized, 0u);  // every build has sanitized objects: the tests' own copies, or all of them
    std::string listed;
    for (size_t i = 0; i < wrong.size() && i < 5; ++i) listed += "\n  " + wrong[i];
    EXPECT_TRUE(wrong.empty()) << wrong.size() << " of " << sanitized << " sanitized objects:" << listed;
}

TEST(SanitizerBuild, ThreadSanitizedProgramsRunWithAddressRandomisationOff)
{
    const std::string build = Env("ORV_BUILD_DIR");
    const QJsonObject shown = QJsonDocument::fromJson(QByteArray::fromStdString(Output(
                                  "'" + Env("ORV_CTEST") + "' --test-dir '" + build + "' --show-only=json-v1"))).object();
    const QJsonArray tests = shown["tests"].toArray();
    ASSERT_FALSE(tests.isEmpty());
    size_t threaded = 0;
    for (const QJsonValue& test : tests) {
        std::vector<std::string> command;
        for (const QJsonValue& word : test.toObject()["command"].toArray()) command.push_back(word.toString().toStdString());
        if (command.empty()) continue;
        // setarch <machine> -R <program> ...
        const bool launched = std::filesystem::path(command[0]).filename() == "setarch" && command.size() > 3 && command[2] == "-R";
        if (!ImportsThreadSanitizer(launched ? command[3] : command[0])) continue;
        ++threaded;
        EXPECT_TRUE(launched) << test.toObject()["name"].toString().toStdString() << " runs " << command[0];
    }
    // A thread-sanitized build runs nothing else; a build without sanitizers has its thread-sanitized
    // test of the scheduling jobs; a build with other sanitizers, none.
    const std::string sanitize = Env("ORV_SANITIZE");
    EXPECT_EQ(threaded > 0, sanitize.empty() || sanitize.find("thread") != std::string::npos) << threaded;
}
