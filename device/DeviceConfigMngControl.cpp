/*
 * Sends configuration reads, saves, commands and upgrades to a terminal and reports how they
 * ended. A ConfigSession queues requests, and one worker thread serves them in order, so slow
 * terminal calls do not run on the caller's thread. Session and worker share one State: mu guards
 * the queue and handle, deliverMu guards the callbacks. A generation number outdates reads when a
 * newer read or save is queued, and a binding number tells which handle a result belongs to. After
 * Close no callback runs, though the worker may still be finishing.
 */
#include "device/DeviceConfigMngControl.h"

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>

#include "platform/orvantis/OrvantisApi.h"
#include "platform/orvantis/LittleEndian.h"
#include "platform/win/Log.h"
#include "platform/win/Workers.h"
#include "platform/text/Language.h"
#include "store/Redundance.h"
#include "platform/text/Text.h"

// ---- CDeviceConfigMngControl ----------------------------------------------------------------------

namespace {

// The two texts of the type-10 line are held in 31 and 9 bytes and the line in 63, each cut at a
// character boundary.
std::string ParamLogLine(int code)
{
    std::string what = GetLangText("Device param setting", "SYSTEM LOG");
    std::string command = GetLangText("Commond", "SYSTEM LOG");
    what.resize(AnsiPrefixLength(what, 31));
    command.resize(AnsiPrefixLength(command, 9));
    std::string line = what + "," + command + ":" + std::to_string(code);
    // The parts already fit: at most 31 + 1 + 9 + 1 bytes and 11 for the number make 53, so this
    // cut is only a last bound.
    line.resize(AnsiPrefixLength(line, 63));
    return line;
}

}  // namespace

int CDeviceConfigMngControl::SetServerConfig(void* handle, int code, const void* block, int size)
{
    const int result = ORVANTIS_SetServerConfig(handle, code, block, size);
    // Failed sends are logged too, with 1 as the last value instead of 0. The line names the code
    // alone, never the block's contents, which may hold a password.
    CRedundance::WriteSystemLogText(ParamLogLine(code).c_str(), 10, 0, result == 1 ? 0 : 1);
    return result;
}

int CDeviceConfigMngControl::StartUpgrade(void* handle, const char* path)
{
    CRedundance::WriteSystemLog(LANG_KEY("File upgrade", "SYSTEM LOG"), 11, 0, 0);
    // Registered before the upgrade starts, so that an early message already finds its receiver.
    // The return value below tells only how the start went; the outcome comes through
    // OnUpgradeMessage.
    ORVANTIS_FileMsgCallback(&CDeviceConfigMngControl::OnUpgradeMessage);
    return ORVANTIS_FileUpGrade(handle, 0, path);
}

void CDeviceConfigMngControl::SetResultCallback(void* handle, ResultCallback callback)
{
    std::lock_guard<std::mutex> lock(m_lock);
    // Read before the move on the next line, which would leave the callback's state unspecified.
    // An empty callback also clears the handle.
    m_hResultHandle = callback ? handle : nullptr;
    m_resultCallback = std::move(callback);
}

// Turns the library's final codes into 1 (success) or 2 (error) for the registered window. Errors
// are logged for any handle, but the callback runs only when the handle is the registered one.
int CDeviceConfigMngControl::OnUpgradeMessage(void* handle, int code)
{
    const char* error = nullptr;
    switch (code) {
    case ORV_UPGRADE_FILE_LENGTH: error = LANG_KEY("File Len error", "SYSTEM LOG"); break;
    case ORV_CONNECT_ERROR: error = LANG_KEY("Connect error", "SYSTEM LOG"); break;
    case ORV_USER_PASSWORD_ERROR: error = LANG_KEY("User and password error", "SYSTEM LOG"); break;
    case ORV_UPGRADE_FILE_PATH: error = LANG_KEY("File path error", "SYSTEM LOG"); break;
    case ORV_UPGRADE_SUCCESS: break;
    default: return 1;  // 109: still running
    }
    if (error) CRedundance::WriteSystemLog(error, 11, 0, 1);
    CDeviceConfigMngControl* self = GetInstance();
    // The callback is called under the lock, so a window that clears it has no call after that.
    std::lock_guard<std::mutex> lock(self->m_lock);
    // The callback must not call SetResultCallback: the lock is held here and is not recursive.
    if (self->m_resultCallback && self->m_hResultHandle == handle) self->m_resultCallback(error ? 2 : 1);
    return 1;
}

