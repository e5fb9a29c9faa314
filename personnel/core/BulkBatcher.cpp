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
    int last = 1;
    for (size_t i = 0; i < terminals_.size(); ++i) {
        last = calls_.importPerson(terminals_[i].handle, &person, picture);
        if (closes) Settle(i, last, batchCount_ - 1, false);
        else if (hooks_.changed) hooks_.changed(i, terminals_[i]);
    }
    if (closes) {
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
    for (size_t i = 0; i < terminals_.size(); ++i) Settle(i, calls_.importEnd(terminals_[i].handle), batchCount_, true);
    batchNames_.clear();
    batchCount_ = 0;
    batchBytes_ = 0;
}

void BulkBatcher::Settle(size_t i, int result, uint32_t persons, bool atEnd)
{
    BulkTerminal& t = terminals_[i];
    if (result == 1) {
        t.success += persons;
    } else {
        t.failure += persons;
        if (hooks_.failedName)
            for (size_t k = 0; k < persons && k < batchNames_.size(); ++k)
                hooks_.failedName(i, t, batchNames_[k], result, atEnd);
    }
    if (hooks_.changed) hooks_.changed(i, t);
}

}  // namespace personnel
