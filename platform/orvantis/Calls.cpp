// The calls a page makes on a terminal's handle: logon and logoff, parameters, persons, searches,
// upgrades and recorded video, and the callbacks they report through.
#include <algorithm>
#include <fstream>
#include <set>
#include <utility>

#include "platform/orvantis/Options.h"
#include "platform/orvantis/Playback.h"
#include "platform/orvantis/Session.h"

using namespace orv::lib;

namespace {

constexpr int32_t kMaxPicture = 16 * 1024 * 1024;
constexpr size_t kImportBatchBytes = 10485760;
constexpr int64_t kMaxUpgradeFile = 64ll * 1024 * 1024;
constexpr size_t kUpgradeChunk = 64 * 1024;

// Result of a response frame: its leading i32, or 85 when it is too short.
int ResultOf(const Frame& f)
{
    if (f.payload.size() < 4) return ORV_RECV_DATA_ERROR;
    return le::GetI32(f.payload.data());
}

// A call whose response carries only a result.
int SimpleCall(void* handle, uint16_t type, const std::vector<uint8_t>& payload)
{
    auto s = Lookup(handle);
    if (!s) return ORV_BREAK_LINK;
    Frame resp;
    int r = s->Call(type, payload, GetOptions().requestMs, &resp);
    return r == ORV_OK ? ResultOf(resp) : r;
}

// The person record and its picture as sent: person[512], u32 length, picture. False when the
// picture size is out of range or the picture is missing.
bool AppendPerson(Builder& b, const void* person, const char* picture)
{
    if (!person) return false;
    int32_t size = le::GetI32(static_cast<const uint8_t*>(person) + kPicSizeOffset);
    if (size < 0 || size > kMaxPicture || (size > 0 && !picture)) return false;
    b.Bytes(person, kPersonSize).U32(uint32_t(size)).Bytes(picture, size_t(size));
    return true;
}

int PersonCall(void* handle, uint16_t type, const void* person, const char* picture)
{
    auto s = Lookup(handle);
    if (!s) return ORV_BREAK_LINK;
    Builder b;
    if (!AppendPerson(b, person, picture)) return ORV_ERROR;
    Frame resp;
    int r = s->Call(type, b.Data(), GetOptions().requestMs, &resp);
    return r == ORV_OK ? ResultOf(resp) : r;
}

// The whole wait of a batch of bytes: request_ms and import_ms_per_mib for each MiB it carries to
// answer, and import_end_ms more before the terminal is given up.
int BatchWaitMs(const Options& o, size_t bytes)
{
    const int64_t ms = int64_t(o.requestMs) + int64_t(bytes) * o.importMsPerMiB / (1024 * 1024) + o.importEndMs;
    return int(std::clamp<int64_t>(ms, 0, INT32_MAX));
}

// A call of a transfer whose answer the terminal is owed once it has what was sent (a batch's close, the
// transfer's end). The thread's stop does not end it while the terminal takes the bytes: once it has them
// all (its end acknowledged them), the answer is waited for within the call's own answer time, so that a
// stopped transfer counts what the terminal stored as it answers. Bytes that stay unacknowledged for
// kStillMs (longer than any delayed acknowledgement) end the call at the stop, as any stopped send; so does
// the call's answer time, counted from the stop. A stop check that says 2 (the operator stopped again: the
// answer is waited for no more) ends the call at once, as the program's close does. Installed for the call
// as the thread's stop (tCallStop); the thread's own stop comes back after it.
class OwedAnswer {
public:
    OwedAnswer(Session& s, int answerMs) : s_(s), outer_(tCallStop), answerMs_(answerMs)
    {
        if (outer_.check) tCallStop = {&OwedAnswer::Check, this};
    }
    ~OwedAnswer() { tCallStop = outer_; }
    OwedAnswer(const OwedAnswer&) = delete;
    OwedAnswer& operator=(const OwedAnswer&) = delete;

private:
    static constexpr int64_t kStillMs = 1000;
    static int Check(void* self) { return static_cast<OwedAnswer*>(self)->Stopped() ? 1 : 0; }
    bool Stopped()
    {
        // Asked at least every 100 ms while the call sends or waits: whether the bytes moved is seen
        // before the stop comes too.
        const int64_t now = NowMs();
        const size_t left = s_.GetLink().Unacknowledged();
        if (left == 0 || left < left_ || movedMs_ == 0) movedMs_ = now;
        left_ = left;
        const int stop = outer_.check(outer_.context);
        if (stop == 0) return false;
        if (stop >= 2) return true;
        if (stopMs_ == 0) stopMs_ = now;
        if (now - stopMs_ >= answerMs_) return true;
        return left > 0 && now - movedMs_ >= kStillMs;
    }

