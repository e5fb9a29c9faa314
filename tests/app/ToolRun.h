#pragma once
// The build's programs run as a newcomer runs them from a terminal without a display: in an empty folder
// of the test's own, by this user, by this user bound by the permissions, or by another user; with the
// signals as a shell gives them (each at its default, none blocked), and, when asked, standard output to a
// file and a file-size limit, as `ulimit -f N; program > FILE` gives them.
#include <gtest/gtest.h>

#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>

#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "common/TempDir.h"

namespace toolrun {

struct Outcome {
    int exitCode = -1;
    QByteArray out, err;
};

// Who runs a tool: this user; this user bound by the permissions (as root, without the capabilities that pass
// over them); another user of the machine (nobody, 65534).
enum class User { This, Unprivileged, Another };

// What the shell gives the program besides: its standard output (`> FILE`; empty: the test reads it) and a
// file-size limit in bytes (`ulimit -f`, which counts blocks of 1 024 bytes).
struct Shell {
    QString output = {};
    rlim_t fileSizeLimit = RLIM_INFINITY;
};

class ToolRun : public ::testing::Test {
protected:
    // Runs build/<program> in an empty folder of its own, with no display.
    Outcome Start(const std::string& program, const QStringList& arguments, User user = User::This,
                  const Shell& shell = {})
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) env.remove(name);
        env.insert("XDG_RUNTIME_DIR", QString::fromStdString(cwd.Path()));
        // Their program folder is that folder too, so that whatever they write there is seen (the
        // galleries draw with the build's language files and pictures, and write only shots).
        if (program.find("gallery") == std::string::npos) env.insert("ORVANTIS_HOME", QString::fromStdString(cwd.Path()));
        QProcess p;
        p.setProcessEnvironment(env);
        p.setWorkingDirectory(QString::fromStdString(cwd.Path()));
        if (!shell.output.isEmpty()) p.setStandardOutputFile(shell.output);
        // In the child, before exec: whatever this process ignores or blocks is not the program's.
        p.setChildProcessModifier([limit = shell.fileSizeLimit] {
            for (int s = 1; s < NSIG; ++s)
                if (s != SIGKILL && s != SIGSTOP) ::signal(s, SIG_DFL);
            sigset_t none;
            sigemptyset(&none);
            ::sigprocmask(SIG_SETMASK, &none, nullptr);
            if (limit == RLIM_INFINITY) return;
            rlimit fsize{};
            ::getrlimit(RLIMIT_FSIZE, &fsize);
            fsize.rlim_cur = limit;
            ::setrlimit(RLIMIT_FSIZE, &fsize);
        });
        const QString path = QString::fromStdString((build / program).string());
        if (user == User::Another)
            p.start("setpriv", QStringList{"--reuid=65534", "--regid=65534", "--clear-groups", "--", path} + arguments);
        else if (user == User::Unprivileged && ::geteuid() == 0)
            p.start("setpriv", QStringList{"--inh-caps=-all", "--bounding-set=-dac_override,-dac_read_search", "--", path} +
                                   arguments);
        else
            p.start(path, arguments);
        Outcome r;
        if (!p.waitForFinished(60000)) return r;
        if (p.exitStatus() == QProcess::NormalExit) r.exitCode = p.exitCode();
        r.out = p.readAllStandardOutput();
        r.err = p.readAllStandardError();
        return r;
    }
    // Why no tool can run as another user here (empty when one can): only the superuser can become
    // one, setpriv does it, and the build and the test's folder must be open to her. The test's folder is
    // opened to look into, as a home folder is.
    std::string AnotherUserWhyNot()
    {
        namespace fs = std::filesystem;
        if (::geteuid() != 0) return "only the superuser can run a tool as another user";
        if (QStandardPaths::findExecutable("setpriv").isEmpty()) return "setpriv is not installed";
        fs::permissions(cwd.Path(), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                        fs::perms::others_read | fs::perms::others_exec);
        if (Start("bin/platform-data", {"--help"}, User::Another).exitCode != 0)
            return "the build's folder is not open to another user";
        return {};
    }
    // What the program left in its folder (the runtime folder's own entries aside).
    std::vector<std::string> Written() const
    {
        std::vector<std::string> out;
        for (const auto& e : std::filesystem::directory_iterator(cwd.Path())) out.push_back(e.path().filename().string());
        return out;
    }

    const std::filesystem::path build = std::filesystem::path(std::getenv("ORV_BIN_DIR")).parent_path();
    TempDir cwd;
};

}  // namespace toolrun
