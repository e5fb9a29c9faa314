#pragma once
// One virtual terminal of the simulator.
//
// Threads: the centre-link thread (connects, answers the centre's challenge, serves requests
// arriving on the link and sends again the events the centre has not confirmed), one accept
// thread per listening port (logon, live), one thread per accepted connection (joined once it has
// ended), one per running playback or live stream, two for each connection over a slow line
// (config.lineKbit), and the heartbeat thread, which keeps every open connection's heartbeat however
// long the thread serving it reads, stores or holds back an answer. All terminal state sits behind
// mu_; a connection's sends go through its Link, which serialises whole frames.
//
// Events: every pass and snapshot to upload goes to the outbox and stays there until the centre
// confirms it as stored. At most config.eventWindow of them are unconfirmed at a time; the next
// waiting one goes out as soon as an answer makes room, from the thread that read the answer. One
// taken while offline, one the centre answers "not stored" and one left unanswered are sent again
// (after reconnecting, after config.resendMs, after kAckWaitMs).
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/orvantis/OrvantisTypes.h"
#include "platform/orvantis/ProofGate.h"
#include "platform/orvantis/Protocol.h"
#include "tools/terminal-sim/Simulator.h"
#include "tools/terminal-sim/VideoLive.h"
#include "tools/terminal-sim/VideoRecordings.h"

namespace sim {

class Terminal {
public:
    Terminal(Simulator& sim, const Config& config, int k);
    ~Terminal();

    // Loads the state file first when the simulator keeps state and binds the terminal's ports; false
    // (logged) when a port cannot be bound or the state file is refused. Nothing connects yet.
    bool Bind();
    // Starts the centre link, the heartbeat and the accepting of logon connections (after Bind).
    void Start();
    void Stop();
    // Writes the state file when persons or history changed since the last write. One it cannot write
    // is logged with the system's reason (a full disk, a file-size limit: NoRoomText's words) and tried
    // again at the next save.
    void SaveState();
    // Whether what it holds is in its state file (true without a state folder).
    bool StateSaved() const { return config_.stateDir.empty() || !dirty_; }
    std::string Command(const std::vector<std::string>& args);  // args[0] = command, args[1] = k
    // Appends this terminal's discovery answer to a probe; false while the terminal is shut down.
    bool DiscoveryAnswer(uint32_t probeId, std::vector<uint8_t>& payload);
    // "terminal K IP STATE" for the console's list: where the terminal stands with its centre.
    std::string Describe();

private:
    // Pictures are shared, never copied: a person's photo is also picture 2 of every pass record
    // of that person, and one capture picture serves a whole burst of events.
    using Blob = std::shared_ptr<const std::vector<uint8_t>>;
    struct Person {
        std::vector<uint8_t> rec;    // 512 bytes
        Blob photo;
        int64_t regTime = 0;
    };
    struct Stored {
        int type = 18;               // 18 pass record, 20 snapshot
        int64_t time = 0;
        std::vector<uint8_t> head;   // 576-byte record (sizes set) or 64-byte header
        Blob pic1, pic2;             // either may be null (no picture)
    };
    struct Fault {
        int code = 0;
        int times = -1;              // -1: until cleared
        int delayMs = 0;
        bool drop = false;
        bool silent = false;
    };
    struct Search {
        int type = 0;
        uint32_t word = 0;
        std::vector<std::vector<uint8_t>> items;  // encoded items as a page carries them
        std::vector<std::vector<uint8_t>> bare;   // type 18: records without pictures
    };
    struct Outgoing {
        uint64_t id = 0;
        int type = 0;
        std::vector<uint8_t> head;
        Blob pic;
        uint32_t seq = 0;        // of its send on the current centre link; 0 while waiting
        int64_t sentMs = 0;
        int64_t notBefore = 0;   // sent again no earlier (after a "not stored" answer)
        int sends = 0;           // how often it went out
    };
    struct Worker {
        std::thread thread;
        std::shared_ptr<std::atomic<bool>> done;
    };
    struct Conn {
        std::shared_ptr<orv::proto::Link> link;
        // The open batch of a bulk import: the payloads of its parts (IMPORT_PART) until its IMPORT_BATCH.
        std::vector<orv::proto::Bytes> importParts;
        bool centre = false;
        bool loggedOn = false;
        bool challenged = false;                        // nonce awaits its LOGON (one per connection)
        std::string peer;                               // the address it comes from (logon connections)
        uint8_t nonce[orv::proto::kNonceSize] = {};
        uint64_t id = 0;
        // playback
        std::thread playback;
        std::atomic<bool> pbStop{false};
        std::atomic<bool> pbPause{false};
        std::atomic<int> pbSpeed{0};
        // upgrade
        bool upActive = false;
        uint64_t upTotal = 0;
        uint32_t upSeq = 0;
        std::vector<uint8_t> upData;
    };
    enum class Mode { Online, Away, Shutdown, Offline };
    // The centre link while the terminal is meant to be online (Mode::Online).
    enum class LinkState { Connecting, Online, Unreachable, NoAnswer, Refused, NoCentre };