    Session& s_;
    const CallStop outer_;
    const int answerMs_;
    size_t left_ = SIZE_MAX;
    int64_t movedMs_ = 0;
    int64_t stopMs_ = 0;
};

// A call of a transfer that is owed its answer (OwedAnswer): its result as Session::Call gives it.
int OwedCall(Session& s, uint16_t type, const std::vector<uint8_t>& payload, int answerMs, Frame* resp)
{
    OwedAnswer owed(s, answerMs);
    return s.Call(type, payload, answerMs, resp);
}

// Closes the open batch (its persons went as parts); the batch's result. The batch is given its whole
// wait to answer (from its last byte, or from when its bytes stopped moving: Session::Call), before
// anything else goes to the terminal, a stop of the thread notwithstanding once the terminal has it
// whole (OwedAnswer). Only a batch without an answer within that wait gives 500 and the terminal up: the
// transfer sends it no more (ORVANTIS_ImportPerson).
int CloseImportBatch(Session& s)
{
    const Options o = GetOptions();
    const uint32_t count = s.importCount;
    const size_t bytes = s.importWire + 4;
    s.importCount = 0;
    s.importBytes = 0;
    s.importWire = 0;
    Frame resp;
    const int r = OwedCall(s, IMPORT_BATCH, Builder().U32(count).Take(), BatchWaitMs(o, bytes), &resp);
    if (r == ORV_TIMEOUT) s.importGivenUp = true;
    return r == ORV_OK ? ResultOf(resp) : r;
}

// A session given up in a transfer: its link ended with it (the terminal took nothing of a batch for its
// whole wait) or goes on; its calls of the transfer are answered as a session given up, until its end.
void GiveUp(Session& s)
{
    s.importGivenUp = true;
    if (!s.Usable()) RememberGivenUp(s.Id());
}

// The result of an import call on a handle that names no usable session: 500 for a session given up (by a
// rule of its link, or in its transfer; forget: its transfer ends), else 84.
int GoneResult(void* handle, bool forget) { return WasGivenUp(handle, forget) ? ORV_TIMEOUT : ORV_BREAK_LINK; }

// A transfer that the calling thread's stop ended before its terminal had its end ends the link too:
// the terminal drops the open batch with it.
int EndedByStop(Session& s, int r)
{
    if (r == ORV_BREAK_LINK && StopAsked()) s.Close();
    return r;
}

void UpgradeWorker(std::shared_ptr<Session> s, std::string path)
{
    auto report = [&](int code) {
        if (auto cb = gUpgradeCb.load()) {
            CallbackScope scope;
            cb(s->Handle(), code);
        }
    };
    auto finish = [&](int code) {
        report(code);
        s->upgrading = false;
    };
    std::ifstream in(path, std::ios::binary);
    if (!in) return finish(ORV_UPGRADE_FILE_PATH);
    in.seekg(0, std::ios::end);
    int64_t total = in.tellg();
    in.seekg(0);
    if (total <= 0 || total > kMaxUpgradeFile) return finish(ORV_UPGRADE_FILE_LENGTH);
    Options o = GetOptions();
    int64_t deadline = NowMs() + o.upgradeMs;
    auto failed = [&](int callResult, const Frame& resp) {
        int r = callResult == ORV_OK ? ResultOf(resp) : callResult;
        if (r == ORV_OK) return 0;
        if (r == ORV_USER_PASSWORD_ERROR || r == ORV_UPGRADE_FILE_LENGTH) return r;
        return int(ORV_CONNECT_ERROR);
    };
    std::string name = path.substr(path.find_last_of('/') + 1);
    Frame resp;
    int r = s->Call(UPGRADE_BEGIN, Builder().U32(0).U64(uint64_t(total)).Text(name, 64).Take(), o.requestMs, &resp);
    if (int code = failed(r, resp)) return finish(code);
    std::vector<uint8_t> chunk(kUpgradeChunk);
    uint32_t crc = 0;
    for (int64_t off = 0; off < total;) {
        size_t n = size_t(std::min<int64_t>(int64_t(kUpgradeChunk), total - off));
        if (!in.read(reinterpret_cast<char*>(chunk.data()), std::streamsize(n))) return finish(ORV_UPGRADE_FILE_PATH);
        crc = Crc32(chunk.data(), n, crc);
        Builder b;
        b.U64(uint64_t(off)).Bytes(chunk.data(), n);
        r = s->Call(UPGRADE_DATA, b.Data(), o.requestMs, &resp);
        if (int code = failed(r, resp)) return finish(code);
        off += int64_t(n);
    }
    r = s->Call(UPGRADE_END, Builder().U32(crc).Take(), o.requestMs, &resp);
    if (int code = failed(r, resp)) return finish(code);
    for (;;) {
        int code = 0;
        if (!s->NextUpgradeMsg(&code, deadline)) return finish(ORV_CONNECT_ERROR);
        if (code == ORV_UPGRADE_IN_PROGRESS) {
            report(code);
            continue;
        }
        return finish(code);
    }
}

}  // namespace