// ---- ConfigSession --------------------------------------------------------------------------------

namespace devcfg {

// Gives the get code and size, then the set code and size of a page. The sizes can differ:
// maintenance reads 48 bytes but writes 40, and factory has nothing to read.
PageCodes CodesOfPage(int page)
{
    switch (page) {
    case kPageVerify: return {SCC_GET_VERIFY_PARAM, 128, SCC_SET_VERIFY_PARAM, 128};
    case kPageSound: return {SCC_GET_SOUND_PARAM, 64, SCC_SET_SOUND_PARAM, 64};
    case kPagePassword: return {SCC_GET_USER_PARAM, 160, SCC_SET_USER_PARAM, 160};
    case kPageNet: return {SCC_GET_NET_PARAM, 384, SCC_SET_NET_PARAM, 384};
    case kPageCentre: return {SCC_GET_CENTER_PARAM, 256, SCC_SET_CENTER_PARAM, 256};
    case kPageNtp: return {SCC_GET_NTP_PARAM, 128, SCC_SET_NTP_PARAM, 128};
    case kPageFactory: return {0, 0, SCC_FACTORY_DEFAULT, 40};
    case kPageMaintenance: return {SCC_GET_AUTO_MAINTAIN, 48, SCC_SET_AUTO_MAINTAIN, 40};
    case kPageSystem: return {SCC_GET_SYSTEM_PARAM, 128, SCC_SET_SYSTEM_PARAM, 128};
    default: return {};
    }
}

// The password page reads its block only while saving; the upgrade and factory pages have no block
// to read.
bool ReadOnShow(int page) { return page >= 0 && page < kPageCount && page != kPagePassword && page != kPageUpgrade && page != kPageFactory; }

namespace {

// One entry of the queue. The kind decides which fields count: page for a read, page and save for
// a save, code and done for a command.
struct Request {
    enum Kind { Read, Save, Command } kind = Read;
    unsigned generation = 0;
    int page = 0;
    SaveRequest save;
    int code = 0;
    ConfigSession::CommandDone done;
};

// Reads a block of `size` bytes with a get; the block stays zero past what came.
int Get(void* handle, int code, std::vector<uint8_t>& block, int size)
{
    block.assign(size_t(size), 0);
    // Goes in as the buffer's size and may come back as the length received; this function does
    // not pass that length on.
    int n = size;
    return ORVANTIS_GetServerConfig(handle, code, block.data(), &n);
}

// Whether a call's result says that the logon session is gone: broken (84), or given up by one of the
// link's rules while the call waited (500, and the library holds the session no more). A terminal that
// merely answered late keeps its session.
bool SessionGone(void* handle, int result)
{
    // The address lookup serves as a test of the session and is made only after a timeout. A 500
    // with the address still found means a slow terminal, so the answer is false.
    return result == ORV_BREAK_LINK || (result == ORV_TIMEOUT && ORVANTIS_ext_PeerAddress(handle, nullptr, 0) != ORV_OK);
}

std::string TextAt(const std::vector<uint8_t>& block, size_t offset, size_t size)
{
    // A block that is too short gives an empty text. RunSave relies on this when no network block
    // has been read yet.
    if (block.size() < offset + size) return {};
    return FieldText(reinterpret_cast<const char*>(block.data()) + offset, size);
}

}  // namespace

// Held by shared pointer from both the session and its worker, so it outlives a session closed
// during a terminal call. Where both locks are needed, deliverMu comes first: never take it while
// holding mu, because a callback may ask for the handle or generation.
struct ConfigSession::State {
    std::mutex mu;
    void* handle = nullptr;  // under mu
    unsigned binding = 0;    // under mu: Rebinds so far
    std::condition_variable changed;
    std::deque<Request> queue;
    bool running = false;  // a worker serves the queue
    bool busy = false;     // a request is under way
    bool closed = false;
    // Raised by each queued read or save, not by commands.
    unsigned generation = 0;
    // The last network block read successfully, under mu; RunSave compares name and address with
    // it.
    std::vector<uint8_t> lastNet;
    // Held while a callback runs; Close takes it to know that none runs after it.
    std::mutex deliverMu;
    bool delivering = true;
    ReadDone readDone;
    SaveDone saveDone;

