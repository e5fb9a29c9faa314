#include "personnel/core/BulkBatcher.h"

#include <fcntl.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <exception>
#include <limits>

#include "platform/win/DiskReserve.h"
#include "platform/orvantis/OrvantisApi.h"
#include "platform/orvantis/Options.h"
#include "platform/text/Language.h"
#include "platform/text/Text.h"
#include "platform/win/Log.h"
#include "platform/win/ProgramFolder.h"
#include "platform/win/WholeFile.h"
#include "platform/win/Workers.h"
#include "store/DataBaseOperation.h"
#include "store/Redundance.h"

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

// The spill file holds each person as a record: the picture's length (u32), a flag word (u32, bit 0:
// the person closes a batch), the person (512 bytes) and the picture. A new segment (file) begins once
// the last one holds kSegmentBytes, so that the disk is given back as the slowest sender passes them.
constexpr uint64_t kSegmentBytes = 64ull << 20;
constexpr size_t kRecordHead = 8;
constexpr uint32_t kClosesFlag = 1;
constexpr uint32_t kMaxSpilledPicture = 64u << 20;  // far above any picture a person carries

uint64_t RecordBytes(size_t pictureBytes) { return kRecordHead + sizeof(_stPersonItem) + pictureBytes; }

// An unnamed file in folder, gone once it is closed (and after a crash); -1 when none can be made.
int OpenSpillFile(const std::string& folder) { return plat::OpenUnnamedFile(folder, 0600); }

bool WriteAll(int fd, iovec* parts, int count, uint64_t offset)
{
    while (count > 0) {
        const ssize_t n = ::pwritev(fd, parts, count, off_t(offset));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        offset += uint64_t(n);
        size_t left = size_t(n);
        for (; count > 0 && left >= parts->iov_len; ++parts, --count) left -= parts->iov_len;
        if (count > 0) {
            parts->iov_base = static_cast<char*>(parts->iov_base) + left;
            parts->iov_len -= left;
        }
    }
    return true;
}

bool ReadAll(int fd, void* to, size_t size, uint64_t offset)
{
    auto* at = static_cast<char*>(to);
    while (size > 0) {
        const ssize_t n = ::pread(fd, at, size, off_t(offset));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        at += n;
        size -= size_t(n);
        offset += uint64_t(n);
    }
    return true;
}

}  // namespace

struct BulkBatcher::Segment {
    int fd = -1;
    uint64_t size = 0;  // bytes written (under mu_ once it is in segments_)
    uint64_t end = 0;   // the position after its last person (under mu_)
    ~Segment()
    {
        if (fd >= 0) ::close(fd);
    }
};

BulkCalls BulkCalls::Library()
{
    return {
        [](void* handle, unsigned int* freeCount) { return ORVANTIS_ImportReqCount(handle, freeCount); },
        [](void* handle, const _stPersonItem* person, const char* picture) {
            return ORVANTIS_ImportPerson(handle, person, picture);
        },
        [](void* handle) { return ORVANTIS_ImportEnd(handle); },
        [](int (*check)(void*), void* context) { ORVANTIS_ext_SetStopCheck(check, context); },
        [](uint32_t persons, uint64_t bytes) {
            // The library's answer times: a batch is given request_ms, import_ms_per_mib for each MiB it
            // carries on the wire (each person's length and the batch's count besides her counted bytes)
            // and import_end_ms; the end, request_ms.
            const Options o = GetOptions();
            int64_t ms = o.requestMs;
            if (persons > 0) {
                const uint64_t wire = bytes + 4ull * persons + 4;
                ms += o.requestMs + int64_t(wire * uint64_t(std::max(o.importMsPerMiB, 0)) / (1024 * 1024)) + o.importEndMs;
            }
            return ms;
        },
    };
}

BulkBatcher::BulkBatcher(std::vector<BulkTerminal> terminals, BulkHooks hooks, BulkCalls calls, std::string spillFolder)
    : terminals_(std::move(terminals)),
      hooks_(std::move(hooks)),
      calls_(std::move(calls)),
      spillFolder_(spillFolder.empty() ? CDataBaseOperation::DataFolder() : std::move(spillFolder))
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
    if (!terminals_.empty()) {
        StartSenders();
        // Room first, then the copy: memory never holds more than the queue's bound. After a stop no
        // room is waited for: a person without it is neither sent nor counted.
        if (!MakeRoom(bytes)) return;
    }
    ++batchCount_;
    batchBytes_ += bytes;
    const bool closes = batchBytes_ > kBatchBytes;
    if (closes) {
        // This person opens the next batch.
        batchCount_ = 1;
        batchBytes_ = bytes;
    }
    if (terminals_.empty()) return;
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
        peakQueuedBytes_ = std::max(peakQueuedBytes_, queuedBytes_);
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

