/*
 * Holds one atomic callback, loaded once per call so that it cannot turn null between test and
 * call.
 */
#include "platform/win/Singleton.h"

#include <atomic>

namespace plat {
namespace {
std::atomic<void (*)()> g_staticMade{nullptr};
}  // namespace

void StaticObjectMade()
{
    if (void (*fn)() = g_staticMade.load()) fn();
}

void OnStaticObjectMade(void (*fn)()) { g_staticMade = fn; }

}  // namespace plat
