#include "personnel/core/AttendanceMirror.h"

#include <atomic>

namespace personnel {
namespace {
AttendanceMirror g_none;
std::atomic<AttendanceMirror*> g_mirror{&g_none};
}  // namespace

AttendanceMirror& Attendance()
{
    return *g_mirror.load();
}

void InstallAttendanceMirror(AttendanceMirror* mirror)
{
    g_mirror.store(mirror ? mirror : &g_none);
}

}  // namespace personnel