uint64_t BulkBatcher::PeakQueuedBytes() const
{
    std::lock_guard lock(mu_);
    return peakQueuedBytes_;
}

bool BulkBatcher::Stopped() const
{
    return plat::StopRequested() || (hooks_.stopped && hooks_.stopped());
}

bool BulkBatcher::StoppedAgain() const { return hooks_.stoppedAgain && hooks_.stoppedAgain(); }

namespace {
// On a sender: the library's stop check said so during the sender's calls (it says so for good once it
// has). A call it said so in sent its person no further (ORVANTIS_ext_SetStopCheck).
thread_local bool tStopSaid = false;
// On a sender, during a call that settles a batch or the end (Settling): what the batch holds, whether its
// owed answer was reported waited for, and whether a stop again ended that wait.
struct SettlingCall {
    size_t terminal = 0;
    uint32_t persons = 0;
    uint64_t bytes = 0;
    bool owed = false;
    bool again = false;
};
thread_local SettlingCall* tSettling = nullptr;

int64_t SteadyMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}
}  // namespace

bool BulkBatcher::StopDue() const
{
    if (plat::StopRequested() || StoppedAgain()) return true;  // the program's close and a stop again: no grace
    if (!Stopped()) return false;
    const int64_t now = SteadyMs();
    int64_t at = stoppedAt_.load();
    if (at == 0 && stoppedAt_.compare_exchange_strong(at, now)) at = now;
    return now - at >= kStopGraceMs;
}

int BulkBatcher::StopDueOf(void* context)
{
    auto* batcher = static_cast<BulkBatcher*>(context);
    if (!batcher->StopDue()) return 0;
    tStopSaid = true;
    SettlingCall* call = tSettling;
    const bool again = batcher->StoppedAgain();
    if (call && again) call->again = true;
    if (call && !again && !call->owed) {
        // From now on the call only waits for the terminal's answer (or stops the send that stands still).
        call->owed = true;
        Event e;
        e.kind = Event::kOwed;
        e.terminal = call->terminal;
        e.untilMs = batcher->calls_.owedMs ? SteadyMs() + batcher->calls_.owedMs(call->persons, call->bytes) : 0;
        batcher->Post(std::move(e));
    }
    return again ? 2 : 1;
}

void BulkBatcher::StartSenders()
{
    if (!lanes_.empty()) return;
    lanes_.resize(terminals_.size());
    for (size_t i = 0; i < lanes_.size(); ++i) {
        lanes_[i].handle = terminals_[i].handle;
        lanes_[i].next = first_;
    }
    for (size_t i = 0; i < lanes_.size(); ++i) lanes_[i].sender = plat::Thread([this, i] { Send(i); });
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
    segments_.clear();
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
    // The library ends a send under way once the stop's grace is over.
    tStopSaid = false;
    if (calls_.stopWith) calls_.stopWith(&BulkBatcher::StopDueOf, this);
    Sender s;
    s.i = i;
    s.handle = lanes_[i].handle;
    bool abandoned = false;
    std::shared_ptr<const Item> hold;
    while (const Item* person = NextPerson(s, hold, &abandoned)) {
        Event e = Hand(s, *person);
        {
            std::lock_guard lock(mu_);
            Passed(i, *person);
            events_.push_back(std::move(e));
        }
        owner_.notify_all();
    }
    if (abandoned) return;
    {
        std::lock_guard lock(mu_);
        lanes_[i].done = true;
        lanes_[i].spill = {};
        Release();
    }
    owner_.notify_all();
    EndTransfer(s);
}

const BulkBatcher::Item* BulkBatcher::NextPerson(Sender& s, std::shared_ptr<const Item>& hold, bool* abandoned)
{
    for (;;) {
        bool behind = false;
        {
            std::unique_lock lock(mu_);
            Lane& lane = lanes_[s.i];
            work_.wait(lock, [&] { return abandon_ || lane.ending || lane.next < first_ + queue_.size(); });
            *abandoned = abandon_;
            if (abandon_ || lane.next == first_ + queue_.size()) return nullptr;  // the end, and everything handed
            behind = lane.next < first_;
        }
        // A stop: nothing more is read back, and nothing more is handed once its grace is over; the end
        // settles what the terminal took.
        if ((behind && Stopped()) || StopDue()) return nullptr;
        SpillCursor from;
        {
            std::lock_guard lock(mu_);
            hold = Take(s.i, from);
        }
        if (hold) return hold.get();
        if (ReadBack(from, s.back)) return &s.back;
        LostFromSpill(s);
    }
}

