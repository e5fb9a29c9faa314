// Start-up to the first painted home page, and language-text look-ups, each as a ratio against a
// baseline measured in the same run:
//  - start-up: main window built (every page created), laid out at 1920x1080 and painted once,
//    against painting a plain 1920x1080 widget once;
//  - 100 000 GetText look-ups against the same look-ups in a plain hash map of the same texts.
#include <QApplication>
#include <QElapsedTimer>
#include <QWidget>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <unordered_map>
#include <vector>

#include "app/OrvantisMngPlatformDlg.h"
#include "common/TempDir.h"
#include "platform/text/Language.h"
#include "platform/win/IniFile.h"
#include "platform/win/ProgramFolder.h"

namespace fs = std::filesystem;

namespace {
double Millis(const QElapsedTimer& t) { return t.nsecsElapsed() / 1e6; }

double PlainPaintMs()
{
    std::vector<double> runs;
    for (int i = 0; i < 5; ++i) {
        QElapsedTimer t;
        t.start();
        QWidget w;
        w.setAutoFillBackground(true);
        w.resize(1920, 1080);
        w.grab();
        runs.push_back(Millis(t));
    }
    std::sort(runs.begin(), runs.end());
    return runs[runs.size() / 2];
}
}  // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    TempDir home;
    const fs::path bin = fs::path(argv[0]).parent_path().parent_path() / "bin";
    fs::copy(bin / "Config", fs::path(home.Path()) / "Config", fs::copy_options::recursive);
    plat::SetProgramFolder(home.Path());
    plat::SetModalResponder([](QWidget*) { return plat::IDOK; });

    const double baselinePaint = PlainPaintMs();
    QElapsedTimer t;
    t.start();
    {
        COrvantisMngPlatformDlg dlg;
        dlg.EnsureInitialised();
        dlg.MoveWindow(0, 0, 1920, 1080);
        dlg.grab();
        const double startup = Millis(t);
        std::printf("start-up to the first painted home page: %.1f ms = %.1f x painting a plain window (%.2f ms)\n",
                    startup, startup / baselinePaint, baselinePaint);
    }

    // Language texts: every key of the English file, looked up round-robin.
    CLanguage* lang = CLanguage::GetInstance();
    lang->SetLanguage(LANGUAGE_ENGLISH);
    std::vector<std::pair<std::string, std::string>> keys = {
        {"Main Interface", "Title"}, {"Main Interface", "PART1"}, {"Main Interface", "ATTENDANCE REPORT"},
        {"Main Interface", "SYSTEM LOG"}, {"TIPS", "OK"}, {"COMMON", "Han"}, {"COMMON", "Other"},
        {"Main Interface", "no such key"}};
    std::unordered_map<std::string, std::string> plain;
    for (const auto& [section, key] : keys) plain[section + '\n' + key] = lang->GetText(key.c_str(), section.c_str());

    constexpr int kLookups = 100000;
    size_t sink = 0;
    t.restart();
    for (int i = 0; i < kLookups; ++i) {
        const auto& k = keys[i % keys.size()];
        auto it = plain.find(k.first + '\n' + k.second);
        sink += it == plain.end() ? 0 : it->second.size();
    }
    const double mapMs = Millis(t);
    t.restart();
    for (int i = 0; i < kLookups; ++i) {
        const auto& k = keys[i % keys.size()];
        sink += lang->GetText(k.second.c_str(), k.first.c_str()).size();
    }
    const double textMs = Millis(t);
    std::printf("100000 GetText look-ups: %.1f ms = %.2f x a plain hash-map look-up (%.1f ms) [%zu]\n", textMs,
                textMs / mapMs, mapMs, sink);
    plat::SetModalResponder({});
    plat::SetProgramFolder("");
    return 0;
}
