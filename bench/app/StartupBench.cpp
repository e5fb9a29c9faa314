// The platform as a process against an empty Qt Widgets program (empty_qt_window) started,
// painted and saved the same way, in alternating runs (default 7; first argument: runs): both are
// started with "--quit-after 0 --screenshot FILE" on the offscreen platform, so each shows a window the
// size of the screen, saves it as soon as its event loop runs and closes. Reported, as min / median
// with the ratio of each pair: the time from the start to the saved picture, and to the process's
// exit. "--quit-after 0" closes the platform before it builds the pages its first picture does not
// need, so a third figure starts it to stay open and takes the time its diagnostic line saying that
// every page is built arrives, against the empty window's saved picture.
// The platform listens on a loopback centre address stored before it starts.
// Then 100 000 language-text look-ups against the same look-ups in a plain hash map of the same texts.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QProcessEnvironment>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <unordered_map>
#include <vector>

#include "bench/BenchStats.h"
#include "common/TempDir.h"
#include "common/TestHome.h"
#include "platform/text/Language.h"
#include "platform/win/ProgramFolder.h"
#include "store/DataBaseOperation.h"

namespace fs = std::filesystem;

namespace {

using bench::Of;
using bench::Stats;

using SysClock = std::chrono::system_clock;

// A loopback port nobody listens on right now.
int FreeLoopbackPort(const char* ip)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    ::inet_pton(AF_INET, ip, &a.sin_addr);
    socklen_t len = sizeof a;
    int port = 0;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) == 0)
        port = ntohs(a.sin_port);
    ::close(fd);
    return port;
}

double MsSince(SysClock::time_point start, const timespec& t)
{
    const auto at = SysClock::time_point(std::chrono::duration_cast<SysClock::duration>(
        std::chrono::seconds(t.tv_sec) + std::chrono::nanoseconds(t.tv_nsec)));
    return std::chrono::duration<double, std::milli>(at - start).count();
}

struct Run {
    double savedMs = 0, exitMs = 0;
    bool ok = false;
};

// Starts a program, waits for its end; the picture's time is the file's modification time.
Run Start(const QString& program, const QProcessEnvironment& env, const std::string& shot)
{
    fs::remove(shot);
    QProcess p;
    p.setProcessEnvironment(env);
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    const auto start = SysClock::now();
    p.start(program, {"--quit-after", "0", "--screenshot", QString::fromStdString(shot)});
    const bool finished = p.waitForStarted(10000) && p.waitForFinished(60000);
    const auto end = SysClock::now();
    Run r;
    struct stat st {};
    r.ok = finished && p.exitCode() == 0 && ::stat(shot.c_str(), &st) == 0;
    r.savedMs = r.ok ? MsSince(start, st.st_mtim) : 0;
    r.exitMs = std::chrono::duration<double, std::milli>(end - start).count();
    return r;
}

// Starts the platform to stay open, takes the time its diagnostic line saying that every page is
// built arrives, then closes it with SIGTERM (its close button's path) and waits for its end.
double StartUntilEveryPage(const QString& program, const QProcessEnvironment& env)
{
    QProcess p;
    p.setProcessEnvironment(env);
    p.setProcessChannelMode(QProcess::SeparateChannels);
    p.setReadChannel(QProcess::StandardError);
    QElapsedTimer t;
    t.start();
    p.start(program, {"--quit-after", "10000"});
    double at = -1;
    QByteArray seen;
    while (at < 0 && p.waitForReadyRead(10000)) {
        seen += p.readAll();
        if (seen.contains("start-up finished: every page is built")) at = t.nsecsElapsed() / 1e6;
    }
    p.terminate();
    if (!p.waitForFinished(20000)) {
        p.kill();
        p.waitForFinished(5000);
    }
    return at;
}

double Print(const char* what, const std::vector<double>& ours, const std::vector<double>& base)
{
    std::vector<double> ratio;
    for (size_t i = 0; i < ours.size(); ++i) ratio.push_back(ours[i] / base[i]);
    const Stats o = Of(ours), b = Of(base), r = Of(ratio);
    std::printf("%-30s platform %7.1f / %7.1f ms  empty window %7.1f / %7.1f ms  ratio %.2f / %.2f\n", what, o.min,
                o.median, b.min, b.median, r.min, r.median);
    return r.median;
}