void BulkBatcher::LostFromSpill(Sender& s)
{
    // What cannot be read back is not sent; the persons still in the queue are, unsent, failed.
    std::lock_guard lock(mu_);
    Lane& lane = lanes_[s.i];
    Event lost;
    lost.kind = Event::kSettled;
    lost.terminal = s.i;
    lost.result = ORV_ERROR;
    lost.unnamed = uint32_t(first_ - lane.next);
    plat::Log("bulk transfer: %u persons for terminal %d could not be read back from the spill file; it gets nothing "
              "more of the transfer",
              lost.unnamed, terminals_[s.i].deviceId);
    lane.next = first_;
    lane.spill = {};
    s.refusedWith = ORV_ERROR;
    events_.push_back(std::move(lost));
    Release();
    owner_.notify_all();
}

BulkBatcher::Event BulkBatcher::Hand(Sender& s, const Item& person)
{
    Event e;
    e.terminal = s.i;
    if (s.refusedWith != 0) {
        e.kind = Event::kSettled;
        e.result = s.refusedWith;
        e.names.push_back(person.name);
        return e;
    }
    const auto call = [&] {
        return Guarded("ImportPerson", [&] {
            return calls_.importPerson(s.handle, &person.person, person.picture.empty() ? nullptr : person.picture.data());
        });
    };
    const int r = person.closes ? Settling(s, uint32_t(s.open.size()), s.openBytes, call, &e.unanswered) : call();
    if (r == ORV_TIMEOUT) {
        // Given up (its batch had no answer within its wait, or took nothing for all of it): the batch and
        // this person fail, and the terminal gets no more.
        s.refusedWith = r;
        s.cut = true;
        e.kind = Event::kCut;
        e.result = r;
        e.givenUp = true;
        e.unanswered = false;
        e.names = std::move(s.open);
        e.names.push_back(person.name);
        s.open.clear();
        s.openBytes = 0;
    } else if (tStopSaid) {
        // The stop came during the call: the person did not go (or went half, and her link ended); a batch
        // the call closed is settled as its answer says.
        if (person.closes) {
            e.kind = Event::kSettled;
            e.result = r;
            e.names = std::move(s.open);
            s.open.clear();
            s.openBytes = 0;
        }
    } else if (!person.closes) {
        s.open.push_back(person.name);
        s.openBytes += person.bytes;
    } else {
        e.kind = Event::kSettled;
        e.result = r;
        e.names = std::move(s.open);
        s.open.assign(1, person.name);
        s.openBytes = person.bytes;
    }
    return e;
}

void BulkBatcher::EndTransfer(Sender& s)
{
    Event end;
    end.kind = Event::kEnded;
    end.terminal = s.i;
    const uint32_t persons = s.cut ? 0 : uint32_t(s.open.size());
    end.result = Settling(
        s, persons, s.cut ? 0 : s.openBytes, [&] { return Guarded("ImportEnd", [&] { return calls_.importEnd(s.handle); }); },
        &end.unanswered);
    end.givenUp = !s.cut && end.result == ORV_TIMEOUT;
    if (!s.cut) end.names = std::move(s.open);
    {
        std::lock_guard lock(mu_);
        events_.push_back(std::move(end));
        ++ended_;
    }
    owner_.notify_all();
}

int BulkBatcher::Settling(Sender& s, uint32_t persons, uint64_t bytes, const std::function<int()>& call,
                          bool* unanswered)
{
    SettlingCall settling{s.i, persons, bytes};
    tSettling = &settling;
    const int r = call();
    tSettling = nullptr;
    if (settling.owed) {
        Event over;
        over.kind = Event::kOwed;
        over.terminal = s.i;
        over.untilMs = -1;
        Post(std::move(over));
    }
    // A batch that failed only because the wait for its answer was ended: the terminal had it.
    *unanswered = settling.again && persons > 0 && r != 1;
    return r;
}

void BulkBatcher::Post(Event event)
{
    {
        std::lock_guard lock(mu_);
        events_.push_back(std::move(event));
    }
    owner_.notify_all();
}

