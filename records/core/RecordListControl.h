#pragma once
// records::RecordListControl: what the pass-record and the visitor-record controllers share
// (CRecordInfoMngControl, CVisitorRecordMngControl): the page's current query (the condition pair and
// a search kind of the page's list: staff 32-37, visitors 48-53), the five record cards of the page
// shown (ui::ListControl, newest first), the total found and the controller's own copy of the known
// terminals (device::KnownTerminals), which names the terminal of each card and turns a position of
// the page's terminal chooser into a terminal id. The two differ by their kinds and the log line a
// search writes.
//
// A card holds copies: the record with the person's current row (texts ANSI), the companion, the
// pass picture, the person's registered photo and the terminal's name. The pictures are read from
// the blob store after the rows came from the table, never under the store's lock; a picture that
// does not fit 512 KB, or whose reference points nowhere, leaves its card without that picture.
//
// Threads: SetQuery on the UI thread before StartSearch; Count and Page run on the list workers and
// take a copy of the query first. The query sits under its own lock, taken before the store's; the
// terminals under theirs (device::KnownTerminals). AddDevice and OnDeviceListChanged come on the
// terminal link's threads. The controller waits for its list workers when it is destroyed.
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "device/DeviceLinkServices.h"
#include "device/KnownTerminals.h"
#include "store/DataBaseOperation.h"
#include "ui/core/ListControl.h"

namespace records {

// One card of a record page.
struct RecordCard {
    _stRecordItem record{};      // dwID = the row's id; the person's current row, texts ANSI;
                                 // dwImageSize1/2 = the lengths of picture1/2
    _stPersonExtraItem extra{};  // texts ANSI
    std::string picture1;        // the pass picture
    std::string picture2;        // the person's registered photo
    char szDeviceName[64] = {};  // empty when the terminal is not in the controller's list
};

// A record search: both halves (the name in UTF-8 where the kind matches it) and the kind.
struct RecordSearch {
    _stSearchCondition cond{};
    _stSearchConditionEx condEx{};
    int kind = 0;
};

class RecordListControl : public ui::ListControl<RecordCard, uint32_t>, public IDeviceListFollower {
public:
    ~RecordListControl() override;

    // UI thread, before StartSearch: copies of the pair (texts ANSI) and the kind; kind 0 clears the
    // query (it then finds nothing). A kind of the other list is refused (false), the query stays.
    bool SetQuery(const _stSearchCondition& cond, const _stSearchConditionEx& condEx, int kind);
    RecordSearch Query() const;
    bool IsVisitorList() const { return visitors_; }
    // The kinds of this controller's list (staff 32.., visitors 48..) for All, Name, Door opening mode,
    // Terminal, Advanced and Epidemic alert (0..5).
    int Kind(int which) const { return (visitors_ ? ST_VISITOR_RECORD_ALL : ST_RECORD_ALL) + which; }

    // Terminals.
    device::KnownTerminals& Terminals() { return terminals_; }
    void ReloadDevices() { terminals_.Load(); }
    int GetDeviceIdAt(int position) const { return terminals_.IdAt(position); }
    void AddDevice(_stDeviceInfo entry) override { terminals_.Add(entry); }
    void OnDeviceListChanged(bool) override { terminals_.Load(); }

    // After a window restore: the cards of the page shown go to the page's row function again.
    void RefreshPageCards();
    int m_nRefreshCalls = 0;  // calls so far

protected:
    explicit RecordListControl(bool visitors);

    int Count(int& total) override;
    int Page(int first, int perPage, std::vector<RecordCard>& rows) override;
    uint32_t KeyOf(const RecordCard& card) const override { return card.record.dwID; }

private:
    bool IsOwnKind(int kind) const { return kind >= Kind(0) && kind <= Kind(5); }

    const bool visitors_;
    mutable std::mutex queryLock_;
    RecordSearch query_;
    device::KnownTerminals terminals_;
};

}  // namespace records