void LanguageLookups()
{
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
    QElapsedTimer t;
    t.start();
    for (int i = 0; i < kLookups; ++i) {
        const auto& k = keys[i % keys.size()];
        auto it = plain.find(k.first + '\n' + k.second);
        sink += it == plain.end() ? 0 : it->second.size();
    }
    const double mapMs = t.nsecsElapsed() / 1e6;
    t.restart();
    for (int i = 0; i < kLookups; ++i) {
        const auto& k = keys[i % keys.size()];
        sink += lang->GetText(k.second.c_str(), k.first.c_str()).size();
    }
    const double textMs = t.nsecsElapsed() / 1e6;
    std::printf("100000 GetText look-ups: %.1f ms = %.2f x a plain hash-map look-up (%.1f ms) [%zu]\n", textMs,
                textMs / mapMs, mapMs, sink);
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 7;
    const fs::path benchBin = fs::absolute(fs::path(argv[0])).parent_path();
    const QString platform = QString::fromStdString((benchBin.parent_path() / "bin" / "OrvantisMngPlatform").string());
    const QString empty = QString::fromStdString((benchBin / "empty_qt_window").string());
    TempDir home, runtime;
    testhome::Fill(home.Path(), (benchBin.parent_path() / "bin").string());
    plat::SetProgramFolder(home.Path());

    // The centre address the platform listens on: loopback, before it ever starts.
    {
        CDataBaseOperation db;
        _stCenterLink link{};
        std::snprintf(link.szIPAddr, sizeof link.szIPAddr, "127.0.0.1");
        link.dwPort = FreeLoopbackPort(link.szIPAddr);
        if (db.OpenDataBase() != 1 || link.dwPort == 0 || db.SaveCenterLink(link) != 1) {
            std::fprintf(stderr, "cannot store the centre address\n");
            return 1;
        }
        db.CloseDataBase();
    }
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("ORVANTIS_HOME", QString::fromStdString(home.Path()));
    env.insert("XDG_RUNTIME_DIR", QString::fromStdString(runtime.Path()));
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("ORV_MODAL_ANSWER", "1");

    std::printf("baseline: an empty Qt Widgets program, a window the size of the screen started, painted, saved and "
                "closed the same way; %d alternating runs after one of each\n",
                runs);
    const std::string shot = home.File("shot.png");
    Start(platform, env, shot);
    Start(empty, env, shot);
    std::vector<double> savedOurs, savedBase, exitOurs, exitBase;
    for (int i = 0; i < runs; ++i) {
        const Run o = Start(platform, env, shot);
        const Run b = Start(empty, env, shot);
        if (!o.ok || !b.ok) {
            std::fprintf(stderr, "run %d: %s did not start, save and end cleanly\n", i + 1, o.ok ? "the baseline" : "the platform");
            return 1;
        }
        savedOurs.push_back(o.savedMs), savedBase.push_back(b.savedMs);
        exitOurs.push_back(o.exitMs), exitBase.push_back(b.exitMs);
    }
    Print("start to the saved picture", savedOurs, savedBase);
    const double exitRatio = Print("start to the process's exit", exitOurs, exitBase);
    bench::Verdict("start-up: start to the process's exit against an empty Qt window",
                   bench::Text("%.2fx (median of the pairs)", exitRatio), "<= 2x", exitRatio <= 2);

    // "--quit-after 0" closes the platform before it builds the pages its first picture does not
    // need (they follow that picture): the whole start, against the same baseline.
    std::vector<double> everyOurs, everyBase;
    for (int i = 0; i < runs; ++i) {
        const double every = StartUntilEveryPage(platform, env);
        const Run b = Start(empty, env, shot);
        if (every < 0 || !b.ok) {
            std::fprintf(stderr, "run %d: %s\n", i + 1,
                         every < 0 ? "the platform did not say that every page is built" : "the baseline failed");
            return 1;
        }
        everyOurs.push_back(every), everyBase.push_back(b.savedMs);
    }
    Print("start to every page built", everyOurs, everyBase);

    LanguageLookups();
    plat::SetProgramFolder("");
    return 0;
}
