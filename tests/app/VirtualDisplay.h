#pragma once
// An X server of the test's own: Xvfb on a free display number of the test process's own block, reached
// through its local socket only (no TCP). The test ends it when it wants the display gone; the
// destructor ends it otherwise.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <string>

class VirtualDisplay {
public:
    VirtualDisplay()
    {
        // Each test process takes its numbers from a block of its own: a server of another test that ends
        // while this one starts on the number it left (its socket unlinked after this one made its own)
        // would leave this display without a way in.
        const int first = 100 + int(::getpid() % 400) * 16;
        for (int number = first; number < first + 16 && name_.empty(); ++number) StartOn(number);
    }
    ~VirtualDisplay() { End(SIGTERM); }
    VirtualDisplay(const VirtualDisplay&) = delete;
    VirtualDisplay& operator=(const VirtualDisplay&) = delete;

    // ":N", empty when the server did not start.
    const std::string& Name() const { return name_; }
    pid_t Pid() const { return pid_; }
    // Ends the server with signal and waits for it.
    void End(int signal)
    {
        if (pid_ <= 0) return;
        ::kill(pid_, signal);
        while (::waitpid(pid_, nullptr, 0) < 0 && errno == EINTR) {
        }
        pid_ = -1;
    }

private:
    // Starts Xvfb on :number; the name is set once it takes connections, left empty when it ended first
    // (the number was taken).
    void StartOn(int number)
    {
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC) != 0) return;
        const std::string display = ":" + std::to_string(number);
        pid_ = ::fork();
        if (pid_ == 0) {
            ::dup2(fds[1], 3);  // not close-on-exec: Xvfb writes its display number there when it is ready
            const int null = ::open("/dev/null", O_WRONLY);
            ::dup2(null, 2);
            ::execlp("Xvfb", "Xvfb", display.c_str(), "-displayfd", "3", "-nolisten", "tcp", "-screen", "0",
                     "1920x1080x24", static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ::close(fds[1]);
        // The number comes once the server takes connections; EOF means it ended first.
        std::string ready;
        char c;
        while (pid_ > 0) {
            const ssize_t n = ::read(fds[0], &c, 1);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0 || c == '\n') break;
            ready += c;
        }
        ::close(fds[0]);
        if (!ready.empty()) {
            name_ = ":" + ready;
            return;
        }
        End(SIGTERM);  // reaps it
    }

    pid_t pid_ = -1;
    std::string name_;
};
