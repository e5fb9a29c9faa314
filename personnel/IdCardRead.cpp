#include "personnel/IdCardRead.h"

#include <mutex>

namespace personnel {
namespace {
std::mutex g_lock;
IdCardReadFn g_reader;
}  // namespace

void SetIdCardReader(IdCardReadFn reader)
{
    std::lock_guard lock(g_lock);
    g_reader = std::move(reader);
}

IdCardReadFn IdCardReader()
{
    std::lock_guard lock(g_lock);
    return g_reader;
}

}  // namespace personnel