    void Log(const std::string& dir, uint16_t type, uint32_t seq, const std::string& result,
             const std::string& extra = {});
    void Log(const std::string& dir, const std::string& type, uint32_t seq, const std::string& result,
             const std::string& extra = {});
    void CentreLoop();
    // Sends a heartbeat on every open connection that sent nothing for a heartbeat's time.
    void HeartbeatLoop();
    // What a socket of the terminal's connections is readied with before it connects or listens: the
    // line's (ReadyForLine), when it has one; else nothing.
    std::function<void(int)> LineReady() const;
    // The connected socket fd as the terminal's connection uses it: behind its line, when it has one
    // (-1 when that cannot be made).
    int Connection(int fd);
    // A link made for a connection: a frame may come as slowly as it keeps coming.
    std::shared_ptr<orv::proto::Link> NewLink(int fd) const;
    // Whether the connection's other end is to be taken for gone (logged once): nothing came from it
    // for four heartbeats, and it is not the centre busy with an event that waits for its answer.
    // resumed: when the thread serving it came back from a pause of its own (the terminal's process held
    // up): the silence counts from then at the earliest.
    bool Silent(const Conn& c, int64_t resumed);
    // Sets the centre link's state; a change to one that keeps the terminal from its centre is
    // logged once, in words (a terminal that keeps retrying says it again only after a change).
    // A change of state is logged once, in words (a refusal again when the centre's words for it changed).
    void SetLinkState(LinkState state, const std::string& centre, const std::string& user,
                      orv::proto::HelloRefusal why = orv::proto::kRefusedAccount, const std::string& words = {});
    static const char* StateName(LinkState state);
    void AcceptLoop(int fd);
    void ServeConn(std::shared_ptr<Conn> c, std::vector<orv::proto::Frame> early = {});
    // Opens a logon connection with the terminal's challenge; false when it could not be sent.
    bool Challenge(Conn& c);
    // Handles one request; false closes the connection.
    bool Handle(Conn& c, orv::proto::Frame& f);
    std::string OpName(const orv::proto::Frame& f) const;
    bool TakeFault(const std::string& op, Fault& out);
    // Reads the connection's next frame; a request that a stall (stall i <op>) takes stops the reading
    // after its header until the other end ends the connection (Closed) or the terminal stops.
    orv::proto::Link::ReadResult ReadRequest(Conn& c, orv::proto::Frame& f, int timeoutMs);
    // Whether the connection reads on past the header of a request; a stall holds it until then.
    bool ReadsOn(Conn& c, const orv::proto::Frame& header);
    // Reads nothing more of the connection until the other end ends it or the terminal stops.
    void Hold(Conn& c);
    // Whether a jam (jam i) was made on this centre link; if so, holds it (Hold) and true.
    bool Jammed(Conn& c);
    // The import's requests: a part of the open batch, and the batch's close with its answer.
    bool HandleImportPart(Conn& c, orv::proto::Frame& f);
    void HandleImportBatch(Conn& c, orv::proto::Frame& f);
    // The line of the terminal's own end of a connection whose other end it takes for gone, once:
    // quietMs without a byte, against limitMs. Nothing when the other end has ended the connection.
    void NoteSilent(const Conn& c, int64_t quietMs, int limitMs);

    int AddOrEdit(const uint8_t* rec, const uint8_t* pic, uint32_t picLen, bool edit, bool replaceAllowed);
    void HandleSearchAll(Conn& c, orv::proto::Frame& f);
    void HandleReadData(Conn& c, orv::proto::Frame& f);
    void HandleGet(Conn& c, orv::proto::Frame& f);
    void HandleSet(Conn& c, orv::proto::Frame& f);
    void HandleUpgrade(Conn& c, orv::proto::Frame& f);
    void StartPlayback(Conn& c, uint32_t seq, int64_t begin, int64_t end);
    void StopPlayback(Conn& c);

