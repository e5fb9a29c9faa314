// The layers of the source tree: every #include "..." of every folder points at its own folder or
// one below it, and headless code (the terminal link, the store, the attendance database, the
// terminal library and simulator, the text library) reaches no Qt GUI or Widgets header, however
// many headers lie between. A small tree of our own shows that each kind of violation is caught.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "common/TempDir.h"

namespace fs = std::filesystem;

namespace {

// The folders a folder's files may include, lowest layer first (platform <- store <- ui <- device <-
// personnel / records / system / attendance <- app). The longest matching prefix names a file's
// folder; tools/, tests/ and bench/ may include anything.
const std::vector<std::pair<std::string, std::vector<std::string>>> kMayInclude = {
    {"platform/", {"platform/"}},
    {"store/", {"platform/", "store/"}},
    {"ui/", {"platform/", "store/", "ui/"}},
    {"device/", {"platform/", "store/", "ui/", "device/"}},
    {"device/pages/", {"platform/", "store/", "ui/", "device/", "device/pages/"}},
    {"personnel/", {"platform/", "store/", "ui/", "device/", "device/pages/", "personnel/"}},
    {"records/", {"platform/", "store/", "ui/", "device/", "device/pages/", "records/"}},
    {"system/", {"platform/", "store/", "ui/", "device/", "device/pages/", "system/"}},
    {"attendance/db/", {"platform/", "store/", "ui/", "device/", "attendance/db/"}},
    {"attendance/", {"platform/", "store/", "ui/", "device/", "device/pages/", "attendance/db/", "attendance/"}},
    {"app/", {"platform/", "store/", "ui/", "device/", "device/pages/", "personnel/", "records/", "system/",
              "attendance/db/", "attendance/", "app/"}},
};

// Headless code: what its files may reach through their includes.
enum class Headless { No, NoWidgets, NoQt };
const std::vector<std::pair<std::string, Headless>> kHeadless = {
    {"platform/text/", Headless::NoQt},          {"platform/orvantis/", Headless::NoQt},
    {"platform/audio/", Headless::NoQt},         {"tools/terminal-sim/", Headless::NoQt},
    {"platform/cv/", Headless::NoQt},            {"platform/crypto/", Headless::NoQt},
    {"platform/video/Live", Headless::NoQt},
    {"platform/post/", Headless::NoWidgets},     {"store/", Headless::NoWidgets},
    {"device/", Headless::NoWidgets},            {"device/pages/", Headless::No},
    {"records/core/", Headless::NoWidgets},
    {"attendance/db/", Headless::NoWidgets},     {"tools/att-compute/", Headless::NoWidgets},
    {"ui/core/", Headless::NoWidgets},           {"attendance/mng/", Headless::NoWidgets},
    {"system/core/", Headless::NoWidgets},          {"personnel/core/", Headless::NoWidgets},
    {"app/AttendanceLink", Headless::NoWidgets},    {"tools/platform-data/", Headless::NoWidgets},
};

template <class T>
const T* LongestPrefix(const std::vector<std::pair<std::string, T>>& table, const std::string& path)
{
    const T* found = nullptr;
    size_t length = 0;
    for (const auto& [prefix, value] : table) {
        if (path.rfind(prefix, 0) == 0 && prefix.size() > length) {
            found = &value;
            length = prefix.size();
        }
    }
    return found;
}

struct Include {
    int line;
    std::string name;  // as written
    bool angle;
};

class Checker {
public:
    Checker(fs::path root, fs::path qtRoot) : root_(std::move(root)), qtRoot_(std::move(qtRoot)) {}

    std::vector<std::string> Run()
    {
        std::vector<std::string> problems;
        for (const auto& entry : fs::recursive_directory_iterator(root_)) {
            const std::string rel = fs::relative(entry.path(), root_).generic_string();
            if (rel.rfind("build", 0) == 0 || rel.find("/.") != std::string::npos || rel[0] == '.') continue;
            const std::string ext = entry.path().extension().string();
            if (!entry.is_regular_file() || (ext != ".h" && ext != ".cpp" && ext != ".hpp")) continue;
            CheckDirections(rel, problems);
            CheckHeadless(rel, problems);
        }
        return problems;
    }

private:
    const std::vector<Include>& Includes(const std::string& rel)
    {
        auto it = includes_.find(rel);
        if (it != includes_.end()) return it->second;
        static const std::regex kLine(R"(^\s*#\s*include\s*([<"])([^>"]+)[>"])");
        std::vector<Include> found;
        std::ifstream in(root_ / rel);
        std::string text;
        for (int n = 1; std::getline(in, text); ++n) {
            std::smatch m;
            if (std::regex_search(text, m, kLine)) found.push_back({n, m[2], m[1] == "<"});
        }
        return includes_[rel] = std::move(found);
    }

