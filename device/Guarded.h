#pragma once
// Runs fn and logs what escapes it: a failure of one report or share must not take the terminal
// library's thread (or the event committer) down; what it did not finish stays unfinished.
#include <exception>

#include "platform/win/Log.h"

template <class Fn>
void Guarded(const char* what, Fn&& fn)
{
    try {
        fn();
    } catch (const std::exception& e) {
        plat::Log("%s: %s", what, e.what());
    } catch (...) {
        plat::Log("%s: unknown exception", what);
    }
}
