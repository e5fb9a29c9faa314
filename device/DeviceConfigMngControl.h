#pragma once
// The terminal configuration window's side that needs no widgets.
//
// CDeviceConfigMngControl (process-wide): every parameter write and command of the window goes through
// SetServerConfig, which writes the type-10 log line once the call has returned (error flag set when
// it failed); the firmware upgrade is started here and its outcome, which the terminal library
// reports on its own thread, is handed to the one window that registered for that terminal handle.
//
// devcfg::ConfigSession (one per window): the window's request queue. Reads of pages, saves and the
// reboot and shutdown commands run one after another on one worker, so two requests never share the
// logon handle at once and a slow read can never fill a page after a later one: every read or save
// starts a new generation, a read whose generation has passed is not sent, and one already under way
// when its generation passes delivers nothing. Outcomes are handed to the callbacks on the worker
// thread; the window carries copies to the UI thread. A read or save that finds the logon session
// gone (an upgrade or a reboot ended it: 84; or the link gave it up while the request waited: 500 from
// a session the library no longer holds) says so (sessionEnded; a command's result is then 84) and
// names the session it went over (binding: how many Rebinds came before it), and Rebind carries the
// queue over to a new session. After Close (or the destructor) no callback runs any more; a request
// under way finishes on its own (the opener's logoff ends it at once).
//
// Threads: ConfigSession's operations are for the window's (UI) thread; the callbacks run on the
// worker and must not call back into the session. CDeviceConfigMngControl is safe from any thread.
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "device/ParamForms.h"
#include "platform/win/Singleton.h"

class CDeviceConfigMngControl : public TSingleton<CDeviceConfigMngControl> {
public:
    using ResultCallback = std::function<void(int result)>;

    virtual ~CDeviceConfigMngControl() = default;

    // ORVANTIS_SetServerConfig with the same arguments, then the log line "<Device param setting>,
    // <Commond>:<code>" (type 10, terminal 0, error flag 1 when the result is not 1). Its result.
    int SetServerConfig(void* handle, int code, const void* block, int size);

    // Starts the upgrade of the terminal of handle with the file at path: the log line "File upgrade"
    // (type 11), the upgrade message callback, ORVANTIS_FileUpGrade. 1 started (the outcome follows
    // through the result callback), 502 refused at once.
    int StartUpgrade(void* handle, const char* path);
    // The window that waits for the upgrade outcome of handle (one at a time); an empty callback
    // clears it. The callback runs on the library's thread.
    void SetResultCallback(void* handle, ResultCallback callback);

    // The library's upgrade message callback: 100, 105, 106 and 108 write their error line (type 11,
    // error flag 1) and report 2; 103 reports 1; other codes (109: still running) nothing. Returns 1.
    static int OnUpgradeMessage(void* handle, int code);

private:
    std::mutex m_lock;
    void* m_hResultHandle = nullptr;
    ResultCallback m_resultCallback;
};

namespace devcfg {

// Get and set codes and block sizes of a page (0 where the page has none).
struct PageCodes {
    int get = 0, getSize = 0, set = 0, setSize = 0;
};
PageCodes CodesOfPage(int page);
// Whether showing the page reads its block (all but the password, upgrade and factory pages).
bool ReadOnShow(int page);

// What a read brought for the page shown when it was asked for.
struct ReadOutcome {
    int page = 0;
    unsigned generation = 0;  // ConfigSession::IsCurrent tells whether a later request came since
    // 1 when the block came (the time page is filled in any case, from zeros where a get failed).
    int result = 0;
    bool sessionEnded = false;   // the logon session is gone (84, or given up): nothing to fill
    unsigned binding = 0;        // the session the read went over (ConfigSession::Binding)
    std::vector<uint8_t> block;  // the page's block at its full size, zeros past what came
    std::vector<uint8_t> clock;  // time page: the terminal clock, 8 bytes
};

// What the window hands the queue on Save: the page's block built on the UI thread.
struct SaveRequest {
    int page = 0;
    std::vector<uint8_t> block;        // the set's block (password page: none)
    std::vector<uint8_t> clock;        // time page: the setup date and time (none: the clock is left)
    std::string current, next, again;  // password page: the typed texts
};

struct SaveOutcome {
    int page = 0;
    int tip = 0;                        // 1 success, 2 failed, 0 none (message tells why)
    LangKey message{};                  // password page: the refusal's key, section "TIPS"
    bool nameOrIpChanged = false;       // network page: block goes to the opener
    bool sessionEnded = false;          // the logon session is gone (84, or given up): nothing was written
    unsigned binding = 0;               // the session the save went over (ConfigSession::Binding)
    std::vector<uint8_t> block;         // network page: the block sent
};

class ConfigSession {
public:
    using ReadDone = std::function<void(const ReadOutcome&)>;
    using SaveDone = std::function<void(const SaveOutcome&)>;
    // The command's result and the session it went over (ConfigSession::Binding).
    using CommandDone = std::function<void(int result, unsigned binding)>;

    explicit ConfigSession(void* handle);
    ~ConfigSession();
    ConfigSession(const ConfigSession&) = delete;
    ConfigSession& operator=(const ConfigSession&) = delete;

    void* Handle() const;
    // The requests from now on go over another logon session (the window logged on again).
    void Rebind(void* handle);
    // How many times the queue was bound to a new session: an outcome whose binding is older found
    // a session that has been replaced since.
    unsigned Binding() const;
    // Before the first request.
    void SetCallbacks(ReadDone read, SaveDone save);

    // Queues the read of a page (nothing for the password, upgrade and factory pages).
    void ReadDeviceConfig(int page);
    // Queues the save of a page; the outcome always follows (tip 0 for the upgrade page).
    void SaveDeviceConfig(SaveRequest request);
    // Queues a command without block (31 reboot, 4 shutdown); done gets the result.
    void SendDeviceCommand(int code, CommandDone done = {});

    // False once a later read or save was asked for: its fill is then stale (UI thread).
    bool IsCurrent(unsigned generation) const;
    // Drops what waits; no callback runs after it returns.
    void Close();
    // Tests: true once nothing waits and nothing runs (false after ms).
    bool WaitIdle(int ms);
    // The last network block read successfully (empty before one).
    std::vector<uint8_t> LastNetBlock() const;

    struct State;

private:
    std::shared_ptr<State> m_state;
};

}  // namespace devcfg
