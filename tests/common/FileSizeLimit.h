#pragma once
// While it lives, no file of the process may grow past `bytes`: a write past it fails (EFBIG), as on a
// full disk, and the signal such a write raises is caught and let go. The limit and the signal's handling
// are the process's: hold it only while the code under test writes, in this process. A program started
// meanwhile would inherit the limit but not the catch (a handler is undone by exec; an ignored signal would
// stay ignored, which no shell gives a program): a test that runs a program under a limit gives it the
// limit as a shell does (tests/app/ToolRun.h), never this.
#include <sys/resource.h>

#include <signal.h>

class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        ok_ = ::getrlimit(RLIMIT_FSIZE, &saved_) == 0;
        struct sigaction letGo {};
        letGo.sa_handler = [](int) {};
        sigemptyset(&letGo.sa_mask);
        ::sigaction(SIGXFSZ, &letGo, &previous_);
        rlimit small = saved_;
        small.rlim_cur = bytes;
        ok_ = ok_ && ::setrlimit(RLIMIT_FSIZE, &small) == 0;
    }
    ~FileSizeLimit() { Lift(); }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

    bool Set() const { return ok_; }
    // The limit before it again (also at the end of its life).
    void Lift()
    {
        if (lifted_) return;
        lifted_ = true;
        ::setrlimit(RLIMIT_FSIZE, &saved_);
        ::sigaction(SIGXFSZ, &previous_, nullptr);
    }

private:
    rlimit saved_{};
    struct sigaction previous_ {};
    bool ok_ = false;
    bool lifted_ = false;
};