    // The tree file a quoted include names: beside the including file, else from the root.
    std::string Resolve(const std::string& from, const std::string& name) const
    {
        const fs::path beside = fs::path(from).parent_path() / name;
        if (fs::is_regular_file(root_ / beside)) return beside.lexically_normal().generic_string();
        if (fs::is_regular_file(root_ / name)) return fs::path(name).lexically_normal().generic_string();
        return {};
    }

    void CheckDirections(const std::string& rel, std::vector<std::string>& problems)
    {
        const std::vector<std::string>* allowed = LongestPrefix(kMayInclude, rel);
        if (!allowed) return;
        const std::string* own = nullptr;
        for (const auto& [prefix, list] : kMayInclude)
            if (&list == allowed) own = &prefix;
        for (const Include& inc : Includes(rel)) {
            if (inc.angle) continue;
            const std::string target = Resolve(rel, inc.name);
            if (target.empty()) continue;
            const std::vector<std::string>* targetRule = LongestPrefix(kMayInclude, target);
            std::string targetFolder;
            for (const auto& [prefix, list] : kMayInclude)
                if (&list == targetRule) targetFolder = prefix;
            bool ok = false;
            for (const std::string& a : *allowed) ok = ok || a == targetFolder;
            if (!ok)
                problems.push_back(rel + ":" + std::to_string(inc.line) + ": " + *own + " may not include " + target +
                                   (targetFolder.empty() ? " (not a library folder)" : ""));
        }
    }

    // Whether a system header is Qt's, and whether it belongs to Qt GUI or Widgets.
    bool IsQt(const std::string& name) const { return name.size() > 1 && name[0] == 'Q' && std::isalpha(name[1]); }
    bool IsQtGuiOrWidgets(const std::string& name) const
    {
        if (!IsQt(name)) return false;
        for (const char* module : {"QtGui", "QtWidgets"}) {
            if (name == module || name.rfind(std::string(module) + "/", 0) == 0) return true;
            if (fs::exists(qtRoot_ / module / name)) return true;
        }
        return false;
    }

    // The first forbidden header reachable from rel, as a chain of includes, or "".
    std::string Reach(const std::string& rel, Headless level, std::set<std::string>& seen)
    {
        const auto key = std::make_pair(rel, level);
        if (auto it = reach_.find(key); it != reach_.end()) return it->second;
        if (!seen.insert(rel).second) return {};
        std::string chain;
        for (const Include& inc : Includes(rel)) {
            if (inc.angle) {
                const bool qt = level == Headless::NoQt ? IsQt(inc.name) || inc.name == "sqlite3.h"
                                                        : IsQtGuiOrWidgets(inc.name);
                if (qt) chain = "<" + inc.name + ">";
            } else {
                const std::string target = Resolve(rel, inc.name);
                if (target.empty()) continue;
                const std::string below = Reach(target, level, seen);
                if (!below.empty()) chain = target + " -> " + below;
            }
            if (!chain.empty()) break;
        }
        seen.erase(rel);
        return reach_[key] = chain;
    }

    void CheckHeadless(const std::string& rel, std::vector<std::string>& problems)
    {
        const Headless* level = LongestPrefix(kHeadless, rel);
        if (!level || *level == Headless::No) return;
        std::set<std::string> seen;
        const std::string chain = Reach(rel, *level, seen);
        if (!chain.empty())
            problems.push_back(rel + ": headless code reaches " + chain +
                               (*level == Headless::NoQt ? " (no Qt, no SQLite here)" : " (no Qt GUI or Widgets here)"));
    }

    fs::path root_;
    fs::path qtRoot_;
    std::map<std::string, std::vector<Include>> includes_;
    std::map<std::pair<std::string, Headless>, std::string> reach_;
};

std::string Joined(const std::vector<std::string>& lines)
{
    std::string out;
    for (const std::string& l : lines) out += l + "\n";
    return out;
}

TEST(Layering, TheSourceTreeKeepsItsLayers)
{
    const char* source = std::getenv("ORV_SOURCE_DIR");
    ASSERT_TRUE(source && *source);
    ASSERT_TRUE(fs::exists(fs::path(ORV_QT_INCLUDE_ROOT) / "QtWidgets" / "QWidget")) << ORV_QT_INCLUDE_ROOT;
    const std::vector<std::string> problems = Checker(source, ORV_QT_INCLUDE_ROOT).Run();
    EXPECT_TRUE(problems.empty()) << Joined(problems);
}

