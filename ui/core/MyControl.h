#pragma once
// The contract between a list page and its controller.
//
// CMyControl is the interface base of the list controllers: a page asks it which items exist and which
// are selected. An index is the item's 0-based position in the controller's whole list; a page computes
// it from its current page p and row k (both from 1) as (p - 1) * 16 + (k - 1). Selections are kept by
// the item's key inside the controller, so they survive paging.
//
// The page callbacks are plain function pointers a page stores in its controller. They run on the
// thread that reports (a controller worker or a terminal-library thread): the page copies what it is
// handed and applies it on the user-interface thread (CMyDialog::PostToPage). Pages do not write them
// by hand: ui::PageCallbacksOf (ui/core/PageCallbacks.h) makes them from the page's member functions.

class CMyControl {
public:
    virtual ~CMyControl() = default;
    virtual int IsItemValid(int index) { return 1; }
    virtual int GetSelectedCount() { return 0; }
    virtual int GetItemCount() { return 0; }
    virtual int SelectItem(int index) { return 1; }
    virtual int UnselectItem(int index) { return 1; }
    virtual int IsItemSelected(int index) { return 1; }
};

// One item for row `row` of the current page (0-15 on 16-row pages); itemNumber is its 1-based position in
// the whole list; item points at the controller's record, valid only during the call.
using PageRowCallback = void (*)(unsigned int row, int itemNumber, const void* item);
// The number of items found.
using PageCountCallback = void (*)(int total);
// 3: the query failed or found nothing; 6: the query finished.
using PageStatusCallback = void (*)(int status);
// Outcome of an add, edit, delete or save worker: 1 success, anything else failure.
using PageResultCallback = void (*)(int result);
// The controller's list changed outside any query of the page (reports of terminals).
using PageListChangedCallback = void (*)();

// Status values of PageStatusCallback.
enum PageStatus { PAGE_STATUS_NO_DATA = 3, PAGE_STATUS_FINISHED = 6 };

// The status tips of a page.
enum TipKind { TIP_SUCCESS = 1, TIP_FAILED = 2, TIP_NO_DATA = 3, TIP_PLEASE_WAIT = 4, TIP_FINISH = 6 };