    std::vector<uint8_t> Description();
    void InitBlocks();
    int64_t ClockNow();
    _stDateTime ToDateTime(int64_t t, bool weekday = false);
    int64_t FromDateTime(const _stDateTime& d);
    // Sends BYE with reason on the centre link and keeps the terminal away (rebootMs, or until
    // "online" for a shutdown / offline).
    void GoAway(Mode mode, int reason);
    void DropCentre(bool bye, int reason);
    // Puts the event in the outbox and, online, sends it or leaves it to go out when the window has
    // room (waiting while enough already wait their turn); false when offline.
    bool SendEvent(int type, const std::vector<uint8_t>& head, const Blob& pic);
    // Events of the outbox waiting to be sent now, counted up to limit + 1 (under mu_).
    int Waiting(int64_t now, int limit) const;
    bool SendOutgoing(const std::shared_ptr<orv::proto::Link>& link, uint32_t seq, int type,
                      const std::vector<uint8_t>& head, const Blob& pic, const char* how);
    // The centre's answer to the event sent as seq.
    void Confirmed(const std::shared_ptr<orv::proto::Link>& link, uint32_t seq, int result);
    // Sends what is due of the outbox on the centre link (unsent, unanswered too long, or
    // answered "not stored" long enough ago).
    void ResendDue(const std::shared_ptr<orv::proto::Link>& link);
    // Like ResendDue, for the thread that serves the link: behind a slow line the sends go from a thread
    // of their own, so that it reads the centre's answers while a large event goes out.
    void ResendAside(const std::shared_ptr<orv::proto::Link>& link);
    struct DueEvent {
        uint32_t seq;
        int type;
        std::vector<uint8_t> head;
        Blob pic;
        bool again;
    };
    // The events of the outbox due now on the link, numbered and counted in flight (under mu_).
    std::vector<DueEvent> ClaimDue(const std::shared_ptr<orv::proto::Link>& link);
    void SendDue(const std::shared_ptr<orv::proto::Link>& link, const std::vector<DueEvent>& due);
    // Starts a connection's thread (under mu_), joining those that have ended.
    void StartWorker(std::function<void()> fn);
    // The capture picture of live events (cached per size).
    Blob Capture(size_t size);
    void Keep(Stored s);
    std::string Pass(const std::vector<std::string>& args);
    std::string Snap(const std::vector<std::string>& args);
    std::string History(const std::vector<std::string>& args);
    std::string Enroll(const std::vector<std::string>& args);
    // "trickle k <bytes> [per-second] [decay=F] [stall=N] | trickle k stop": a hostile terminal's frame
    // that barely moves, at a steady pace, decaying, or stalled after N bytes.
    std::string Trickle(const std::vector<std::string>& args);
    // "recordings k FILE | default | none": the recording index from a fixture, the default
    // schedule, or nothing recorded.
    std::string RecordingsCommand(const std::vector<std::string>& args);
    std::string Dump(const std::string& what);
    std::string SetIp(const std::string& ip);
    // Persons and history from the state file; an empty text, or why the file is refused.
    std::string LoadState();
    std::string StatePath() const;
    // false with the port that could not be bound and errno of the failure in *port and *error.
    bool OpenListeners(int* port, int* error);
    void CloseListeners();

    Simulator& sim_;
    Config config_;
    int k_;

    std::mutex mu_;
    std::condition_variable cv_;
    std::condition_variable ackCv_;  // waiting events went out or the centre link changed
    int inFlight_ = 0;               // events sent on centre_ and not yet confirmed
    bool sendingAside_ = false;      // a thread sends due events for the link's serving thread (ResendAside)
    std::deque<Outgoing> outbox_;    // events not yet confirmed, in the order they were taken
    uint64_t nextOutgoing_ = 1;
    static constexpr size_t kMaxOutbox = 50000;   // the oldest go first beyond this
    bool stopping_ = false;
    Mode mode_ = Mode::Online;
    LinkState linkState_ = LinkState::Connecting;
    std::string refusal_;  // the centre's words for the refusal last logged
    int64_t awayUntil_ = 0;
    bool relink_ = false;  // drop the centre link and connect again (new centre, new address)
    orv::ProofGate proofGate_;  // failed LOGON proofs by address: a few lock the address out a while
    std::string ip_;
    std::string name_;
    std::string user_, password_;
    uint8_t mac_[6] = {};
    int deviceId_ = 0;
    int64_t clockOffset_ = 0;
    size_t capacity_ = 10000;
    std::map<int, std::vector<uint8_t>> blocks_;   // by get code
    std::map<int, std::vector<uint8_t>> lastSet_;  // by set code
    std::map<uint32_t, Person> persons_;
    std::vector<Stored> history_;
    static constexpr size_t kMaxHistory = 50000;  // oldest events go first beyond this
    std::atomic<bool> dirty_{false};              // persons or history changed since the last save
    std::mutex saveMu_;
    std::map<size_t, Blob> captures_;
    std::map<std::string, Fault> faults_;
    std::map<std::string, int> stalls_;  // by op: the requests still to stall (-1: all)
    std::weak_ptr<orv::proto::Link> jammed_;  // jam i: the centre link that reads nothing more (under mu_)
    std::map<uint32_t, Search> searches_;
    uint32_t nextSearch_ = 1;
    uint64_t importOwner_ = 0;
    uint64_t nextConn_ = 1;
    std::atomic<uint32_t> nextSeq_{1};

    std::shared_ptr<orv::proto::Link> centre_;  // under mu_
    std::thread centreThread_;
    std::thread heartbeatThread_;
    int logonFd_ = -1;
    std::thread logonThread_;
    LiveServer live_;          // the camera stream, on its own port
    Recordings recordings_;    // what the terminal has recorded
    std::vector<Worker> connThreads_;           // under mu_
    std::vector<std::weak_ptr<orv::proto::Link>> links_;  // every open connection, under mu_
    std::vector<std::thread> bursts_;           // under mu_
    bool stopBursts_ = false;                   // under mu_
    std::thread trickle_;                       // under mu_
    bool stopTrickle_ = false;                  // under mu_
};

}  // namespace sim
