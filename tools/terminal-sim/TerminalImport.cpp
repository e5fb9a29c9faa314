// A terminal's side of a bulk import (the parts of a batch, then its close) and the stall that plays a
// terminal whose program takes nothing more of a request while its system still answers.
#include <chrono>

#include "tools/terminal-sim/Terminal.h"

namespace sim {

using namespace orv::proto;
namespace le = orv::le;

namespace {

constexpr size_t kPerson = sizeof(_stPersonItem);
constexpr size_t kPicSizeAt = offsetof(_stPersonItem, dwPicSize);

}  // namespace

bool Terminal::HandleImportPart(Conn& c, Frame& f)
{
    // Kept as it came until the batch's close.
    c.importParts.push_back(std::move(f.payload));
    f.payload = Bytes();
    return true;
}

void Terminal::HandleImportBatch(Conn& c, Frame& f)
{
    std::vector<Bytes> parts;
    parts.swap(c.importParts);
    auto reply = [&](int result, Builder b, const std::string& extra) {
        Builder out;
        out.I32(result).Bytes(b.Data().data(), b.Size());
        c.link->Send(f.type, kFlagResponse, f.seq, out.Take());
        Log("in", f.type, f.seq, std::to_string(result), extra);
    };
    bool busy;
    {
        std::lock_guard<std::mutex> lock(mu_);
        busy = importOwner_ && importOwner_ != c.id;
        if (!busy) importOwner_ = c.id;
    }
    if (busy) return reply(ORV_IMPORTING, Builder().U32(0), {});
    Parser p(f.payload);
    const uint32_t count = p.U32();
    std::vector<int> results;
    int first = ORV_OK;
    // One person of the batch, as a part or the batch itself carries her.
    auto take = [&](Parser& q) {
        const uint8_t* rec = q.Bytes(kPerson);
        const uint32_t len = q.U32();
        const uint8_t* pic = q.Bytes(len);
        if (!q.Ok()) return false;
        const int r = le::GetI32(rec + kPicSizeAt) == int32_t(len) ? AddOrEdit(rec, pic, len, false, true) : ORV_ERROR;
        results.push_back(r);
        if (r != ORV_OK && first == ORV_OK) first = r;
        return true;
    };
    bool whole = p.Ok() && count >= parts.size();
    for (size_t i = 0; whole && i < parts.size(); ++i) {
        Parser q(parts[i]);
        whole = take(q) && q.Remaining() == 0;
    }
    for (size_t i = parts.size(); whole && i < count; ++i) whole = take(p);
    const std::string extra = "count=" + std::to_string(count) + " parts=" + std::to_string(parts.size());
    if (!whole || p.Remaining()) return reply(ORV_RECV_DATA_ERROR, Builder().U32(0), extra);
    Builder b;
    b.U32(uint32_t(results.size()));
    for (int r : results) b.I32(r);
    reply(first, std::move(b), extra);
}

Link::ReadResult Terminal::ReadRequest(Conn& c, Frame& f, int timeoutMs)
{
    struct Gate : FrameGate {
        Gate(Terminal& terminal, Conn& conn) : t(terminal), c(conn) {}
        // A parameter request is named by its command code, its first four bytes.
        size_t Head(const Frame& header, uint32_t) override
        {
            return header.type == GET_CONFIG || header.type == SET_CONFIG ? 4 : 0;
        }
        Admission Admit(const Frame& header, uint32_t, const uint8_t* head, size_t n) override
        {
            const Frame named{header.type, header.flags, header.seq, Bytes(head, head + n)};
            return t.ReadsOn(c, named) ? Admission::Take : Admission::Closed;
        }
        Terminal& t;
        Conn& c;
    } gate(*this, c);
    return c.link->Read(f, timeoutMs, &gate);
}

bool Terminal::ReadsOn(Conn& c, const Frame& header)
{
    // A bulk import's parts are its requests too.
    const std::string op = header.type == IMPORT_PART ? "import" : OpName(header);
    if (op.empty()) return true;
    {
        std::lock_guard<std::mutex> lock(mu_);
        const auto it = stalls_.find(op);
        if (it == stalls_.end()) return true;
        if (it->second > 0 && --it->second == 0) stalls_.erase(it);
    }
    Log("in", header.type, header.seq, "stalled");
    Hold(c);
    return false;
}

void Terminal::Hold(Conn& c)
{
    // Nothing more is read: what the other end sends waits in the buffers, then at the sender, whom TCP
    // holds back; the heartbeat goes on from its own thread.
    std::unique_lock<std::mutex> lock(mu_);
    while (!stopping_) {
        cv_.wait_for(lock, std::chrono::milliseconds(100));
        lock.unlock();
        const bool gone = c.link->PeerGone();
        lock.lock();
        if (gone) break;
    }
}

}  // namespace sim