TEST(Layering, UpwardNeighbourPageAndWidgetIncludesAreCaught)
{
    TempDir dir;
    const fs::path root = dir.Path();
    auto write = [&](const std::string& rel, const std::string& text) {
        fs::create_directories((root / rel).parent_path());
        std::ofstream(root / rel) << text;
    };
    write("qt/QtWidgets/QWidget", "");
    write("qt/QtGui/QColor", "");
    write("qt/QtCore/QObject", "");
    // Allowed: downward, own folder, core Qt in headless code, anything from app/ and tests/.
    write("ui/Core.h", "#include <QObject>\n#include \"store/Db.h\"\n");
    write("store/Db.h", "#include <sqlite3.h>\n#include \"platform/win/Log.h\"\n");
    write("platform/win/Log.h", "#pragma once\n");
    write("device/Link.cpp", "#include \"device/Link.h\"\n#include \"ui/Core.h\"\n");
    write("device/Link.h", "#pragma once\n#include \"Link.h\"\n");  // a cycle ends
    write("app/Main.cpp", "#include \"personnel/P.h\"\n#include \"ui/Page.h\"\n");
    write("tests/T.cpp", "#include \"app/Main.h\"\n#include <QWidget>\n");
    // Violations, one of each kind.
    write("store/Up.cpp", "#include \"device/Link.h\"\n");                // upward
    write("personnel/P.h", "#include \"records/R.h\"\n");                 // a neighbour
    write("records/R.h", "#pragma once\n");
    write("device/Opens.cpp", "#include \"device/pages/Page.h\"\n");      // the pages above the link
    write("device/pages/Page.h", "#include \"ui/Page.h\"\n");
    write("ui/Page.h", "#include \"ui/Paint.h\"\n");
    write("ui/Paint.h", "#include <QColor>\n");
    write("attendance/db/Punch.cpp", "#include \"ui/Page.h\"\n");         // widgets two headers away
    write("platform/text/Text.cpp", "#include <QObject>\n");             // no Qt at all

    std::vector<std::string> problems = Checker(root, root / "qt").Run();
    std::sort(problems.begin(), problems.end());
    const std::vector<std::string> expected = {
        "attendance/db/Punch.cpp: headless code reaches ui/Page.h -> ui/Paint.h -> <QColor> (no Qt GUI or Widgets here)",
        "device/Opens.cpp: headless code reaches device/pages/Page.h -> ui/Page.h -> ui/Paint.h -> <QColor> (no Qt GUI "
        "or Widgets here)",
        "device/Opens.cpp:1: device/ may not include device/pages/Page.h",
        "personnel/P.h:1: personnel/ may not include records/R.h",
        "platform/text/Text.cpp: headless code reaches <QObject> (no Qt, no SQLite here)",
        "store/Up.cpp:1: store/ may not include device/Link.h",
    };
    EXPECT_EQ(problems, expected) << Joined(problems);
}

// The link lines of the headless targets, written by the build (tests/app/layering.cmake): none
// takes Qt GUI or Widgets, and the simulator takes neither the store nor SQLite. The program links no
// OpenCV (it starts without it and loads the imaging module on first use).
TEST(Layering, HeadlessTargetsLinkNoWidgets)
{
    std::ifstream in(ORV_LINK_CLOSURES);
    ASSERT_TRUE(in) << ORV_LINK_CLOSURES;
    std::string line;
    int targets = 0;
    while (std::getline(in, line)) {
        std::istringstream words(line);
        std::string target, dep;
        words >> target;
        ++targets;
        const bool plain = target == "terminal_sim_core" || target == "terminal-sim" || target == "platform_text";
        if (target == "OrvantisMngPlatform") {
            while (words >> dep) EXPECT_TRUE(dep.find("opencv") == std::string::npos) << "the program links " << dep;
            continue;
        }
        while (words >> dep) {
            EXPECT_NE(dep, "Qt6::Widgets") << target;
            EXPECT_NE(dep, "Qt6::Gui") << target;
            if (plain) {
                EXPECT_TRUE(dep != "store" && dep.find("SQLITE3") == std::string::npos &&
                            dep.find("sqlite3") == std::string::npos && dep.rfind("Qt6::", 0) != 0)
                    << target << " links " << dep;
            }
        }
    }
    EXPECT_GE(targets, 9);
}

}  // namespace