std::shared_ptr<const BulkBatcher::Item> BulkBatcher::Take(size_t i, SpillCursor& from)
{
    Lane& lane = lanes_[i];
    if (lane.next >= first_) return queue_[size_t(lane.next - first_)];
    if (lane.spill.segment && lane.spill.offset >= lane.spill.segment->size) {
        // Its segment is read: the person is the first of the next one.
        for (const std::shared_ptr<Segment>& s : segments_)
            if (s->end > lane.next) {
                lane.spill = {s, 0};
                break;
            }
    }
    from = lane.spill;
    return nullptr;
}

void BulkBatcher::Passed(size_t i, const Item& item)
{
    Lane& lane = lanes_[i];
    // A person below the queue (read back, or spilled while it was being sent): the cursor moves past it.
    if (lane.next < first_) lane.spill.offset += RecordBytes(item.picture.size());
    ++lane.next;
    if (lane.next >= first_) lane.spill = {};
    Release();
}

bool BulkBatcher::ReadBack(const SpillCursor& from, Item& item)
{
    if (!from.segment) return false;
    uint32_t head[2] = {};
    if (!ReadAll(from.segment->fd, head, sizeof head, from.offset) || head[0] > kMaxSpilledPicture) return false;
    item.picture.resize(head[0]);
    if (!ReadAll(from.segment->fd, &item.person, sizeof item.person, from.offset + kRecordHead) ||
        !ReadAll(from.segment->fd, item.picture.data(), item.picture.size(),
                 from.offset + kRecordHead + sizeof item.person))
        return false;
    item.name = FieldText(item.person.szName, sizeof item.person.szName);
    item.bytes = uint64_t(std::max(item.person.dwPicSize, 0)) + kRecordBytes;
    item.closes = (head[1] & kClosesFlag) != 0;
    return true;
}

bool BulkBatcher::MakeRoom(uint64_t bytes)
{
    // Whether the queue's first person was taken by a sender: it may then go to the spill file.
    const auto firstTaken = [this] {
        return std::any_of(lanes_.begin(), lanes_.end(),
                           [this](const Lane& l) { return !l.gone && !l.done && l.next > first_; });
    };
    const auto room = [&] { return queue_.empty() || queuedBytes_ + bytes <= kQueueBytes; };
    for (;;) {
        // A stop waits for no sender: Push drops a person without room.
        Deliver([&] { return room() || (!spillFailed_ && firstTaken()) || Stopped(); });
        std::shared_ptr<const Item> front;
        uint64_t position = 0;
        {
            std::lock_guard lock(mu_);
            if (room()) return true;
            if (Stopped()) return false;
            front = queue_.front();
            position = first_;
        }
        if (!plat::KeepsReserve(spillFolder_, RecordBytes(front->picture.size()))) {
            // The rest of the disk is the databases': the person waits in memory for the slowest sender.
            // The next person asks the disk again (a sender that passed a segment gives its room back).
            char why[160] = "its free space cannot be read";
            if (const std::optional<plat::DiskSpace> space = plat::SpaceOf(spillFolder_))
                std::snprintf(why, sizeof why, "it would leave less than the %llu MiB of its %llu MiB that the databases keep",
                              static_cast<unsigned long long>(plat::DiskReserve(space->total) >> 20),
                              static_cast<unsigned long long>(space->total >> 20));
            AtSlowestPace(why);
            Deliver([&] { return room() || Stopped(); });
            std::lock_guard lock(mu_);
            return room();
        }
        SpillCursor at;
        if (!Spill(*front, at)) {
            spillFailed_ = true;
            AtSlowestPace(std::string("it cannot be written (") + std::strerror(errno) + ")");
            continue;
        }
        std::lock_guard lock(mu_);
        if (segments_.empty() || segments_.back() != at.segment) segments_.push_back(at.segment);
        at.segment->size = at.offset + RecordBytes(front->picture.size());
        at.segment->end = position + 1;
        if (first_ != position) continue;  // every sender passed it meanwhile
        queue_.pop_front();
        ++first_;
        queuedBytes_ -= front->bytes;
        for (Lane& lane : lanes_)
            if (!lane.gone && !lane.done && lane.next == position) lane.spill = at;
    }
}

void BulkBatcher::AtSlowestPace(const std::string& why)
{
    if (slowestPace_) return;
    slowestPace_ = true;
    plat::Log("bulk transfer: no more goes to the spill file in %s: %s; the transfer goes at the pace of its slowest "
              "terminal",
              plat::PrintablePath(spillFolder_).c_str(), why.c_str());
}

