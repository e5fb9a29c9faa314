#include "platform/orvantis/Session.h"

#include <algorithm>
#include <cstdio>
#include <set>
#include <unordered_map>

#include "platform/orvantis/Options.h"

namespace orv::lib {

static thread_local Session* tQueueOf = nullptr;  // the session whose queued callbacks this thread runs now

// ---- sessions -------------------------------------------------------------------------------------

int Session::Call(uint16_t type, const std::vector<uint8_t>& payload, int timeoutMs, Frame* resp,
                  std::shared_ptr<Waiter>* asyncWaiter, uint32_t* seqOut)
{
    if (StopAsked()) return ORV_BREAK_LINK;  // nothing goes
    auto w = std::make_shared<Waiter>();
    w->waitMs = timeoutMs;
    uint32_t seq = 0;
    Link::Place place;
    {
        std::lock_guard<std::mutex> lock(mu_);
        if (closed_) return givenUp_ ? ORV_TIMEOUT : ORV_BREAK_LINK;
        // Its number and its place in the line of the link's sends together: the calls go to the terminal
        // in the order they were made.
        seq = nextSeq_++;
        if (seq == 0) seq = nextSeq_++;
        place = link_.Queue();
        pending_[seq] = w;
        if (asyncWaiter) {
            *asyncWaiter = std::make_shared<Waiter>();
            (*asyncWaiter)->waitMs = timeoutMs;
            async_[seq] = *asyncWaiter;
        }
        SetAnswerTime();
    }
    if (seqOut) *seqOut = seq;
    const auto forget = [&] {
        std::lock_guard<std::mutex> lock(mu_);
        pending_.erase(seq);
        if (asyncWaiter) async_.erase(seq);
        SetAnswerTime();
    };
    uint64_t end = 0;
    if (const int sent = SendOfCall(type, seq, {{payload.data(), payload.size()}}, timeoutMs, &end, &place);
        sent != ORV_OK) {
        forget();
        return sent;
    }
    WantReader();
    // The answer time counts from when the terminal is free for the request: its end has the request's
    // last byte (the time a slow line takes to bring it is not the terminal's), and it has answered, or
    // been given up for, every request sent before (the work queued ahead of it is the platform's, each
    // bounded by its own answer time). Bytes that stop moving (a terminal that takes nothing more) count
    // against it from when they stopped, the send's time included.
    constexpr int kLookMs = 100;
    int64_t from = link_.LastMovedMs();
    uint64_t acked = link_.Acknowledged();
    const auto look = [&] {
        const uint64_t now = link_.Acknowledged();
        if (acked < end && now > acked) from = NowMs();
        acked = std::max(acked, now);
        if (link_.Owes(end)) from = NowMs();
    };
    look();
    std::unique_lock<std::mutex> lock(mu_);
    w->end = end;
    if (w->done) Settle(*w);  // answered before the request was known to be owed
    const auto answered = [&] { return w->done || closed_; };
    while (!answered()) {
        const int64_t rest = from + timeoutMs - NowMs();
        if (rest <= 0) break;
        cv_.wait_for(lock, std::chrono::milliseconds(std::min<int64_t>(rest, kLookMs)), answered);
        if (answered()) break;
        lock.unlock();
        const bool stopped = StopAsked();
        look();
        lock.lock();
        if (stopped) break;
    }
    pending_.erase(seq);
    Settle(*w);  // answered or given up: owed no more
    if (w->done) {
        SetAnswerTime();
        *resp = std::move(w->frame);
        return ORV_OK;
    }
    if (asyncWaiter) async_.erase(seq);
    SetAnswerTime();
    if (givenUp_) return ORV_TIMEOUT;
    return closed_ || NowMs() - from < timeoutMs ? ORV_BREAK_LINK : ORV_TIMEOUT;
}

void Session::Settle(Waiter& w)
{
    if (w.end == 0) return;
    link_.Settle(w.end);
    w.end = 0;
}

int Session::SendUnanswered(uint16_t type, std::initializer_list<Piece> pieces, int stallMs)
{
    if (StopAsked()) return ORV_BREAK_LINK;
    {
        std::lock_guard<std::mutex> lock(mu_);
        if (closed_) return givenUp_ ? ORV_TIMEOUT : ORV_BREAK_LINK;
    }
    return SendOfCall(type, 0, pieces, stallMs);
}

int Session::SendOfCall(uint16_t type, uint32_t seq, std::initializer_list<Piece> pieces, int stallMs,
                        uint64_t* owedEnd, Link::Place* place)
{
    Link::SendWatch watch;
    watch.stallMs = stallMs;
    if (tCallStop.check) watch.stop = [] { return StopAsked(); };
    size_t bytes = 0;
    for (const Piece& p : pieces) bytes += p.size;
    bool begun = false;
    switch (link_.SendWatched(type, 0, seq, pieces, watch, &begun, owedEnd, place)) {
    case Link::SendResult::Sent:
        return ORV_OK;
    case Link::SendResult::Gone:
        if (const int64_t quiet = link_.SendGaveUpAfterMs()) NoteSilence(quiet, deadMs_);
        Close();
        break;
    case Link::SendResult::Stalled:
        // Heard or not, a terminal that takes nothing of what it is sent for the request's whole answer
        // time is given up: the stream cannot go on with the frame half sent (nor a link nothing moves on
        // for that long, when the request waited for its turn).
        NoteStall(TypeName(type), bytes, true);
        break;
    case Link::SendResult::Stopped:
        // Stopped before a byte of it went, the link goes on; half sent, it cannot.
        if (begun) {
            if (!silenceTold_.exchange(true))
                Log("%s: the send of %s (%zu B) was stopped half-way by its job's stop; connection closed",
                    Who().c_str(), TypeName(type).c_str(), bytes);
            Close();
        }
        return ORV_BREAK_LINK;
    }
    std::lock_guard<std::mutex> lock(mu_);
    return givenUp_ ? ORV_TIMEOUT : ORV_BREAK_LINK;
}

bool Session::Answer(uint16_t type, uint32_t seq, const std::vector<uint8_t>& payload)
{
    return OwnSent(link_.SendWatched(type, kFlagResponse, seq, {{payload.data(), payload.size()}}, Link::SendWatch{}),
                   type, kHeaderSize + payload.size());
}

bool Session::Beat() { return OwnSent(link_.SendHeartbeat(), HEARTBEAT, kHeaderSize); }

bool Session::OwnSent(Link::SendResult r, uint16_t type, size_t bytes)
{
    if (r == Link::SendResult::Sent) return true;
    if (r == Link::SendResult::Stalled) {
        NoteStall(type == HEARTBEAT ? TypeName(type) : "an answer to its " + TypeName(type), bytes, false);
        return false;
    }
    if (const int64_t quiet = link_.SendGaveUpAfterMs()) NoteSilence(quiet, deadMs_);
    Close();
    return false;
}

void Session::NoteStall(const std::string& what, size_t bytes, bool request)
{
    GivenUp();
    if (!silenceTold_.exchange(true)) {
        const long long ms = static_cast<long long>(link_.StalledForMs());
        if (request)
            Log("%s: took nothing of what was sent to it (%s, %zu B) for %lld ms, the answer time of its request, "
                "though it was heard; connection closed",
                Who().c_str(), what.c_str(), bytes, ms);
        else
            Log("%s: took nothing of what was sent to it (%s, %zu B) for %lld ms (a send gives up after %d ms "
                "without a byte of it moving); connection closed",
                Who().c_str(), what.c_str(), bytes, ms, link_.StalledLimitMs());
    }
    Close();
}

void Session::GivenUp()
{
    {
        std::lock_guard<std::mutex> lock(mu_);
        if (givenUp_) return;
        givenUp_ = true;
    }
    RememberGivenUp(id_);
}

void Session::SetAnswerTime()
{
    int ms = answerMs_;
    for (const auto& [seq, w] : pending_) ms = std::max(ms, w->waitMs);
    for (const auto& [seq, w] : async_) ms = std::max(ms, w->waitMs);
    link_.SetSendStall(ms);
}

std::string Session::Who() const
{
    char text[128];
    if (centre_) std::snprintf(text, sizeof text, "terminal %d at %s", terminalId_, peer_.c_str());
    else std::snprintf(text, sizeof text, "the logon connection to %s", peer_.c_str());
    return text;
}

int Session::WaitAsync(uint32_t seq, const std::shared_ptr<Waiter>& w, int timeoutMs)
{
    WantReader();
    constexpr int kLookMs = 100;
    const int64_t until = NowMs() + timeoutMs;
    std::unique_lock<std::mutex> lock(mu_);
    const auto done = [&] { return w->done || closed_; };
    bool stopped = false;
    for (int64_t rest = until - NowMs(); !done() && rest > 0 && !stopped; rest = until - NowMs()) {
        if (cv_.wait_for(lock, std::chrono::milliseconds(std::min<int64_t>(rest, kLookMs)), done)) break;
        lock.unlock();
        stopped = StopAsked();
        lock.lock();
    }
    async_.erase(seq);
    SetAnswerTime();
    if (w->done) return ORV_OK;
    if (givenUp_) return ORV_TIMEOUT;
    return closed_ || stopped ? ORV_BREAK_LINK : ORV_TIMEOUT;
}

void Session::Post(std::function<void()> fn)
{
    std::lock_guard<std::mutex> lock(qmu_);
    if (qEnd_) return;
    q_.push_back({std::move(fn), 0, false, true});
    if (!running_) qcv_.notify_all();
}

bool Session::PostData(std::function<void()> fn, size_t bytes)
{
    std::unique_lock<std::mutex> lock(qmu_);
    auto room = [&] {
        return qEnd_ || (qData_ < kMaxQueuedFrames && (qData_ == 0 || qBytes_ + bytes <= kMaxQueuedBytes));
    };
    // While waiting, a terminal that hangs up is still noticed: its session ends and what it
    // queued is dropped.
    if (!room() && !running_) qcv_.notify_all();
    while (!WaitSpace(lock, room)) {
        if (link_.PeerGone()) return false;
        lock.unlock();
        HeartbeatIfDue();
        lock.lock();
    }
    if (qEnd_) return false;
    q_.push_back({std::move(fn), bytes, true, running_ || !q_.empty(), std::move(readRoom_)});
    ++qData_;
    qBytes_ += bytes;
    return true;
}

void Session::Close()
{
    bool wasOnline;
    {
        std::lock_guard<std::mutex> lock(mu_);
        if (closed_) return;
        closed_ = true;
        wasOnline = online_;
        cv_.notify_all();
    }
    link_.Shutdown();
    Frames().Close(account_);  // its share goes back once its frames have
    Frames().Wake();  // a reader waiting for room for a frame gives up
    Unregister(id_);
    auto self = shared_from_this();
    if (wasOnline) {
        Post([self] {
            std::vector<char> desc(self->desc_, self->desc_ + kDeviceDescSize);
            const OfflineCause why = self->Cut();
            ReportStatus(0, self->Handle(), desc.data(), nullptr, &why);
        });
    }
    std::lock_guard<std::mutex> lock(qmu_);
    qEnd_ = true;
    qcv_.notify_all();
    spaceCv_.notify_all();
}

bool Session::Start(int heartbeatMs, int deadMs, int frameMs)
{
    auto self = shared_from_this();
    link_.SetFrameDeadline(frameMs);
    link_.SetSendPause(deadMs);
    {
        std::lock_guard<std::mutex> lock(mu_);
        answerMs_ = GetOptions().requestMs;
        SetAnswerTime();
    }
    heartbeatMs_ = heartbeatMs;
    deadMs_ = deadMs;
    for (int i = 0; i < 2; ++i) {
        if (!AllThreads().Start([self, heartbeatMs, deadMs] { self->WorkLoop(heartbeatMs, deadMs); })) {
            Close();
            return false;
        }
    }
    return true;
}

bool Session::WaitCallbacksEnded(int ms)
{
    std::unique_lock<std::mutex> lock(qmu_);
    ++spaceWaiters_;
    const bool ended = spaceCv_.wait_for(lock, std::chrono::milliseconds(ms), [this] { return CallbacksEnded(); });
    --spaceWaiters_;
    return ended;
}

void Session::Announce(uint32_t helloSeq, std::vector<std::shared_ptr<Session>> replaced)
{
    MarkUsable();
    auto self = shared_from_this();
    Post([self, helloSeq, replaced = std::move(replaced)] {
        for (const auto& old : replaced)
            if (!old->WaitCallbacksEnded(kReplacedWaitMs))
                LogLimited("replaced", "the replaced session of terminal %d (now at %s) is still in a callback",
                           self->terminalId_, self->peer_.c_str());
        {
            // Replaced in turn, or gone, before the platform heard of it: nothing to report.
            std::lock_guard<std::mutex> lock(self->mu_);
            if (self->closed_) return;
        }
        std::string refusal;
        const int r = ReportStatus(1, self->Handle(), self->desc_, &refusal);
        Builder b;
        if (r == 0) {
            bool closed;
            {
                // Online, it holds a share of the frame budget until it closes.
                std::lock_guard<std::mutex> lock(self->mu_);
                closed = self->closed_;
                self->online_ = !closed;
                if (!closed) Frames().Open(self->account_);
            }
            if (closed) {
                // The link ended while the platform took the terminal online: it still gets
                // the offline report that Close could not queue.
                const OfflineCause why = self->Cut();
                ReportStatus(0, self->Handle(), self->desc_, nullptr, &why);
                return;
            }
            b.I32(0).U32(uint32_t(GetOptions().heartbeatMs / 1000));
            self->Answer(HELLO, helloSeq, b.Take());
        } else {
            // The terminal proved the account: it is told why it is not taken, in the platform's
            // words where it gave some.
            if (refusal.empty()) refusal = "the platform did not take it online";
            self->Answer(HELLO, helloSeq, HelloRefusalAnswer(kRefusedOther, refusal));
            self->Close();
        }
    });
}

void Session::ExpectPage(const _stReadDataItemReq& req)
{
    std::lock_guard<std::mutex> lock(mu_);
    if (pages_.size() >= kMaxPendingPages) pages_.pop_front();
    pages_.push_back({req.dwSearchID, req.dwSearchWord, req.dwFirstIndex, req.dwCount, NowMs() + kPageWaitMs});
}

void Session::ForgetPage(const _stReadDataItemReq& req)
{
    std::lock_guard<std::mutex> lock(mu_);
    for (auto it = pages_.begin(); it != pages_.end(); ++it) {
        if (it->id == req.dwSearchID && it->word == req.dwSearchWord && it->first == req.dwFirstIndex) {
            pages_.erase(it);
            return;
        }
    }
}

bool Session::NextUpgradeMsg(int* code, int64_t deadline)
{
    WantReader();
    std::unique_lock<std::mutex> lock(mu_);
    while (upgradeMsgs.empty() && !closed_) {
        int64_t left = deadline - NowMs();
        if (left <= 0) return false;
        cv_.wait_for(lock, std::chrono::milliseconds(left));
    }
    if (upgradeMsgs.empty()) return false;
    *code = upgradeMsgs.front();
    upgradeMsgs.pop_front();
    return true;
}

bool Session::HeartbeatIfDue()
{
    return NowMs() - link_.LastSendMs() < heartbeatMs_ || Beat();
}

void Session::WantReader()
{
    std::lock_guard<std::mutex> lock(qmu_);
    if (reading_ || readerWanted_) return;
    readerWanted_ = true;
    qcv_.notify_all();
}

void Session::WorkLoop(int heartbeatMs, int deadMs)
{
    std::unique_lock<std::mutex> lock(qmu_);
    for (;;) {
        if (!running_ && !q_.empty()) {
            running_ = true;
            tQueueOf = this;
            RunQueued(lock);
            tQueueOf = nullptr;
            running_ = false;
            if (spaceWaiters_) spaceCv_.notify_all();
            continue;
        }
        if (CallbacksEnded()) {
            qcv_.notify_all();  // the other thread may wait for this end
            return;
        }
        const int64_t now = NowMs();
        const bool mayRead = !reading_ && !readEnded_ && !qEnd_;
        if (mayRead && (!running_ || readerWanted_ || now - vacantSince_ >= kReaderVacantMs)) {
            reading_ = true;
            readerWanted_ = false;
            lock.unlock();
            const bool more = ReadOne(heartbeatMs, deadMs);
            lock.lock();
            reading_ = false;
            vacantSince_ = NowMs();
            if (qEnd_) qcv_.notify_all();  // an offline report may wait for what the reader noted (Cut)
            if (!more) {
                readEnded_ = true;
                lock.unlock();
                Close();
                lock.lock();
            }
            continue;
        }
        // Nothing to do now: look again when a job or a call wants this thread, and in any case
        // after kReaderVacantMs (the other thread may have gone into a long callback).
        if (readEnded_ || qEnd_) qcv_.wait(lock);
        else qcv_.wait_for(lock, std::chrono::milliseconds(kReaderVacantMs));
    }
}

void Session::LeaveCallbackQueue()
{
    Session* s = std::exchange(tQueueOf, nullptr);
    if (!s) return;
    std::lock_guard<std::mutex> lock(s->qmu_);
    s->running_ = false;
    s->qcv_.notify_all();
    if (s->spaceWaiters_) s->spaceCv_.notify_all();
}

void Session::RunQueued(std::unique_lock<std::mutex>& lock)
{
    while (!q_.empty()) {
        Job job = std::move(q_.front());
        q_.pop_front();
        bool run = !(job.data && qEnd_);
        lock.unlock();
        // A frame that waited here while its terminal's link was reset is not handed on: its
        // answer could not reach the terminal, which keeps the event. The session ends now, not
        // once the reader has worked through what the socket still holds, so nothing it queued
        // runs, however soon the platform is back. A frame with nothing ahead of it is run by its
        // reader at once: it waited for nothing.
        if (run && job.data && job.behind && link_.Broken()) {
            Close();
            run = false;
        }
        if (run) job.fn();
        job.fn = nullptr;
        job.room = {};  // the frame is taken: its bytes go back to the budget
        lock.lock();
        if (job.data) {
            --qData_;
            qBytes_ -= job.bytes;
            if (spaceWaiters_) spaceCv_.notify_all();
        }
    }
}

void Session::Complete(Frame& f)
{
    std::lock_guard<std::mutex> lock(mu_);
    auto it = pending_.find(f.seq);
    if (it == pending_.end()) return;  // late answer of a call that gave up
    Waiter& w = *it->second;
    w.frame = std::move(f);
    w.done = true;
    Settle(w);  // the next request is the terminal's from now
    cv_.notify_all();
}

bool Session::AwaitsAsync(uint32_t seq)
{
    std::lock_guard<std::mutex> lock(mu_);
    return async_.count(seq) != 0;
}

void Session::CompleteAsync(uint32_t seq)
{
    std::lock_guard<std::mutex> lock(mu_);
    auto it = async_.find(seq);
    if (it == async_.end()) return;
    it->second->done = true;
    cv_.notify_all();
}

bool Session::TakePage(uint32_t id, uint32_t word, uint32_t first, uint32_t count)
{
    std::lock_guard<std::mutex> lock(mu_);
    const auto it = FindPage(id, word, first, count);
    if (it == pages_.end()) return false;
    pages_.erase(it);
    return true;
}

bool Session::ExpectsPage(uint32_t id, uint32_t word, uint32_t first, uint32_t count)
{
    std::lock_guard<std::mutex> lock(mu_);
    return FindPage(id, word, first, count) != pages_.end();
}

std::deque<Session::PendingPage>::iterator Session::FindPage(uint32_t id, uint32_t word, uint32_t first, uint32_t count)
{
    const int64_t now = NowMs();
    while (!pages_.empty() && pages_.front().until < now) pages_.pop_front();
    return std::find_if(pages_.begin(), pages_.end(), [&](const PendingPage& p) {
        return p.id == id && p.word == word && p.first == first && count <= p.count;
    });
}

bool Session::ReadOne(int heartbeatMs, int deadMs)
{
    Frame& f = readFrame_;  // kept across frames so its payload buffer is reused
    if (f.payload.capacity() == 0) f.payload = TakeBuffer();
    auto r = link_.Read(f, std::min(heartbeatMs, 1000), this);
    // A cut frame's room goes back before it stops counting as on its way back (FrameBudget::CutFor).
    if (r == Link::ReadResult::Slow) readRoom_ = {};
    const bool budgeted = std::exchange(arriving_, false);
    if ((budgeted && Frames().Arrived(arrival_)) || r == Link::ReadResult::Slow || r == Link::ReadResult::Late)
        NoteCut(r, f, budgeted);
    const bool more = TakeFrame(r, heartbeatMs, deadMs);
    readRoom_ = {};  // a frame no job took is done with
    // A large payload buffer is not kept for the next frame: it would hold its room for good.
    if (f.payload.capacity() > kKeptBufferBytes) Bytes().swap(f.payload);
    return more;
}

bool Session::TakeFrame(Link::ReadResult r, int heartbeatMs, int deadMs)
{
    Frame& f = readFrame_;
    int64_t now = NowMs();
    if (r == Link::ReadResult::Timeout && !Alive(now, deadMs)) return false;
    // Due whether or not the terminal sent something meanwhile: one that sends more often than
    // the period would otherwise never hear from us and drop the link.
    if ((r == Link::ReadResult::Timeout || r == Link::ReadResult::Ok) && now - link_.LastSendMs() >= heartbeatMs &&
        !Beat())
        return false;
    if (r == Link::ReadResult::Timeout) return true;
    if (r == Link::ReadResult::Skipped) {
        if (!skippedReport_.empty()) {
            // The record of a reported person whose picture was read past.
            Frame record{f.type, f.flags, f.seq, std::move(skippedReport_)};
            skippedReport_.clear();
            return HandleFrame(record);
        }
        // A request a terminal does not make gets its answer, as any unknown one does.
        if (!(f.flags & (kFlagResponse | kFlagAsync)) && f.seq != 0 && !TakenFromTerminals(f.type))
            return Answer(f.type, f.seq, Builder().I32(ORV_ERROR).Take());
        return true;
    }
    if (r != Link::ReadResult::Ok) {
        if (r == Link::ReadResult::Malformed) LogLimited("malformed", "malformed frame, connection closed");
        return false;
    }
    if (f.flags & kFlagResponse) {
        Complete(f);
        return true;
    }
    return HandleFrame(f);
}

bool Session::Alive(int64_t now, int deadMs)
{
    const int64_t quiet = now - link_.LastRecvMs();
    if (quiet < deadMs) return true;
    bool awaited;
    {
        std::lock_guard<std::mutex> lock(mu_);
        awaited = !pending_.empty() || !async_.empty();
    }
    // A terminal busy with a request it was sent may say nothing until it answers: its link holds
    // while its end still acknowledges what is sent to it (the heartbeat), and the request's own wait
    // bounds the silence. One that is gone acknowledges nothing.
    if (awaited && link_.Acknowledges(deadMs)) return true;
    NoteSilence(quiet, deadMs);
    return false;
}

void Session::NoteSilence(int64_t quietMs, int deadMs)
{
    GivenUp();
    if (silenceTold_.exchange(true)) return;  // the reader and a send may both find it so
    Log("%s: nothing came for %lld ms (a link is dead after %d ms without a byte); connection closed", Who().c_str(),
        static_cast<long long>(quietMs), deadMs);
}

Bytes Session::TakeBuffer()
{
    std::lock_guard<std::mutex> lock(poolMu_);
    if (pool_.empty()) return {};
    auto b = std::move(pool_.back());
    pool_.pop_back();
    return b;
}

void Session::GiveBack(Bytes b)
{
    constexpr size_t kPoolBuffers = 4;
    if (b.capacity() == 0 || b.capacity() > kKeptBufferBytes) return;
    std::lock_guard<std::mutex> lock(poolMu_);
    if (pool_.size() < kPoolBuffers) pool_.push_back(std::move(b));
}

// ---- registry -------------------------------------------------------------------------------------

namespace {

std::mutex gRegMu;
std::unordered_map<uint64_t, std::shared_ptr<Session>>& Registry()
{
    static auto* r = new std::unordered_map<uint64_t, std::shared_ptr<Session>>;
    return *r;
}
std::atomic<uint64_t> gNextId{1};

std::mutex gGivenUpMu;
std::set<uint64_t>& GivenUpIds()
{
    static auto* ids = new std::set<uint64_t>;  // outlives every detached thread
    return *ids;
}

}  // namespace

void RememberGivenUp(uint64_t id)
{
    std::lock_guard<std::mutex> lock(gGivenUpMu);
    if (GivenUpIds().size() >= 1024) GivenUpIds().erase(GivenUpIds().begin());  // the oldest transfers' ends never came
    GivenUpIds().insert(id);
}

bool WasGivenUp(void* handle, bool forget)
{
    const uint64_t id = uint64_t(reinterpret_cast<uintptr_t>(handle));
    std::lock_guard<std::mutex> lock(gGivenUpMu);
    const auto it = GivenUpIds().find(id);
    if (it == GivenUpIds().end()) return false;
    if (forget) GivenUpIds().erase(it);
    return true;
}

std::shared_ptr<Session> NewSession(bool centre, int fd, std::vector<uint8_t> readAhead, const uint8_t* desc,
                                    std::string peer)
{
    auto s = std::make_shared<Session>(gNextId++, centre, fd, std::move(readAhead), desc, std::move(peer));
    std::lock_guard<std::mutex> lock(gRegMu);
    Registry()[s->Id()] = s;
    return s;
}

void Unregister(uint64_t id)
{
    std::lock_guard<std::mutex> lock(gRegMu);
    Registry().erase(id);
}

std::shared_ptr<Session> Lookup(void* handle)
{
    uint64_t id = uint64_t(reinterpret_cast<uintptr_t>(handle));
    std::shared_ptr<Session> s;
    {
        std::lock_guard<std::mutex> lock(gRegMu);
        auto it = Registry().find(id);
        if (it != Registry().end()) s = it->second;
    }
    if (s && !s->Usable()) s.reset();
    return s;
}

std::vector<std::shared_ptr<Session>> AllSessions()
{
    std::vector<std::shared_ptr<Session>> out;
    std::lock_guard<std::mutex> lock(gRegMu);
    for (auto& [id, s] : Registry()) out.push_back(s);
    return out;
}

}  // namespace orv::lib
