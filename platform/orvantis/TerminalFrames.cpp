// What a terminal sends unasked (or as the later parts of an answer): each frame is checked against
// the lengths it claims before anything of it is used, then handed to the session's callbacks.
#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>

#include "platform/orvantis/Playback.h"
#include "platform/orvantis/Session.h"

namespace orv::lib {

struct Session::EventItem {
    std::array<uint8_t, kDeviceEventSize> event{};
    Bytes payload;
    size_t pictureOffset = 0;
};

bool Session::TakenFromTerminals(uint16_t type)
{
    switch (type) {
    case HEARTBEAT:
    case BYE:
    case EVENT:
    case SEARCH_DATA:
    case REC_FILE_LIST:
    case REC_FRAME:
    case UPGRADE_MSG:
        return true;
    default:
        return false;
    }
}

size_t Session::Head(const Frame& header, uint32_t)
{
    // A page's head, and for a reported person her record (the line about a refused one names her).
    return header.type == SEARCH_DATA && !(header.flags & kFlagResponse) ? kSearchDataHead + kPersonSize : 0;
}

Admission Session::Admit(const Frame& header, uint32_t length, const uint8_t* head, size_t n)
{
    if (header.flags & kFlagResponse) {
        if (length > kMaxAnswerPayload) return Admission::Malformed;
        // The answer of a call that gave up is read past.
        std::lock_guard<std::mutex> lock(mu_);
        return pending_.count(header.seq) ? Admission::Take : Admission::Skip;
    }
    if (!TakenFromTerminals(header.type)) return Admission::Skip;
    if (header.type == SEARCH_DATA && n >= kSearchDataHead) {
        Parser p(head, n);
        const int32_t type = p.I32();
        const uint32_t id = p.U32(), word = p.U32(), first = p.U32(), count = p.U32();
        if (ExpectsPage(id, word, first, count)) {
            // An asked page: as large as its type allows.
        } else if (centre_ && id == 0 && type == 0) {
            if (length > kMaxReportPayload) {
                // Named by her ID number (printable ASCII, anything else '?') and customize id, when they came.
                std::string idNumber;
                uint32_t customizeId = 0;
                if (n == kSearchDataHead + kPersonSize) {
                    const uint8_t* person = head + kSearchDataHead;
                    for (size_t i = 0; i < sizeof(_stPersonItem::szIDCard); ++i) {
                        const uint8_t c = person[offsetof(_stPersonItem, szIDCard) + i];
                        if (c == 0) break;
                        idNumber += c >= 0x20 && c < 0x7F ? char(c) : '?';
                    }
                    customizeId = le::Get32(person + offsetof(_stPersonItem, dwCustomizeID));
                }
                RefusalLog().Line(NowMs(), peer_,
                                  "terminal %d at %s: the person it registered with ID number \"%s\" and customize "
                                  "id %u came in a report of %u bytes; her picture was read past unkept: a report "
                                  "carries her record and a picture of at most %u bytes",
                                  terminalId_, peer_.c_str(), idNumber.c_str(), customizeId, length,
                                  kMaxReportedPicture);
                // Her record is handed on alone, as a report without a picture: her terminal knows her by
                // her customize id, and the platform must know it too.
                if (n == kSearchDataHead + kPersonSize) {
                    skippedReport_.assign(head, head + n);
                    le::Put32(&skippedReport_[16], 1);                                     // one person
                    le::Put32(&skippedReport_[20], uint32_t(kPersonSize));                 // of her record alone
                    le::Put32(&skippedReport_[kSearchDataHead + kPicSizeOffset], 0);        // and no picture
                }
                return Admission::Skip;
            }
        } else {
            LogLimited("unasked page", "a search page nobody asked for was read past (type %d)", type);
            return Admission::Skip;
        }
    }
    if (header.type != EVENT && header.type != SEARCH_DATA && header.type != REC_FILE_LIST &&
        header.type != REC_FRAME)
        return Admission::Take;  // small control frames
    readRoom_ = Frames().TryTake(length, account_);
    if (readRoom_.Bytes() != length) {
        // While it waits for room, the terminal still hears the heartbeat, and a session that ends
        // (or a terminal that hangs up) stops the wait.
        auto tick = [this] { HeartbeatIfDue(); };
        auto stop = [this] {
            {
                std::lock_guard<std::mutex> lock(mu_);
                if (closed_) return true;
            }
            return link_.PeerGone();
        };
        readRoom_ = Frames().Take(length, account_, stop, tick, std::min(heartbeatMs_, 1000));
        if (readRoom_.Bytes() != length) return Admission::Closed;
    }
    Frames().Arriving(arrival_, readRoom_, link_);
    arriving_ = true;
    return Admission::Take;
}

bool Session::Arriving(const Frame&, size_t have, uint32_t)
{
    HeartbeatIfDue();
    return !arriving_ || Frames().Progress(arrival_, have);
}

void Session::NoteCut(Link::ReadResult r, const Frame& f, bool budgeted)
{
    char words[96];
    const Link::Partial part = link_.LastPartial();
    if (budgeted)
        std::snprintf(words, sizeof words, "%s %zu B: %zu in, %lld B/s", TypeName(f.type).c_str(), arrival_.Bytes(),
                      arrival_.Got(), static_cast<long long>(std::max<int64_t>(arrival_.Pace(), 0)));
    else if (part.header < kHeaderSize)
        std::snprintf(words, sizeof words, "a header: %zu of %zu B in", part.header, kHeaderSize);
    else
        std::snprintf(words, sizeof words, "%s %u B: %zu in", TypeName(f.type).c_str(), part.length, part.payload);
    const bool late = r == Link::ReadResult::Late;
    {
        std::lock_guard<std::mutex> lock(mu_);
        cut_ = {late ? ORV_OFFLINE_FRAME_LATE : ORV_OFFLINE_FRAME_SLOW, words};
    }
    GivenUp();
    // One line a cut; a terminal that has its frames cut again and again, a line a period.
    const std::string kind = std::string(late ? "late frame " : "slow frame ") + std::to_string(terminalId_);
    if (late) {
        LogLimited(kind, "terminal %d at %s: a frame (%s) did not come whole within %d ms; connection closed",
                   terminalId_, peer_.c_str(), words, link_.FrameDeadline());
    } else {
        LogLimited(kind,
                   "terminal %d at %s: a frame (%s since its first byte) would not have come whole within %d ms of "
                   "its first byte while another frame waited for room; connection closed",
                   terminalId_, peer_.c_str(), words, link_.FrameDeadline());
    }
}

bool Session::HandleFrame(Frame& f)
{
    auto self = shared_from_this();
    switch (f.type) {
    case HEARTBEAT:
        return true;
    case BYE:
        return false;
    case EVENT:
        return OnEvent(f);
    case SEARCH_DATA:
        return OnSearchData(f);
    case REC_FILE_LIST: {
        Parser p(f.payload);
        int32_t count = p.I32();
        if (!p.Ok() || count < 0 || size_t(count) > p.Remaining() / sizeof(_stRecFileItem) ||
            p.Remaining() != size_t(count) * sizeof(_stRecFileItem)) {
            LogLimited("file list", "file list with inconsistent length dropped");
            return true;
        }
        auto data = std::make_shared<std::vector<uint8_t>>(f.payload.begin() + 4, f.payload.end());
        uint32_t seq = f.seq;
        size_t bytes = data->size();
        PostData([self, data, count, seq] {
            // Only the answer its search still waits for: one after the time-out is dropped.
            if (!self->AwaitsAsync(seq)) return;
            if (auto cb = gFileListCb.load()) {
                CallbackScope scope;
                cb(self->Handle(), reinterpret_cast<const char*>(data->data()), count);
            }
            self->CompleteAsync(seq);
        }, bytes);
        return true;
    }
    case REC_FRAME: {
        if (f.payload.size() < sizeof(_stStreamBlock) ||
            le::Get32(&f.payload[4]) != f.payload.size() - sizeof(_stStreamBlock)) {
            LogLimited("stream block", "stream block with inconsistent length dropped");
            return true;
        }
        auto data = std::make_shared<Bytes>(std::move(f.payload));
        size_t bytes = data->size();
        const uint32_t seq = f.seq;
        PostData([self, data, seq] {
            if (!orv::playback::Current(self->Id(), seq)) return;  // a stopped or replaced playback
            if (auto cb = gFrameCb.load()) {
                CallbackScope scope;
                cb(self->Handle(), data->data());
            }
        }, bytes);
        return true;
    }
    case UPGRADE_MSG: {
        Parser p(f.payload);
        int32_t code = p.I32();
        if (!p.Ok()) return true;
        std::lock_guard<std::mutex> lock(mu_);
        if (upgrading) {
            upgradeMsgs.push_back(code);
            cv_.notify_all();
        }
        return true;
    }
    default:
        if (!(f.flags & kFlagAsync) && f.seq != 0) return Answer(f.type, f.seq, Builder().I32(ORV_ERROR).Take());
        return true;
    }
}

bool Session::OnEvent(Frame& f)
{
    Parser p(f.payload);
    int32_t type = p.I32();
    uint32_t recLen = p.U32();
    const uint8_t* rec = p.Bytes(recLen);
    uint32_t picLen = p.U32();
    const uint8_t* pic = p.Bytes(picLen);
    bool ok = p.Ok() && p.Remaining() == 0 && recLen <= sizeof(_stRecordItem);
    if (ok && type == kEventPass)
        ok = recLen == sizeof(_stRecordItem) && le::Get32(rec + offsetof(_stRecordItem, dwImageSize1)) == picLen;
    if (ok && type == kEventSnap)
        ok = recLen == sizeof(_stSnapItem) && le::Get32(rec + offsetof(_stSnapItem, dwImageSize)) == picLen;
    if (!ok) {
        LogLimited("event", "event with inconsistent lengths dropped");
        return Answer(EVENT, f.seq, Builder().I32(ORV_RECV_DATA_ERROR).Take());
    }
    // The callback gets the picture in place inside the frame's payload, which then goes
    // back to the reader's buffers.
    auto item = std::make_shared<EventItem>();
    le::Put32(item->event.data(), uint32_t(type));
    std::memcpy(item->event.data() + offsetof(_stDeviceEvent, stRecord), rec, recLen);
    item->pictureOffset = size_t(pic ? pic - f.payload.data() : 0);
    item->payload = std::move(f.payload);
    auto self = shared_from_this();
    uint32_t seq = f.seq;
    size_t bytes = item->payload.capacity();
    // The answer is what the platform made of the event (stored, not stored, not online);
    // an event dropped with its session gets none and stays with its terminal.
    return PostData([self, item, seq] {
        int r = 0;
        if (auto cb = gEventCb.load()) {
            CallbackScope scope;
            tEventTicket = seq;
            r = cb(self->Handle(), item->event.data(),
                   reinterpret_cast<const char*>(item->payload.data() + item->pictureOffset));
            tEventTicket = 0;
        }
        // A later answer comes through ORVANTIS_ext_ConfirmEvent.
        if (seq && r != ORV_EVENT_LATER) self->Answer(EVENT, seq, Builder().I32(r).Take());
        self->GiveBack(std::move(item->payload));
    }, bytes);
}

bool Session::OnSearchData(Frame& f)
{
    Parser p(f.payload);
    int32_t type = p.I32();
    uint32_t searchId = p.U32(), word = p.U32(), first = p.U32();
    uint32_t count = p.U32();
    uint32_t len = p.U32();
    const uint8_t* data = p.Bytes(len);
    if (!p.Ok() || p.Remaining() != 0) {
        LogLimited("search data", "search data with inconsistent length dropped");
        return true;
    }
    // A terminal reports each person registered at it as a page of type 0 under search id 0, which
    // no search has. Only on the centre link has the terminal proved the account (in its HELLO)
    // before it sent anything, so only there is the report taken as an asked page is, item by item
    // under the same checks; on a link the platform opened, the peer proved nothing. Any other page
    // nobody asked for is dropped.
    if (!TakePage(searchId, word, first, count) && !(centre_ && searchId == 0 && type == 0)) {
        LogLimited("unasked page", "a search page nobody asked for was dropped (type %d)", type);
        return true;
    }
    // Walk the items: every size must fit what is left.
    std::vector<std::pair<size_t, size_t>> persons;  // offset, length (type 0)
    size_t off = 0;
    for (uint32_t i = 0; i < count; ++i) {
        size_t head = type == 0 ? kPersonSize : type == 20 ? sizeof(_stSnapItem) : sizeof(_stRecordItem);
        if (type != 0 && type != 18 && type != 19 && type != 20) break;
        if (len - off < head) { off = SIZE_MAX; break; }
        uint64_t extra;
        if (type == 0) {
            int32_t s = le::GetI32(data + off + kPicSizeOffset);
            extra = s < 0 ? UINT64_MAX : uint64_t(s);
        } else if (type == 20) {
            extra = le::Get32(data + off + offsetof(_stSnapItem, dwImageSize));
        } else {
            extra = uint64_t(le::Get32(data + off + offsetof(_stRecordItem, dwImageSize1))) +
                    le::Get32(data + off + offsetof(_stRecordItem, dwImageSize2));
        }
        if (extra > len - off - head) { off = SIZE_MAX; break; }
        if (type == 0) persons.emplace_back(off, head + size_t(extra));
        off += head + size_t(extra);
    }
    if (off != len) {
        LogLimited("search items", "search data page of type %d with inconsistent items dropped", type);
        return true;
    }
    // The callback gets the items in place inside the frame's payload.
    const size_t at = size_t(data - f.payload.data());
    auto page = std::make_shared<Bytes>(std::move(f.payload));
    auto self = shared_from_this();
    const size_t bytes = page->capacity();
    return PostData([self, page, at, len, type, persons] {
        auto cb = gSearchCb.load();
        if (!cb) return;
        CallbackScope scope;
        const char* base = reinterpret_cast<const char*>(page->data() + at);
        if (type == 0) {
            for (auto [o, n] : persons) cb(self->Handle(), 0, base + o, int(n));
        } else {
            cb(self->Handle(), type, base, int(len));
        }
    }, bytes);
}

}  // namespace orv::lib