bool BulkBatcher::Spill(const Item& item, SpillCursor& at)
{
    {
        std::lock_guard lock(mu_);
        if (!segments_.empty() && segments_.back()->size < kSegmentBytes) at = {segments_.back(), segments_.back()->size};
    }
    if (!at.segment) {
        const int fd = OpenSpillFile(spillFolder_);
        if (fd < 0) return false;
        at.segment = std::make_shared<Segment>();
        at.segment->fd = fd;
    }
    uint32_t head[2] = {uint32_t(item.picture.size()), item.closes ? kClosesFlag : 0};
    iovec parts[3] = {{head, sizeof head},
                      {const_cast<_stPersonItem*>(&item.person), sizeof item.person},
                      {const_cast<char*>(item.picture.data()), item.picture.size()}};
    return WriteAll(at.segment->fd, parts, 3, at.offset);
}

void BulkBatcher::Release()
{
    uint64_t taken = std::numeric_limits<uint64_t>::max();
    for (const Lane& lane : lanes_)
        if (!lane.gone && !lane.done) taken = std::min(taken, lane.next);
    while (!queue_.empty() && first_ < taken) {
        queuedBytes_ -= queue_.front()->bytes;
        queue_.pop_front();
        ++first_;
    }
    while (segments_.size() > 1 && segments_.front()->end <= taken) segments_.pop_front();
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
    if (e.givenUp)
        plat::Log("bulk transfer: terminal %d gave no answer to a batch within its wait, or took nothing of it for all "
                  "of it, and is given up: it gets nothing more of the transfer, and its persons not counted before "
                  "fail (result %d)",
                  terminals_[i].deviceId, e.result);
    switch (e.kind) {
    case Event::kCalled:
        if (hooks_.changed) hooks_.changed(i, terminals_[i]);
        break;
    case Event::kSettled:
        Settle(i, e.result, e.names, false, e.unnamed);
        break;
    case Event::kOwed:
        if (hooks_.owed) hooks_.owed(i, terminals_[i], e.untilMs);
        break;
    case Event::kCut:
        if (hooks_.cut) hooks_.cut(i, terminals_[i], e.result);
        Settle(i, e.result, e.names, false);
        break;
    case Event::kEnded:
        Settle(i, e.result, e.names, true);
        break;
    }
    if (e.unanswered && !e.names.empty()) {
        plat::Log("bulk transfer: stopped again before terminal %d answered for %zu persons; they count as failed, "
                  "though it may hold them",
                  terminals_[i].deviceId, e.names.size());
        if (hooks_.unanswered) hooks_.unanswered(i, terminals_[i], uint32_t(e.names.size()));
    }
}

void BulkBatcher::Settle(size_t i, int result, const std::vector<std::string>& names, bool atEnd, uint32_t unnamed)
{
    BulkTerminal& t = terminals_[i];
    const auto persons = static_cast<uint32_t>(names.size());
    if (result == 1) {
        t.success += persons;
    } else {
        t.failure += persons + unnamed;
        if (hooks_.failedName)
            for (const std::string& name : names) hooks_.failedName(i, t, name, result, atEnd);
    }
    if (hooks_.changed) hooks_.changed(i, t);
}

void BulkStop::Reset()
{
    again_ = false;
    std::lock_guard lock(mu_);
    owed_.clear();
}

void BulkStop::Wire(BulkHooks& hooks, std::vector<std::string> names, int logType)
{
    hooks.stoppedAgain = [this] { return Again(); };
    hooks.owed = [this, names = std::move(names)](size_t i, const BulkTerminal& t, int64_t untilMs) {
        std::lock_guard lock(mu_);
        std::erase_if(owed_, [i](const auto& o) { return o.first == i; });
        if (untilMs < 0) return;
        OwedTerminal owed{t.deviceId, i < names.size() ? names[i] : std::string(), 0};
        if (untilMs > 0) owed.until = std::time(nullptr) + std::time_t((std::max<int64_t>(untilMs - SteadyMs(), 0) + 999) / 1000);
        owed_.insert(std::find_if(owed_.begin(), owed_.end(), [i](const auto& o) { return o.first > i; }), {i, owed});
    };
    hooks.unanswered = [logType](size_t, const BulkTerminal& t, uint32_t persons) {
        const std::string text =
            GetLangText(LANG_KEY("Stopped unanswered, the terminal may hold them", "SYSTEM LOG"), {std::to_string(persons)});
        CRedundance::WriteSystemLogText(text.c_str(), logType, t.deviceId, 1);
    };
}

std::vector<OwedTerminal> BulkStop::Owed() const
{
    std::lock_guard lock(mu_);
    std::vector<OwedTerminal> out;
    for (const auto& o : owed_) out.push_back(o.second);
    return out;
}

}  // namespace personnel