extern "C" {

int ORVANTIS_SetSearchCallbak(SearchDataCallback cb)
{
    gSearchCb = cb;
    return ORV_OK;
}

int ORVANTIS_LogonServer(const char* ip, int port, const char* user, const char* password, void** handle)
{
    if (!ip || !handle) return ORV_ERROR;
    *handle = nullptr;
    Options o = GetOptions();
    // No session holds the connection until the terminal took the logon: the link's stop and the
    // thread's are asked here.
    const uint64_t stops = gLinkStops;
    const std::function<bool()> stopped = [stops] { return gLinkStops != stops || StopAsked(); };
    if (stopped()) return ORV_BREAK_LINK;
    int fd = Connect(ip, port, o.connectMs, {}, stopped);
    if (fd < 0) return stopped() ? ORV_BREAK_LINK : ORV_CONNECT_ERROR;
    auto link = std::make_unique<Link>(fd);
    const int64_t deadline = NowMs() + o.requestMs;
    auto failed = [&](Link::ReadResult r) {
        return stopped()                        ? ORV_BREAK_LINK
               : r == Link::ReadResult::Timeout ? ORV_TIMEOUT
               : r == Link::ReadResult::Closed  ? ORV_CONNECT_ERROR
                                                : ORV_RECV_DATA_ERROR;
    };
    // The next frame, its wait cut into looks at the stops.
    auto next = [&](Frame& f) {
        for (;;) {
            const int64_t left = deadline - NowMs();
            if (left <= 0) return Link::ReadResult::Timeout;
            const auto r = link->Read(f, int(std::min<int64_t>(left, Link::kSendLookMs)));
            if (r != Link::ReadResult::Timeout || stopped()) return r;
        }
    };
    // The terminal speaks first: its challenge, which the LOGON answers with the account's proof.
    Frame f;
    auto r = next(f);
    if (r != Link::ReadResult::Ok) return failed(r);
    if (f.type != CHALLENGE || (f.flags & kFlagResponse) || f.payload.size() != kChallengeSize)
        return ORV_RECV_DATA_ERROR;
    Builder b;
    b.Text(user ? user : "", kLogonProvenSize);
    const std::string_view secret(password ? password : "", password ? strnlen(password, 63) : 0);
    const auto proof = LogonProof(secret, f.payload.data() + 4, b.Data().data(), b.Size());
    b.Bytes(proof.data(), proof.size());
    if (!link->Send(LOGON, 0, 1, b.Take())) return ORV_CONNECT_ERROR;
    for (;;) {
        r = next(f);
        if (r != Link::ReadResult::Ok) return failed(r);
        if (f.type == LOGON && (f.flags & kFlagResponse) && f.seq == 1) break;
    }
    int result = ResultOf(f);
    if (result != ORV_OK) return result;
    // The session takes the connection over, with anything the terminal sent after its answer.
    std::vector<uint8_t> readAhead;
    int own = link->Release(&readAhead);
    link.reset();
    auto s = NewSession(false, own, std::move(readAhead), nullptr, ip);
    s->MarkUsable();
    if (!s->Start(o.heartbeatMs, o.deadMs, o.frameMs)) return ORV_CONNECT_ERROR;
    // Made while the link stopped: it goes as the link's other sessions went.
    if (gLinkStops != stops) {
        s->Close();
        return ORV_BREAK_LINK;
    }
    *handle = s->Handle();
    return ORV_OK;
}

int ORVANTIS_LogoffServer(void* handle)
{
    auto s = Lookup(handle);
    if (!s) return ORV_ERROR;
    Frame resp;
    s->Call(LOGOFF, {}, std::min(GetOptions().requestMs, 1000), &resp);
    s->Close();
    return ORV_OK;
}

int ORVANTIS_GetServerConfig(void* handle, int command, void* block, int* size)
{
    auto s = Lookup(handle);
    if (!s) return ORV_BREAK_LINK;
    if (!size || *size < 0 || (*size > 0 && !block)) return ORV_ERROR;
    Frame resp;
    int r = s->Call(GET_CONFIG, Builder().I32(command).U32(uint32_t(*size)).Take(), GetOptions().requestMs, &resp);
    if (r != ORV_OK) return r;
    Parser p(resp.payload);
    int result = p.I32();
    uint32_t reported = p.U32();
    if (!p.Ok()) return ORV_RECV_DATA_ERROR;
    if (result != ORV_OK) return result;
    const uint8_t* data = p.Bytes(reported);
    if (!data || reported > uint32_t(INT32_MAX)) return ORV_RECV_DATA_ERROR;
    std::memcpy(block, data, std::min<size_t>(reported, size_t(*size)));
    *size = int(reported);
    return result;
}

int ORVANTIS_SetServerConfig(void* handle, int command, const void* block, int size)
{
    if (!Lookup(handle)) return ORV_BREAK_LINK;
    if (size < 0 || size > 65536 || (size > 0 && !block)) return ORV_ERROR;
    return SimpleCall(handle, SET_CONFIG, Builder().I32(command).U32(uint32_t(size)).Bytes(block, size_t(size)).Take());
}

int ORVANTIS_AddPerson(void* handle, const void* person, const char* picture)
{
    return PersonCall(handle, ADD_PERSON, person, picture);
}

int ORVANTIS_EditPerson(void* handle, const void* person, const char* picture)
{
    return PersonCall(handle, EDIT_PERSON, person, picture);
}

int ORVANTIS_DelPerson(void* handle, unsigned int customizeId, int flag)
{
    return SimpleCall(handle, DEL_PERSON, Builder().U32(customizeId).I32(flag).Take());
}

int ORVANTIS_BatchDelPerson(void* handle, const char* ids, int count, int flag)
{
    if (!Lookup(handle)) return ORV_BREAK_LINK;
    if (!ids || count < 0) return ORV_ERROR;
    size_t len = ::strnlen(ids, kMaxPayload / 2);
    return SimpleCall(handle, BATCH_DEL_PERSON, Builder().I32(count).I32(flag).U32(uint32_t(len)).Bytes(ids, len).Take());
}

int ORVANTIS_ImportReqCount(void* handle, unsigned int* freeCount)
{
    auto s = Lookup(handle);
    if (!s) return ORV_BREAK_LINK;
    Frame resp;
    int r = s->Call(IMPORT_REQ_COUNT, {}, GetOptions().requestMs, &resp);
    if (r != ORV_OK) return r;
    Parser p(resp.payload);
    int result = p.I32();
    uint32_t n = p.U32();
    if (!p.Ok()) return ORV_RECV_DATA_ERROR;
    if (freeCount) *freeCount = n;
    return result;
}

int ORVANTIS_ImportPerson(void* handle, const void* person, const char* picture)
{
    auto s = Lookup(handle);
    if (!s) return GoneResult(handle, false);
    if (!person) return ORV_ERROR;
    const int32_t size = le::GetI32(static_cast<const uint8_t*>(person) + kPicSizeOffset);
    if (size < 0 || size > kMaxPicture || (size > 0 && !picture)) return ORV_ERROR;
    const size_t counted = size_t(kPersonSize) + size_t(size);
    std::lock_guard<std::mutex> lock(s->importMu);
    // A terminal given up on gets nothing more of this transfer: the person is refused, not sent.
    if (s->importGivenUp) return ORV_TIMEOUT;
    int result = ORV_OK;
    const bool closed = s->importCount > 0 && s->importBytes + counted > kImportBatchBytes;
    if (closed) {
        result = EndedByStop(*s, CloseImportBatch(*s));
        if (s->importGivenUp || result == ORV_BREAK_LINK) return result;
    }
    // The person goes now, the first or the next of the open batch; the terminal is given the batch's
    // whole wait to take her bytes. After the thread's stop she does not go (or is stopped half-way, and
    // the link ends): a batch this call closed keeps its result, which its answer gave.
    uint8_t length[4];
    le::Put32(length, uint32_t(size));
    const size_t part = counted + sizeof length;
    const int sent = s->SendUnanswered(IMPORT_PART, {{person, size_t(kPersonSize)}, {length, sizeof length},
                                                     {picture, size_t(size)}},
                                       BatchWaitMs(GetOptions(), s->importWire + part));
    if (sent == ORV_TIMEOUT) {
        GiveUp(*s);
        // A batch this call closed keeps its result; this person and the later ones are refused.
        return closed ? result : ORV_TIMEOUT;
    }
    // Not sent: a stop before her first byte leaves the link to ImportEnd, which closes the open batch; one
    // half-way ended the link (SendUnanswered).
    if (sent != ORV_OK) return closed ? result : sent;
    s->importCount++;
    s->importBytes += counted;
    s->importWire += part;
    return result;
}

int ORVANTIS_ImportEnd(void* handle)
{
    auto s = Lookup(handle);
    if (!s) return GoneResult(handle, true);
    std::lock_guard<std::mutex> lock(s->importMu);
    int batch = !s->importGivenUp && s->importCount > 0 ? EndedByStop(*s, CloseImportBatch(*s)) : 0;
    // The next ImportPerson starts a new transfer.
    const bool givenUp = std::exchange(s->importGivenUp, false);
    s->importCount = 0;
    s->importBytes = 0;
    s->importWire = 0;
    if (batch == ORV_BREAK_LINK) return batch;
    Frame resp;
    int r = EndedByStop(*s, OwedCall(*s, IMPORT_END, {}, GetOptions().requestMs, &resp));
    int end = r == ORV_OK ? ResultOf(resp) : r;
    if (givenUp) return ORV_TIMEOUT;
    // A refused last batch is the answer; after an accepted one, the terminal's end of the transfer is.
    return batch != 0 && batch != ORV_OK ? batch : end;
}

int ORVANTIS_SearchAll(void* handle, const void* cond, void* result)
{
    auto s = Lookup(handle);
    if (!s) return ORV_BREAK_LINK;
    if (!cond || !result) return ORV_ERROR;
    Frame resp;
    int r = s->Call(SEARCH_ALL, Builder().Bytes(cond, sizeof(_stSearchAllCond)).Take(), GetOptions().requestMs, &resp);
    if (r != ORV_OK) return r;
    Parser p(resp.payload);
    int code = p.I32();
    if (!p.Ok()) return ORV_RECV_DATA_ERROR;
    if (const uint8_t* res = p.Bytes(sizeof(_stSearchAllResult))) std::memcpy(result, res, sizeof(_stSearchAllResult));
    else if (code == ORV_OK) return ORV_RECV_DATA_ERROR;
    return code;
}

int ORVANTIS_ReadDataItem(void* handle, const void* req)
{
    auto s = Lookup(handle);
    if (!s) return ORV_BREAK_LINK;
    if (!req) return ORV_ERROR;
    _stReadDataItemReq page;
    std::memcpy(&page, req, sizeof page);
    s->ExpectPage(page);
    int r = SimpleCall(handle, READ_DATA_ITEM, Builder().Bytes(req, sizeof(_stReadDataItemReq)).Take());
    if (r != ORV_OK) s->ForgetPage(page);
    return r;
}

int ORVANTIS_FileMsgCallback(UpgradeMessageCallback cb)
{
    gUpgradeCb = cb;
    return ORV_OK;
}

int ORVANTIS_FileUpGrade(void* handle, int type, const char* path)
{
    auto s = Lookup(handle);
    if (!s || s->upgrading.exchange(true)) return ORV_UPGRADE_REFUSED;
    std::string p = path ? path : "";
    if (!AllThreads().Start([s, p] { UpgradeWorker(s, p); })) {
        s->upgrading = false;
        return ORV_UPGRADE_REFUSED;
    }
    return ORV_OK;
}

int ORVANTIS_SetRecFilehDataCallbak(RecordedFrameCallback cb)
{
    gFrameCb = cb;
    return ORV_OK;
}

int ORVANTIS_SetRecFilehSeacrhCallbak(RecordedFileListCallback cb)
{
    gFileListCb = cb;
    return ORV_OK;
}

int ORVANTIS_SearchRecFile(void* handle, const void* query, int flag)
{
    auto s = Lookup(handle);
    if (!s) return ORV_BREAK_LINK;
    if (!query) return ORV_ERROR;
    Options o = GetOptions();
    int64_t start = NowMs();
    std::shared_ptr<Waiter> list;
    uint32_t seq = 0;
    Frame resp;
    int r = s->Call(SEARCH_REC_FILE, Builder().Bytes(query, sizeof(_stRecFileQuery)).I32(flag).Take(), o.recSearchMs,
                    &resp, &list, &seq);
    if (r != ORV_OK) return r;
    int result = ResultOf(resp);
    if (result != ORV_OK) {
        s->WaitAsync(seq, list, 0);
        return result;
    }
    return s->WaitAsync(seq, list, int(std::max<int64_t>(0, o.recSearchMs - (NowMs() - start))));
}

int ORVANTIS_PlayBackByTime(void* handle, const void* request, int flag)
{
    auto s = Lookup(handle);
    if (!s) return ORV_BREAK_LINK;
    if (!request) return ORV_ERROR;
    orv::playback::Begin(s->Id(), s->NextSeq());
    return SimpleCall(handle, PLAYBACK_BY_TIME, Builder().Bytes(request, sizeof(_stPlayBackRequest)).I32(flag).Take());
}

int ORVANTIS_PlayBackControl(void* handle, int code, int value)
{
    return SimpleCall(handle, PLAYBACK_CONTROL, Builder().I32(code).I32(value).Take());
}

int ORVANTIS_PlayBackStop(void* handle)
{
    if (auto s = Lookup(handle)) orv::playback::Stop(s->Id());
    return SimpleCall(handle, PLAYBACK_STOP, {});
}

unsigned int ORVANTIS_ext_EventTicket(void)
{
    return tEventTicket;
}

int ORVANTIS_ext_ConfirmEvent(void* handle, unsigned int ticket, int answer)
{
    auto s = Lookup(handle);
    if (!s || ticket == 0) return ORV_BREAK_LINK;
    return s->Answer(EVENT, ticket, Builder().I32(answer).Take()) ? ORV_OK : ORV_BREAK_LINK;
}

void ORVANTIS_ext_LogRefused(const char* address, const char* text)
{
    RefusalLog().Line(NowMs(), address ? address : "", "%s", text ? text : "");
}

int ORVANTIS_ext_SetStopCheck(OrvantisStopCheck check, void* context)
{
    tCallStop = {check, context};
    return ORV_OK;
}

int ORVANTIS_ext_SetOptions(const char* options)
{
    return ApplyOptions(options ? options : "") ? ORV_OK : ORV_ERROR;
}

}  // extern "C"
