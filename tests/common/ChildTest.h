#pragma once
// A test of the running test executable in a process of its own, to be killed where a crash is
// wanted: one DISABLED_ test run by its full name, with the write end of a pipe in its environment
// (fdVariable=N, besides `env`); what it writes there comes back line by line. The parent's GTEST_
// variables are not handed on. The process is killed (SIGKILL) and reaped when the object goes.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

extern char** environ;

class ChildTest {
public:
    ChildTest(const std::string& test, const std::string& fdVariable, std::vector<std::string> env = {})
    {
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC) != 0) return;
        read_ = fds[0];
        const std::string exe = std::filesystem::read_symlink("/proc/self/exe").string();
        std::vector<std::string> args = {exe, "--gtest_also_run_disabled_tests", "--gtest_filter=" + test};
        env.push_back(fdVariable + "=" + std::to_string(fds[1]));
        for (char** e = environ; *e; ++e)
            if (std::string(*e).rfind("GTEST_", 0) != 0) env.push_back(*e);
        std::vector<char*> argv, envp;
        for (std::string& a : args) argv.push_back(a.data());
        for (std::string& e : env) envp.push_back(e.data());
        argv.push_back(nullptr);
        envp.push_back(nullptr);
        pid_ = ::fork();
        if (pid_ == 0) {
            ::fcntl(fds[1], F_SETFD, 0);  // the child's end stays open across exec
            ::execve(exe.c_str(), argv.data(), envp.data());
            ::_exit(127);
        }
        ::close(fds[1]);
    }
    ~ChildTest()
    {
        Kill();
        if (read_ >= 0) ::close(read_);
    }
    ChildTest(const ChildTest&) = delete;
    ChildTest& operator=(const ChildTest&) = delete;

    bool Started() const { return pid_ > 0 && read_ >= 0; }
    // Hands each line to `line` until it answers true (then true), the child closes its end or
    // `seconds` pass (false).
    bool ReadUntil(const std::function<bool(const std::string& line)>& line, int seconds)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
        while (Started() && std::chrono::steady_clock::now() < end) {
            for (size_t eol; (eol = text_.find('\n')) != std::string::npos;) {
                const std::string one = text_.substr(0, eol);
                text_.erase(0, eol + 1);
                if (line(one)) return true;
            }
            pollfd p{read_, POLLIN, 0};
            if (::poll(&p, 1, 1000) <= 0) continue;
            char buffer[4096];
            const ssize_t n = ::read(read_, buffer, sizeof buffer);
            if (n <= 0) return false;
            text_.append(buffer, size_t(n));
        }
        return false;
    }
    // Kills the child and reaps it: true when the kill ended it.
    bool Kill()
    {
        if (pid_ <= 0) return false;
        ::kill(pid_, SIGKILL);
        int status = 0;
        ::waitpid(pid_, &status, 0);
        pid_ = -1;
        return WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
    }

private:
    pid_t pid_ = -1;
    int read_ = -1;
    std::string text_;
};
