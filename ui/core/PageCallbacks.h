#pragma once
// The page callbacks of a list controller, made from a page's member functions.
//
// Controllers keep the plain function pointers of ui/core/MyControl.h (PageRowCallback and its kind).
// A function pointer carries no page, so each one is a trampoline generated here: it finds the page
// and calls the member function. A page that is a TSingleton is found through its accessor; any other
// page through PageInstance<Page>, which the frames set while the page exists (the list page frame in
// its constructor and destructor). Pages write no static and no global of their own.
//
// Threads: the trampolines run on whatever thread calls the function pointer; the member function
// does what the contract asks of a callback (copy, then post to the UI thread).
#include <atomic>
#include <type_traits>

#include "platform/win/Singleton.h"
#include "ui/core/MyControl.h"

namespace ui {

// The live instance of a page class that is not a TSingleton (null while there is none).
template <class Page>
struct PageInstance {
    static Page* Get()
    {
        if constexpr (std::is_base_of_v<TSingleton<Page>, Page>) return TSingleton<Page>::GetInstance();
        else return slot.load();
    }
    static void Set(Page* page) { slot.store(page); }
    static void Clear(Page* page)
    {
        Page* expected = page;
        slot.compare_exchange_strong(expected, nullptr);
    }
    static inline std::atomic<Page*> slot{nullptr};
};

// PageTrampoline<Page, &Base::Member>::Call: a free function with Member's parameters that calls
// Member on the page.
template <class Page, auto Member>
struct PageTrampoline;

template <class Page, class C, class... A, void (C::*Member)(A...)>
struct PageTrampoline<Page, Member> {
    static void Call(A... args)
    {
        if (Page* page = PageInstance<Page>::Get()) (static_cast<C*>(page)->*Member)(args...);
    }
};

// The callbacks a page registers with its controller. changed: the controller's list changed by
// itself (a terminal came or went), the page shows it again from page 1.
struct PageCallbacks {
    PageRowCallback row = nullptr;
    PageCountCallback count = nullptr;
    PageStatusCallback status = nullptr;
    PageResultCallback result = nullptr;
    PageListChangedCallback changed = nullptr;
};

// The callbacks of a page with the members OnPageRow, OnPageCount, OnPageStatus and OnPageResult,
// and OnListChanged when it has one.
template <class Page>
PageCallbacks PageCallbacksOf()
{
    PageCallbacks c{&PageTrampoline<Page, &Page::OnPageRow>::Call, &PageTrampoline<Page, &Page::OnPageCount>::Call,
                    &PageTrampoline<Page, &Page::OnPageStatus>::Call, &PageTrampoline<Page, &Page::OnPageResult>::Call};
    if constexpr (requires { &Page::OnListChanged; }) c.changed = &PageTrampoline<Page, &Page::OnListChanged>::Call;
    return c;
}

}  // namespace ui
