#pragma once
// TSingleton: every long-lived object of the platform (language source, stores, pages, controllers)
// exists once per process and is reached through GetInstance(). The instance is a function-local
// static, created on first use (thread-safe initialisation) and destroyed at exit in reverse order
// of creation. Accessors take no lock; the objects guard their own state.

template <class T>
class TSingleton {
public:
    static T* GetInstance()
    {
        static T instance;
        return &instance;
    }
    // Exit destruction happens automatically; kept so start-up/shutdown code reads as the design says.
    static void DestroyInstance() {}

protected:
    TSingleton() = default;
    ~TSingleton() = default;
};
