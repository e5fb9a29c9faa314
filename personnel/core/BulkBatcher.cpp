#include "personnel/core/BulkBatcher.h"

#include <algorithm>

#include "platform/orvantis/OrvantisApi.h"
#include "platform/text/Text.h"

namespace personnel {

BulkCalls BulkCalls::Library()
{
    return {
        [](void* handle, unsigned int* freeCount) { return ORVANTIS_ImportReqCount(handle, freeCount); },
        [](void* handle, const _stPersonItem* person, const char* picture) {
            return ORVANTIS_ImportPerson(handle, person, picture);
        },
        [](void* handle) { return ORVANTIS_ImportEnd(handle); },
        [](void* handle, int* results, int capacity) {
            return ORVANTIS_ext_ImportLateResults(handle, results, capacity);
        },
    };
}

BulkBatcher::BulkBatcher(std::vector<BulkTerminal> terminals, BulkHooks hooks, BulkCalls calls)
    : terminals_(std::move(terminals)), hooks_(std::move(hooks)), calls_(std::move(calls))
{
}

BulkCapacity BulkBatcher::FreeCount(uint32_t limit)
{
    BulkCapacity out;
    out.capacity = limit;
    for (size_t i = 0; i < terminals_.size(); ++i) {
        unsigned int free = 0;
        const int r = calls_.reqCount(terminals_[i].handle, &free);
        if (r != 0 && r != 1) {
            out.result = r;
            out.refused = i;
            return out;
        }
        out.capacity = std::min<uint32_t>(out.capacity, free);
    }
    return out;
}

int BulkBatcher::Push(const _stPersonItem& person, const char* picture)
{
    const uint32_t picSize = static_cast<uint32_t>(std::max(person.dwPicSize, 0));
    const std::string name = FieldText(person.szName, sizeof person.szName);
    ++batchCount_;
    batchBytes_ += uint64_t(picSize) + kRecordBytes;
    const bool closes = batchBytes_ > kBatchBytes;
    Awaited awaited{batchCount_ - 1, {}, std::vector<bool>(terminals_.size())};
    bool anyAwaited = false;
    int last = 1;
    for (size_t i = 0; i < terminals_.size(); ++i) {
        last = calls_.importPerson(terminals_[i].handle, &person, picture);
        if (closes && last == ORV_TIMEOUT) {
            // Its answer is still to come: the end settles the batch by it.
            awaited.terminals[i] = anyAwaited = true;
            if (hooks_.changed) hooks_.changed(i, terminals_[i]);
        } else if (closes) {
            Settle(i, last, batchCount_ - 1, batchNames_, false);
        } else if (hooks_.changed) {
            hooks_.changed(i, terminals_[i]);
        }
    }
    if (closes) {
        if (anyAwaited) {
            awaited.names = std::move(batchNames_);
            awaited_.push_back(std::move(awaited));
        }
        batchNames_.clear();
        batchCount_ = 1;
        batchBytes_ = uint64_t(picSize) + kRecordBytes;
    }
    batchNames_.push_back(name);
    return last;
}

void BulkBatcher::FailEverywhere(const std::string& name)
{
    for (size_t i = 0; i < terminals_.size(); ++i) {
        ++terminals_[i].failure;
        if (hooks_.failedName) hooks_.failedName(i, terminals_[i], name, 0, false);
        if (hooks_.changed) hooks_.changed(i, terminals_[i]);
    }
}

void BulkBatcher::End()
{
    for (size_t i = 0; i < terminals_.size(); ++i) {
        const int end = calls_.importEnd(terminals_[i].handle);
        SettleAwaited(i, end);
        Settle(i, end, batchCount_, batchNames_, true);
    }
    awaited_.clear();
    batchNames_.clear();
    batchCount_ = 0;
    batchBytes_ = 0;
}

void BulkBatcher::SettleAwaited(size_t i, int end)
{
    const auto count =
        std::count_if(awaited_.begin(), awaited_.end(), [i](const Awaited& a) { return a.terminals[i]; });
    if (count == 0) return;
    // A result the library does not know: no answer, or no link when the end found none.
    std::vector<int> results(size_t(count), end == ORV_BREAK_LINK ? ORV_BREAK_LINK : ORV_TIMEOUT);
    if (calls_.lateResults) calls_.lateResults(terminals_[i].handle, results.data(), int(count));
    size_t k = 0;
    for (const Awaited& a : awaited_)
        if (a.terminals[i]) Settle(i, results[k++], a.persons, a.names, false);
}

void BulkBatcher::Settle(size_t i, int result, uint32_t persons, const std::vector<std::string>& names, bool atEnd)
{
    BulkTerminal& t = terminals_[i];
    if (result == 1) {
        t.success += persons;
    } else {
        t.failure += persons;
        if (hooks_.failedName)
            for (size_t k = 0; k < persons && k < names.size(); ++k) hooks_.failedName(i, t, names[k], result, atEnd);
    }
    if (hooks_.changed) hooks_.changed(i, t);
}

}  // namespace personnel