    // Runs f unless the session is closed. As deliverMu stays locked meanwhile, a callback must
    // not call Close or SetCallbacks on its own session.
    template <class F>
    void Deliver(F&& f)
    {
        std::lock_guard<std::mutex> lock(deliverMu);
        if (delivering) f();
    }
    // With reads 3 and 4 queued, read 3 is no longer current and gets dropped.
    bool Current(unsigned g)
    {
        std::lock_guard<std::mutex> lock(mu);
        return g == generation && !closed;
    }

    void* Handle()
    {
        std::lock_guard<std::mutex> lock(mu);
        return handle;
    }
    // The handle with its binding, read together.
    std::pair<void*, unsigned> Bound()
    {
        // One lock for both values: a Rebind between two separate reads could pair the old handle
        // with the new binding.
        std::lock_guard<std::mutex> lock(mu);
        return {handle, binding};
    }
    static void Serve(const std::shared_ptr<State>& s);
    void RunRead(const Request& r);
    void RunSave(Request& r);
};

void ConfigSession::State::Serve(const std::shared_ptr<State>& s)
{
    // The window's close ends the request under way, whatever its terminal does.
    struct Stop {
        explicit Stop(State* state)
        {
            ORVANTIS_ext_SetStopCheck(
                [](void* st) {
                    // This check takes mu, so no terminal call may be made while mu is held.
                    auto* self = static_cast<State*>(st);
                    std::lock_guard<std::mutex> lock(self->mu);
                    return self->closed ? 1 : 0;
                },
                state);
        }
        ~Stop() { ORVANTIS_ext_SetStopCheck(nullptr, nullptr); }
    } stop(s.get());
    for (;;) {
        Request r;
        {
            std::lock_guard<std::mutex> lock(s->mu);
            if (s->queue.empty() || s->closed) {
                s->queue.clear();
                // Cleared under the same lock as the test for an empty queue. Enqueue therefore
                // either adds its request while this worker will still look, or sees no worker and
                // starts one.
                s->running = false;
                s->busy = false;
                s->changed.notify_all();
                return;
            }
            r = std::move(s->queue.front());
            s->queue.pop_front();
            s->busy = true;
        }
        switch (r.kind) {
        case Request::Read: s->RunRead(r); break;
        case Request::Save: s->RunSave(r); break;
        case Request::Command: {
            const auto [handle, binding] = s->Bound();
            int result = CDeviceConfigMngControl::GetInstance()->SetServerConfig(handle, r.code, nullptr, 0);
            // The receiver gets one code for a lost session: a 500 whose session is gone is
            // reported as 84.
            if (SessionGone(handle, result)) result = ORV_BREAK_LINK;
            if (r.done) s->Deliver([&] { r.done(result, binding); });
            break;
        }
        }
        std::lock_guard<std::mutex> lock(s->mu);
        s->busy = false;
        s->changed.notify_all();
    }
}

void ConfigSession::State::RunRead(const Request& r)
{
    // Tested here to spare a useless call, and again after the answer, since a newer request may
    // have arrived during the wait.
    if (!Current(r.generation)) return;  // a later read or save came first: not sent
    ReadOutcome out;
    out.page = r.page;
    out.generation = r.generation;
    const auto [handle, binding] = Bound();
    out.binding = binding;
    const PageCodes codes = CodesOfPage(r.page);
    if (r.page == kPageNtp) {
        const int ntp = Get(handle, SCC_GET_NTP_PARAM, out.block, 128);
        const int clock = Get(handle, SCC_GET_TIME, out.clock, 8);
        out.sessionEnded = SessionGone(handle, ntp) || SessionGone(handle, clock);
        // Filled in any case, from zeros where a get failed, unless the session is gone.
        out.result = out.sessionEnded ? ORV_BREAK_LINK : 1;
    } else {
        out.result = Get(handle, codes.get, out.block, codes.getSize);
        out.sessionEnded = SessionGone(handle, out.result);
        // A failed read with a living session ends without a callback.
        if (out.result != 1 && !out.sessionEnded) return;  // the page stays as it was
        if (r.page == kPageNet && out.result == 1) {
            std::lock_guard<std::mutex> lock(mu);
            // Stored before the second generation test, so a save queued during this read still
            // compares with the newest block.
            lastNet = out.block;
        }
    }
    if (!Current(r.generation)) return;
    Deliver([&] {
        if (readDone) readDone(out);
    });
}

// Unlike a read, a save is not tested against the generation: once taken from the queue it is sent
// and its outcome delivered, even if newer requests wait.
void ConfigSession::State::RunSave(Request& r)
{
    CDeviceConfigMngControl* control = CDeviceConfigMngControl::GetInstance();
    SaveRequest& q = r.save;
    SaveOutcome out;
    out.page = q.page;
    const auto [handle, binding] = Bound();
    out.binding = binding;
    const PageCodes codes = CodesOfPage(q.page);
    auto set = [&](int code, const std::vector<uint8_t>& block, int size) {
        // A 40-byte block for a 128-byte set, for example, ends as an error without being sent or
        // logged.
        if (int(block.size()) < size) return int(ORV_ERROR);  // never read past the block
        const int result = control->SetServerConfig(handle, code, block.data(), size);
        // Accumulated, because a page may make several sets and a later success must not hide a
        // lost session.
        out.sessionEnded = out.sessionEnded || SessionGone(handle, result);
        return result;
    };
    switch (q.page) {
    case kPageVerify:
    case kPageSound:
    case kPageCentre:
    case kPageSystem:
    case kPageFactory:
    case kPageMaintenance:
        out.tip = set(codes.set, q.block, codes.setSize) == 1 ? 1 : 2;
        break;
    case kPagePassword: {
        std::vector<uint8_t> block(160, 0);
        // In: the room in the block. Out: the length the terminal gave, which is also the length
        // sent back.
        int size = 160;
        int result = ORVANTIS_GetServerConfig(handle, SCC_GET_USER_PARAM, block.data(), &size);
        out.sessionEnded = SessionGone(handle, result);
        // The block must hold the password field and fit the buffer it was read into.
        if (result != 1 || size < kUserParamPasswordOffset + kUserParamPasswordSize || size > 160) {
            out.tip = 2;
            break;
        }
        // When the check refuses the entries nothing is sent, and the message it filled goes out
        // with the outcome.
        if (CheckNewPassword(q.current, q.next, q.again, block.data(), &out.message) != 1) break;
        out.tip = set(SCC_SET_USER_PARAM, block, size) == 1 ? 1 : 2;
        break;
    }
    case kPageNet: {
        if (set(SCC_SET_NET_PARAM, q.block, 384) != 1) {
            out.tip = 2;
            break;
        }
        out.tip = 1;
        std::vector<uint8_t> last;
        {
            std::lock_guard<std::mutex> lock(mu);
            last = lastNet;
        }
        const std::string name = TextAt(q.block, 0, 64), ip = TextAt(q.block, 64, 64);
        const std::string lastName = TextAt(last, 0, 64), lastIp = TextAt(last, 64, 64);
        // A change is reported only against a known earlier name and address. From "Gate 1" to
        // "Gate 2" with the same address counts; with no earlier read both old texts are empty and
        // nothing is reported.
        if ((name != lastName || ip != lastIp) && !lastName.empty() && !lastIp.empty()) {
            out.nameOrIpChanged = true;
            out.block = q.block;
        }
        break;
    }
    case kPageNtp: {
        const bool ntp = set(SCC_SET_NTP_PARAM, q.block, 128) == 1;
        // Stays true when no clock is to be set, so the time server result alone decides. The
        // clock is tried even if the first set failed, and both must succeed for tip 1.
        bool clock = true;
        // Manual timing sets the clock when the page gave one.
        if (q.block.size() >= 4 && orv::le::Get32(q.block.data()) == 0 && !q.clock.empty())
            clock = set(SCC_SET_TIME, q.clock, 8) == 1;
        out.tip = ntp && clock ? 1 : 2;
        break;
    }
    default: break;  // the upgrade page sends nothing
    }
    Deliver([&] {
        if (saveDone) saveDone(out);
    });
}

ConfigSession::ConfigSession(void* handle) : m_state(std::make_shared<State>())
{
    m_state->handle = handle;
}

void* ConfigSession::Handle() const { return m_state->Handle(); }

// Waiting requests are kept and go to the new handle, since the worker reads it when each one
// starts. The one under way finishes on the old handle and reports the old binding, say 0 while
// the current one is 1.
void ConfigSession::Rebind(void* handle)
{
    std::lock_guard<std::mutex> lock(m_state->mu);
    m_state->handle = handle;
    ++m_state->binding;
}

unsigned ConfigSession::Binding() const
{
    std::lock_guard<std::mutex> lock(m_state->mu);
    return m_state->binding;
}

ConfigSession::~ConfigSession() { Close(); }

void ConfigSession::SetCallbacks(ReadDone read, SaveDone save)
{
    std::lock_guard<std::mutex> lock(m_state->deliverMu);
    m_state->readDone = std::move(read);
    m_state->saveDone = std::move(save);
}

namespace {

void Enqueue(const std::shared_ptr<ConfigSession::State>& s, Request r, bool newGeneration)
{
    bool start = false;
    {
        std::lock_guard<std::mutex> lock(s->mu);
        // A request after Close is dropped without any callback.
        if (s->closed) return;
        if (newGeneration) ++s->generation;
        r.generation = s->generation;
        s->queue.push_back(std::move(r));
        // Only the caller that finds no worker starts one, which keeps requests in order and one
        // at a time.
        if (!s->running) start = s->running = true;
    }
    if (start && !plat::StartWorker("configuration requests", [s] { ConfigSession::State::Serve(s); })) {
        // No thread to send with: every save and command waiting ends as failed, reads fill nothing.
        plat::Log("configuration window: no worker thread, requests not sent");
        std::deque<Request> dropped;
        {
            std::lock_guard<std::mutex> lock(s->mu);
            // Taken out under the lock but answered outside it, as callbacks may need mu. They run
            // on the calling thread here, before Enqueue returns.
            dropped.swap(s->queue);
            s->running = false;
        }
        for (Request& d : dropped) {
            SaveOutcome failed;
            failed.page = d.page;
            failed.tip = 2;
            if (d.kind == Request::Save) s->Deliver([&] {
                if (s->saveDone) s->saveDone(failed);
            });
            else if (d.kind == Request::Command && d.done) s->Deliver([&] { d.done(ORV_ERROR, 0); });
        }
    }
}

}  // namespace

void ConfigSession::ReadDeviceConfig(int page)
{
    // Returns before the generation is raised, so showing a page without a read does not outdate a
    // read under way.
    if (!ReadOnShow(page)) return;
    Request r;
    r.kind = Request::Read;
    r.page = page;
    Enqueue(m_state, std::move(r), true);
}

void ConfigSession::SaveDeviceConfig(SaveRequest request)
{
    Request r;
    r.kind = Request::Save;
    // Copied before the request is moved from; the failure path in Enqueue reports this page.
    r.page = request.page;
    r.save = std::move(request);
    Enqueue(m_state, std::move(r), true);
}

void ConfigSession::SendDeviceCommand(int code, CommandDone done)
{
    Request r;
    r.kind = Request::Command;
    r.code = code;
    r.done = std::move(done);
    // Keeps the generation, so a command does not cancel a page read that is still waiting.
    Enqueue(m_state, std::move(r), false);
}

void ConfigSession::Close()
{
    {
        std::lock_guard<std::mutex> lock(m_state->mu);
        // Set first, so the stop check can end the call under way. Taking deliverMu afterwards
        // waits for a running callback, but not for the worker itself.
        m_state->closed = true;
        m_state->queue.clear();
    }
    std::lock_guard<std::mutex> lock(m_state->deliverMu);
    m_state->delivering = false;
    m_state->readDone = nullptr;
    m_state->saveDone = nullptr;
}

bool ConfigSession::WaitIdle(int ms)
{
    std::unique_lock<std::mutex> lock(m_state->mu);
    // An empty queue is not enough: the last request may be under way, or the worker not yet
    // signed off. Returns false if the time runs out first.
    return m_state->changed.wait_for(lock, std::chrono::milliseconds(ms),
                                     [&] { return m_state->queue.empty() && !m_state->busy && !m_state->running; });
}

bool ConfigSession::IsCurrent(unsigned generation) const { return m_state->Current(generation); }

std::vector<uint8_t> ConfigSession::LastNetBlock() const
{
    std::lock_guard<std::mutex> lock(m_state->mu);
    return m_state->lastNet;
}

}  // namespace devcfg
