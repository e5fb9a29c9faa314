#include "personnel/core/BulkBatcher.h"

#include <algorithm>
#include <chrono>
#include <exception>
#include <limits>

#include "platform/orvantis/OrvantisApi.h"
#include "platform/text/Text.h"
#include "platform/win/Log.h"
#include "platform/win/Workers.h"

namespace personnel {

namespace {

// A terminal call on a sender: what throws counts as a failed call (the sender goes on).
template <class Fn>
int Guarded(const char* what, Fn&& fn)
{
    try {
        return fn();
    } catch (const std::exception& e) {
        plat::Log("bulk transfer: %s: %s", what, e.what());
    } catch (...) {
        plat::Log("bulk transfer: %s failed", what);
    }
    return ORV_ERROR;
}

}  // namespace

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

BulkBatcher::~BulkBatcher()
{
    {
        std::lock_guard lock(mu_);
        abandon_ = true;
    }
    work_.notify_all();
    JoinSenders();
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

void BulkBatcher::Push(const _stPersonItem& person, const char* picture)
{
    const uint32_t picSize = static_cast<uint32_t>(std::max(person.dwPicSize, 0));
    const uint64_t bytes = uint64_t(picSize) + kRecordBytes;
    ++batchCount_;
    batchBytes_ += bytes;
    const bool closes = batchBytes_ > kBatchBytes;
    if (closes) {
        // This person opens the next batch.
        batchCount_ = 1;
        batchBytes_ = bytes;
    }
    if (terminals_.empty()) return;
    StartSenders();
    // Room first, then the copy: a lagging sender holds this thread back rather than copies piling up.
    Deliver([&] { return queue_.empty() || queuedBytes_ + bytes <= kQueueBytes; });
    auto item = std::make_shared<Item>();
    item->person = person;
    if (picture && picSize > 0) item->picture.assign(picture, picture + picSize);
    item->name = FieldText(person.szName, sizeof person.szName);
    item->bytes = bytes;
    item->closes = closes;
    {
        std::lock_guard lock(mu_);
        queue_.push_back(std::move(item));
        queuedBytes_ += bytes;
    }
    work_.notify_all();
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
    if (!terminals_.empty()) {
        StartSenders();
        {
            std::lock_guard lock(mu_);
            for (Lane& lane : lanes_) lane.ending = true;
        }
        work_.notify_all();
        Deliver([this] { return ended_ == lanes_.size(); });
        JoinSenders();
    }
    batchCount_ = 0;
    batchBytes_ = 0;
}

void BulkBatcher::StartSenders()
{
    if (!lanes_.empty()) return;
    awaited_.assign(terminals_.size(), {});
    lanes_.resize(terminals_.size());
    for (size_t i = 0; i < lanes_.size(); ++i) {
        lanes_[i].handle = terminals_[i].handle;
        lanes_[i].next = first_;
    }
    for (size_t i = 0; i < lanes_.size(); ++i) lanes_[i].sender = std::thread([this, i] { Send(i); });
}

void BulkBatcher::JoinSenders()
{
    {
        std::unique_lock lock(mu_);
        const auto settled = [this] {
            return std::all_of(lanes_.begin(), lanes_.end(),
                               [](const Lane& l) { return l.returned || l.gone || !l.sender.joinable(); });
        };
        while (!settled()) WaitOrLetGo(lock, settled);
    }
    for (Lane& lane : lanes_)
        if (lane.gone) lane.sender.detach();  // it never returns
        else if (lane.sender.joinable()) lane.sender.join();
    std::lock_guard lock(mu_);
    lanes_.clear();
    queue_.clear();
    first_ = 0;
    queuedBytes_ = 0;
    events_.clear();
    ended_ = 0;
    abandon_ = false;
}

void BulkBatcher::Send(size_t i)
{
    // Not run when a call ends the thread in exit(): the lane is then let go (WaitOrLetGo).
    struct Returned {
        BulkBatcher& batcher;
        size_t i;
        ~Returned()
        {
            {
                std::lock_guard lock(batcher.mu_);
                batcher.lanes_[i].returned = true;
            }
            batcher.owner_.notify_all();
        }
    } returned{*this, i};
    void* const handle = lanes_[i].handle;
    std::vector<std::string> open;  // the persons handed since the last batch went
    size_t awaited = 0;             // batches left to the end
    bool cut = false;
    for (;;) {
        std::shared_ptr<const Item> item;
        {
            std::unique_lock lock(mu_);
            Lane& lane = lanes_[i];
            work_.wait(lock, [&] { return abandon_ || lane.ending || lane.next < first_ + queue_.size(); });
            if (abandon_) return;
            if (lane.next == first_ + queue_.size()) break;  // the end, and everything handed
            item = queue_[size_t(lane.next - first_)];
        }
        Event e;
        e.terminal = i;
        if (cut) {
            e.kind = Event::kSettled;
            e.result = ORV_TIMEOUT;
            e.names.push_back(item->name);
        } else {
            const int r = Guarded("ImportPerson", [&] {
                return calls_.importPerson(handle, &item->person, item->picture.empty() ? nullptr : item->picture.data());
            });
            if (!item->closes) {
                open.push_back(item->name);
            } else if (r == ORV_TIMEOUT) {
                // No answer in its time: the batch waits for the end, and the terminal gets no more.
                cut = true;
                ++awaited;
                e.kind = Event::kCut;
                e.result = r;
                e.names = std::move(open);
                e.person = item->name;
                open.clear();
            } else {
                e.kind = Event::kSettled;
                e.result = r;
                e.names = std::move(open);
                open.assign(1, item->name);
            }
        }
        {
            std::lock_guard lock(mu_);
            ++lanes_[i].next;
            events_.push_back(std::move(e));
            Release();
        }
        owner_.notify_all();
    }
    Event end;
    end.kind = Event::kEnded;
    end.terminal = i;
    end.result = Guarded("ImportEnd", [&] { return calls_.importEnd(handle); });
    if (!cut) end.names = std::move(open);
    // A result the library does not know: no answer, or no link when the end found none.
    end.late.assign(awaited, end.result == ORV_BREAK_LINK ? ORV_BREAK_LINK : ORV_TIMEOUT);
    if (awaited > 0 && calls_.lateResults)
        Guarded("ImportLateResults", [&] { return calls_.lateResults(handle, end.late.data(), int(awaited)); });
    {
        std::lock_guard lock(mu_);
        events_.push_back(std::move(end));
        ++ended_;
    }
    owner_.notify_all();
}

void BulkBatcher::Release()
{
    uint64_t taken = std::numeric_limits<uint64_t>::max();
    for (const Lane& lane : lanes_)
        if (!lane.gone) taken = std::min(taken, lane.next);
    while (!queue_.empty() && first_ < taken) {
        queuedBytes_ -= queue_.front()->bytes;
        queue_.pop_front();
        ++first_;
    }
}

void BulkBatcher::Deliver(const std::function<bool()>& done)
{
    std::unique_lock lock(mu_);
    for (;;) {
        while (!events_.empty()) {
            std::deque<Event> got;
            got.swap(events_);
            lock.unlock();
            for (Event& e : got) Apply(e);
            lock.lock();
        }
        if (done()) return;
        WaitOrLetGo(lock, [&] { return !events_.empty() || done(); });
    }
}

void BulkBatcher::WaitOrLetGo(std::unique_lock<std::mutex>& lock, const std::function<bool()>& pred)
{
    // How often a wait looks for a sender that called exit(): it never reports again.
    constexpr std::chrono::milliseconds kLook{50};
    while (!owner_.wait_for(lock, kLook, pred)) {
        bool letGo = false;
        for (size_t i = 0; i < lanes_.size(); ++i) {
            Lane& lane = lanes_[i];
            if (lane.gone || lane.returned || !lane.sender.joinable() || !plat::IsParkedByExit(lane.sender.get_id()))
                continue;
            plat::Log("bulk transfer: the sender of terminal %d called exit(); it is let go, and the terminal gets "
                      "nothing more of the transfer",
                      terminals_[i].deviceId);
            lane.gone = true;
            ++ended_;  // it never posts its end
            letGo = true;
        }
        if (letGo) {
            Release();  // what only it had still to take
            return;
        }
    }
}

void BulkBatcher::Apply(Event& e)
{
    const size_t i = e.terminal;
    switch (e.kind) {
    case Event::kCalled:
        if (hooks_.changed) hooks_.changed(i, terminals_[i]);
        break;
    case Event::kSettled:
        Settle(i, e.result, e.names, false);
        break;
    case Event::kCut:
        awaited_[i].push_back(std::move(e.names));
        if (hooks_.cut) hooks_.cut(i, terminals_[i], e.result);
        Settle(i, e.result, {e.person}, false);
        break;
    case Event::kEnded:
        for (size_t k = 0; k < awaited_[i].size(); ++k)
            Settle(i, k < e.late.size() ? e.late[k] : ORV_TIMEOUT, awaited_[i][k], false);
        awaited_[i].clear();
        Settle(i, e.result, e.names, true);
        break;
    }
}

void BulkBatcher::Settle(size_t i, int result, const std::vector<std::string>& names, bool atEnd)
{
    BulkTerminal& t = terminals_[i];
    const auto persons = static_cast<uint32_t>(names.size());
    if (result == 1) {
        t.success += persons;
    } else {
        t.failure += persons;
        if (hooks_.failedName)
            for (const std::string& name : names) hooks_.failedName(i, t, name, result, atEnd);
    }
    if (hooks_.changed) hooks_.changed(i, t);
}

}  // namespace personnel
