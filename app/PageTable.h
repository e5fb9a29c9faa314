#pragma once
// The pages of the main window: every page exists once (its class's singleton), is created in the
// order of this table as a hidden child of the main window, and is shown by its page code, which the
// navigation panel posts to itself with WM_USER_NAVIGATE.
#include <functional>
#include <vector>

#include "platform/win/Window.h"

constexpr int WM_USER_NAVIGATE = plat::WM_USER + 111;

enum PageCode {
    PAGE_HOME = 200000,
    PAGE_DEVICE_CENTERLINK = 301000,
    PAGE_DEVICE_INFO = 302000,
    PAGE_ACCESS_INFO = 303000,
    PAGE_DEPARTMENT = 401000,
    PAGE_PERSONNEL = 402000,
    PAGE_VISITOR = 403000,
    PAGE_OPEN_RECORD = 501000,
    PAGE_VISITOR_RECORD = 502000,
    PAGE_SNAP_RECORD = 503000,
    PAGE_VIDEO_REALTIME = 601000,
    PAGE_VIDEO_PLAYBACK = 602000,
    PAGE_ATT_RULES = 701000,
    PAGE_ATT_HOLIDAY = 702000,
    PAGE_ATT_TIME_PERIOD = 703000,
    PAGE_ATT_SCHEDULE = 704000,
    PAGE_ATT_PERSON_SCHEDULE = 705000,
    PAGE_ATT_REPORT = 706000,
    PAGE_ATT_LEAVE = 707000,
    PAGE_ATT_SUPPLEMENT = 708000,
    PAGE_ATT_OVERTIME = 709000,
    PAGE_ACCOUNT = 801000,
    PAGE_SYSTEM_PARAM = 802000,
    PAGE_DATA_CLEARANCE = 803000,
    PAGE_SYSTEM_LOG = 804000,
};

struct PageEntry {
    int idd;                        // the page's template number (its class's IDD)
    int code;                       // page code; 0 for the navigation panel and the login page
    const char* className;
    plat::Window* (*instance)();    // the page's singleton
};

// Every page in creation order.
const std::vector<PageEntry>& PageTable();

// Creates the pages of the table, in its order, up to the first `count` (those not created yet), as
// hidden children of parent. The main window creates the home page and the navigation panel (the
// first two) for its first picture and the others right after it is painted.
constexpr size_t kFirstPicturePages = 2;
void CreatePages(QWidget* parent, size_t count);
// How many of the table's pages are created (the first ones).
size_t CreatedPages();
// What makes every page exist before one is shown by its code (the main window's finished start).
void SetBeforeNavigate(std::function<void()> hook);

// The page shown for a code, or nullptr for a code without a page.
plat::Window* PageOfCode(int code);

// Hides every created page but the navigation panel.
void HideAllPages();

// A page of the page area: not the navigation panel, not the login page.
bool IsModulePage(const plat::Window* page);

// Page switching: hides every page, prepares the page of the code (the schedule page shows its
// selected schedule, the dated attendance pages receive the attendance date range) and shows it.
// A code without a page leaves every page hidden. Returns 1.
int NavigatePage(int code);
