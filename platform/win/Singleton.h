#pragma once
// TSingleton: every long-lived object of the platform (language source, stores, pages, controllers)
// exists once per process and is reached through GetInstance(). The instance is created on first use
// (thread-safe initialisation; a constructor that throws leaves nothing behind, and the next call
// tries again) and keeps its address for the whole run.
//
// Ownership: a Qt object (a page or pop-up; any class with a staticMetaObject) is created on the heap
// and owned by its Qt parent, which the page gets when the main window creates it, so it is never
// destroyed twice and never outlives the application object's event loop. Any other singleton is a
// static object destroyed at exit in reverse order of creation, after the orderly shutdown has closed
// what it holds (the program itself ends with plat::EndProcess after its close path, and destroys
// none). Accessors take no lock; the objects guard their own state.
//
// A static singleton made while the program's close path is armed (a controller first used after the
// start-up) has its destructor registered after the close path's exit handler, and an exit() on another
// thread would run that destructor first (one that waits for its own job would never return): each one
// made says so (plat::StaticObjectMade), and the close path registers its handler again after it.

namespace plat {
// A static object was made (any thread): runs the function OnStaticObjectMade installed, if any.
void StaticObjectMade();
// The function StaticObjectMade runs (platform/win/Process.cpp: the close path's exit handler registered
// again); null: none.
void OnStaticObjectMade(void (*fn)());
}  // namespace plat

template <class T>
class TSingleton {
public:
    static T* GetInstance()
    {
        if constexpr (requires { T::staticMetaObject; }) {
            static T* instance = new T;
            return instance;
        } else {
            static T instance;
            [[maybe_unused]] static const bool told = (plat::StaticObjectMade(), true);
            return &instance;
        }
    }
    // Exit destruction happens automatically; kept so start-up/shutdown code reads as the design says.
    static void DestroyInstance() {}

protected:
    TSingleton() = default;
    ~TSingleton() = default;
};
