// A library that the display test preloads into the platform: on SIGUSR2 a thread of its own calls
// exit(1), as a library that ends the process from one of its threads would.
#include <semaphore.h>
#include <signal.h>

#include <cerrno>
#include <cstdlib>
#include <thread>

namespace {

sem_t g_signalled;

void OnSignal(int) { ::sem_post(&g_signalled); }

__attribute__((constructor)) void Arm()
{
    ::sem_init(&g_signalled, 0, 0);
    struct sigaction action {};
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGUSR2, &action, nullptr);
    std::thread([] {
        while (::sem_wait(&g_signalled) != 0 && errno == EINTR) {
        }
        std::exit(1);
    }).detach();
}

}  // namespace
