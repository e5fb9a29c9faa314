#pragma once
// The terminal library: the platform's only road to terminals.
//
// Handles. A handle is an opaque value naming one session: a centre session (a terminal connected
// to the platform; the handle comes with the status callback and stays valid until that terminal's
// offline report) or a logon session (from ORVANTIS_LogonServer, valid until logoff or until the
// connection is lost). Every call checks its handle; an unknown or closed handle gives 84
// (ORVANTIS_FileUpGrade: 502, ORVANTIS_LogoffServer: 2). Handles are never reused within a run.
//
// Terminals. A terminal connecting to the centre is taken only when its HELLO proves that it knows
// the centre account (ORVANTIS_ext_SetCentreAccount) by answering a fresh challenge; the password
// never travels. Until then it costs no thread; connections that have not finished their HELLO
// are few and short-lived. A terminal is one centre session by its terminal id, wherever it
// connects from: a newer proven one (a terminal that came back) replaces the older, whose offline
// report comes before the new online report.
// Pages of a stored-data search are taken only while a request of ORVANTIS_ReadDataItem waits for
// them.
//
// Threads. Every connection has two threads of its own that read its frames and run its callbacks,
// one callback at a time: one terminal's callbacks arrive in order, a slow event callback holds up
// only its own terminal, and a callback may call the library again for the same terminal (the other
// thread reads the answer). The online and offline reports of all terminals run on one thread of
// the library, one at a time, each in its place among its terminal's other callbacks: a slow status
// callback holds up the other terminals' status reports, not their events. A terminal's callbacks
// queue up to a small bound, and the frames of all terminals that their callbacks have not taken
// yet hold at most frame_bytes together (half of it in shares, one for each terminal online, that
// only that terminal's frames use); beyond either the library reads nothing more from that
// terminal, and TCP holds it back (it still hears the heartbeat), until the platform has caught up:
// nothing is dropped for it. A frame may take its terminal's link as long as the frame deadline
// (frame_ms) allows; only while another frame waits for room does the pace of a frame beyond its
// terminal's share count: one whose pace since its first byte would not bring it whole by its
// deadline is then cut, the one that would finish last first, and its connection ends (its terminal
// keeps what was not answered and sends it again; the offline report says why,
// ORVANTIS_ext_OfflineCause). A callback that waits holds back its own terminal only. A frame is
// refused by the size it announces, before it is kept, when its type cannot carry that much (a
// person a terminal reports: her record and a picture of at most 524 287 bytes); its bytes are read
// past, one line goes to the log, and the terminal's link goes on. Discovery answers arrive on the
// calling thread.
// Blocking calls return 500 when the terminal does not answer in time, and when its link is given up while
// they wait (by any of the link's rules: a send nothing of moved for the link's answer time, whatever the
// terminal sends meanwhile; the link's silence; a frame that did not come in time). Every send on a link,
// answers and heartbeats included, and a call's wait for its turn on the link, is held to that answer time
// (request_ms, or the longest wait of the requests that await their answers), so a terminal that takes
// nothing holds no thread of the library longer.
//
// Lifetime. ORVANTIS_Init returns before any callback. ORVANTIS_UnInit closes every connection,
// delivers the offline report of every online terminal and returns only when no callback can
// follow; it must not be called from inside a library callback (it then returns 2). Its wait is
// bounded: when a callback does not return and no other thread of the library has ended for 10 s,
// it returns 500, with a line on standard error (the callback may still end later).
//
// Results: 1 success; 2 error; terminal codes 9, 11, 12, 16, 33, 34, 35 (person calls); 84 link
// broken or invalid handle; 85 malformed data; 105 cannot connect; 106 wrong account; 500 time-out;
// 502 upgrade refused at once. See OrvantisResult in OrvantisTypes.h.
#include "platform/orvantis/OrvantisTypes.h"

#ifdef __cplusplus
extern "C" {
#endif

// status: 1 online, 0 offline; desc: the 260-byte terminal description (its account fields hold
// the centre account the terminal proved). Return 0 to accept the terminal, -1 to refuse it (the
// library then tells the terminal why, ORVANTIS_ext_RefusalWords, and closes its connection; no
// offline report follows).
typedef int (*DeviceStatusCallback)(int status, void* handle, const char* desc);
// event: a 580-byte _stDeviceEvent; picture: the bytes of the record's picture (pass: picture 1 of
// dwImageSize1 bytes, snapshot: dwImageSize bytes). The return value is the terminal's
// confirmation (OrvantisEventAnswer): 1 stored, 2 not stored (the terminal keeps the event and
// sends it again later), 0 for a handle not online; or ORV_EVENT_LATER, when the answer is sent
// later through ORVANTIS_ext_ConfirmEvent with the event's ticket (ORVANTIS_ext_EventTicket), so
// that the callback need not wait for the storing of the event. Events still queued when their
// connection ends are not delivered and get no answer, so their terminal keeps them too.
typedef int (*DeviceEventCallback)(void* handle, const void* event, const char* picture);
// type 0: one _stPersonItem followed by its picture (length = 512 + dwPicSize);
// 18/19/20: one page of back-to-back items, length = total bytes. Return 0.
typedef int (*SearchDataCallback)(void* handle, int type, const char* data, int length);
// One answer per terminal and search (deduplicated by MAC); valid 0 answers are delivered too.
typedef int (*DiscoveryCallback)(int devType, const char* name, const char* ip, const unsigned char* mac,
                                 const char* mask, const char* gateway, int webPort, int deviceId,
                                 const char* version, int dhcp, int centreEnabled, void* reserved, int valid);
// code: 109 in progress, 103 success, 100 file length error, 105 connection error,
// 106 user/password error, 108 file path error. Return 1.
typedef int (*UpgradeMessageCallback)(void* handle, int code);
// data: count consecutive _stRecFileItem records (752 bytes each). Return 1.
typedef int (*RecordedFileListCallback)(void* handle, const char* data, int count);
// block: a _stStreamBlock header followed by its payload. Return 1.
typedef int (*RecordedFrameCallback)(void* handle, const void* block);

// Callbacks are process-wide; set them before ORVANTIS_Init. A null callback drops the data.
int ORVANTIS_SetSearchCallbak(SearchDataCallback cb);
// Listens on localIPv4:port (port 0: a free port, see ORVANTIS_ext_GetListenPort) as the
// terminals' centre. 1 listening; 2 when the address cannot be bound or the library already runs.
int ORVANTIS_Init(int port, DeviceStatusCallback statusCb, DeviceEventCallback eventCb, const char* localIPv4);
int ORVANTIS_UnInit(void);

// Probes the discovery targets and collects answers for timeoutMs; 1 (also with no answer).
int ORVANTIS_SearchAllServer(int timeoutMs, DiscoveryCallback cb);

// Logs on to a terminal by answering its challenge with the proof of the account (the password
// never travels). 1 logged on (*handle set); 105 nothing reachable; 106 wrong account; 85 no
// challenge came first; 500 no answer.
int ORVANTIS_LogonServer(const char* ip, int port, const char* user, const char* password, void** handle);
int ORVANTIS_LogoffServer(void* handle);

// size: in, the block's capacity; out, the size the terminal reported (the block holds at most
// the capacity). Command codes and sizes: ServerConfigCommand, ServerConfigBlockSize.
int ORVANTIS_GetServerConfig(void* handle, int command, void* block, int* size);
int ORVANTIS_SetServerConfig(void* handle, int command, const void* block, int size);

// person: a 512-byte _stPersonItem; picture: its dwPicSize bytes (0..16 MiB, else 2, nothing sent).
int ORVANTIS_AddPerson(void* handle, const void* person, const char* picture);
int ORVANTIS_EditPerson(void* handle, const void* person, const char* picture);
int ORVANTIS_DelPerson(void* handle, unsigned int customizeId, int flag);
// ids: the customize ids as decimal text, each followed by a comma ("1,2,3,").
int ORVANTIS_BatchDelPerson(void* handle, const char* ids, int count, int flag);

// Bulk transfer: free count (1 ok, 12 full), then one ImportPerson per person, then ImportEnd.
// Persons go in batches of at most 10 485 760 bytes counted as 512 + dwPicSize each: the call whose
// person would pass that sum closes the batch and returns its result; the others return 1. ImportEnd
// closes the last batch and returns its result. Each person goes to the terminal within its own call,
// as the line takes it (the library keeps no batch in memory): a call returns once its bytes are on
// their way, and waits while the terminal takes them.
// A batch is given request_ms and import_ms_per_mib for each MiB it carries to answer, from when the
// terminal's end acknowledged its last byte (as every request is: a slow line's time is not the
// terminal's), or from when its bytes stopped moving (a terminal that takes nothing more, heartbeat or
// not). One whose answer has not come by then is waited for import_end_ms more, before anything else
// goes to that terminal, and its call returns the answer when it comes. One not answered within that
// wait either, or whose bytes did not move for all of it, returns 500 and ends the transfer on that
// terminal: every later person is refused with 500 and not sent, and ImportEnd returns 500 (telling
// the terminal the transfer ended, when its link goes on: a terminal whose bytes stopped moving loses
// its link, and comes back as a new session).
int ORVANTIS_ImportReqCount(void* handle, unsigned int* freeCount);
int ORVANTIS_ImportPerson(void* handle, const void* person, const char* picture);
int ORVANTIS_ImportEnd(void* handle);

// cond: _stSearchAllCond (256); result: _stSearchAllResult (32). 1 found, 2 nothing, else a code.
int ORVANTIS_SearchAll(void* handle, const void* cond, void* result);
// req: _stReadDataItemReq (32). The page follows through the search-data callback.
int ORVANTIS_ReadDataItem(void* handle, const void* req);

int ORVANTIS_FileMsgCallback(UpgradeMessageCallback cb);
// 1 started (messages follow through the upgrade callback); 502 handle invalid or an upgrade of
// that handle already running.
int ORVANTIS_FileUpGrade(void* handle, int type, const char* path);

int ORVANTIS_SetRecFilehDataCallbak(RecordedFrameCallback cb);
int ORVANTIS_SetRecFilehSeacrhCallbak(RecordedFileListCallback cb);
// query: _stRecFileQuery (32). Returns after the file-list callback ran: 1; 500 no answer.
int ORVANTIS_SearchRecFile(void* handle, const void* query, int flag);
// request: _stPlayBackRequest (64). Frames follow through the frame callback.
int ORVANTIS_PlayBackByTime(void* handle, const void* request, int flag);
// code 0 resume, 1 pause, 3 and 4 speed with value.
int ORVANTIS_PlayBackControl(void* handle, int code, int value);
int ORVANTIS_PlayBackStop(void* handle);

// Extensions for tests and settings.
// The port the centre listens on (useful after ORVANTIS_Init with port 0); 0 when not running.
int ORVANTIS_ext_GetListenPort(void);
// After an ORVANTIS_Init that could not listen: the system's error number of the attempt (EADDRINUSE:
// another program holds the port; EADDRNOTAVAIL: not an address of this computer; EINVAL: not an
// IPv4 address or port; EMFILE, EAGAIN, ...: the process lacks a descriptor or a thread for the
// listener); 0 after one that listens, or one refused because the library runs already. The
// library writes no line about it: its caller does.
int ORVANTIS_ext_ListenError(void);
// The account terminals must prove at their HELLO (the platform's terminal account); until it is
// set no terminal is taken. 1.
int ORVANTIS_ext_SetCentreAccount(const char* user, const char* password);
// Inside an event callback: the ticket of the event it delivers (0 elsewhere, and for an event whose
// terminal expects no answer).
unsigned int ORVANTIS_ext_EventTicket(void);
// The answer to an event whose callback returned ORV_EVENT_LATER, sent to its terminal now. 1 sent;
// 84 when the connection has ended (the terminal keeps the event and sends it again). Any thread.
int ORVANTIS_ext_ConfirmEvent(void* handle, unsigned int ticket, int answer);
// A line about data a terminal sent that the platform refused, or about a terminal that gave way to
// a new one in the platform's list (address: the terminal's, or empty),
// written on standard error under the bound that the centre's lines about refused connections,
// proofs and lock-outs have: twenty a minute for all of them together, then one line that counts
// the rest (told at the latest by ORVANTIS_UnInit). Any thread.
void ORVANTIS_ext_LogRefused(const char* address, const char* text);
// A line about a terminal that the terminal can make the platform write again and again (kind: what it
// is about, for the bound), written on standard error at most once every 10 s for each kind and terminal,
// as the link's own such lines are, with how many like it were left out since the last. Any thread.
void ORVANTIS_ext_LogTerminal(int terminalId, const char* kind, const char* text);
// The address the connection of a session comes from (its peer's, not what a terminal says of
// itself in its HELLO), NUL-terminated and cut to size bytes: 1 while the session is open; 84 once it
// has ended (closed, given up) or for an unknown handle, with an empty text. Any thread.
int ORVANTIS_ext_PeerAddress(void* handle, char* address, int size);
// Inside a status callback that refuses its terminal (returns -1): the words the terminal is told
// why (ASCII, at most 200 bytes). A terminal refused without them is told that the platform did not
// take it online; one whose HELLO did not prove the account is told that.
void ORVANTIS_ext_RefusalWords(const char* words);
// Inside a status callback that reports a terminal offline (status 0): why the library ended its
// connection (OrvantisOfflineCause; 0 when the library did not end it for a cause of its own), and
// in words, the frame that caused it (its type, length, what had come of it and its pace since its
// first byte, as the cut was decided: "EVENT 16777216 B: 51000 in, 34000 B/s"), NUL-terminated and
// cut to size bytes. 0 elsewhere.
int ORVANTIS_ext_OfflineCause(char* words, int size);
// On a thread of the library that will never return (it stays in exit() until the process ends):
// inside a callback, or anywhere else on a thread the library runs (a session's own loop, the
// listener, the status reports' thread): the library waits for it no more. ORVANTIS_UnInit does not
// wait for its thread; a status report it runs answers its terminal as refused (-1), and the
// reports after it run on another thread; the session whose callbacks it ran ends without it. 1;
// 2 on a thread that is not the library's.
int ORVANTIS_ext_ThreadNeverReturns(void);
// The calls the calling thread makes from now on (every call on a handle, ORVANTIS_LogonServer
// included) ask check(context) while they send or wait, at least every 100 ms: once it returns
// nonzero, the call ends at once with 84 (one asked with it nonzero already sends nothing). A request
// stopped half-way through its bytes ends its link, with a line in the log (the terminal comes back as a
// new session), as does a bulk transfer stopped before its terminal had its end (what the terminal had
// of its open batch goes with the link). A bulk transfer's answers are the exception: the close of a
// batch and ImportEnd, once the terminal has all their bytes (or while they still move), wait for its
// answer within their own answer time, counted from the stop at most, and return it; ImportPerson then
// sends no person (a call that closed a batch returns that batch's answer, its own person not sent). So
// a stopped transfer's results say what the terminal stored; a check that returns 2 (Stop pressed again)
// ends even that wait at once, with 84. check null: the thread's calls are stopped
// by nothing but their own limits. Each thread has its own; 1.
typedef int (*OrvantisStopCheck)(void* context);
int ORVANTIS_ext_SetStopCheck(OrvantisStopCheck check, void* context);
// "key=value;key=value": connect_ms, request_ms, import_ms_per_mib, import_end_ms, recsearch_ms,
// upgrade_ms, hello_ms, heartbeat_ms, dead_ms, frame_ms, frame_bytes (what the frames of all
// terminals that their callbacks have not taken yet may hold together; default 40 MiB),
// discovery_port, discovery_targets (comma-separated IPv4 addresses; "broadcast" stands for
// 255.255.255.255 and every interface's broadcast address),
// known_addresses (comma-separated IPv4 addresses of the terminals the platform knows: while failed
// proofs from many addresses hold new addresses to a budget of checks, these are checked as
// addresses that proved the account are).
// 1 applied; 2 when an item has an unknown name or a bad value: that item is left out with a line in
// the log, and the others apply. frame_floor and frame_floor_ms are no longer used: taken and ignored.
// The environment variable ORVANTIS_OPTIONS is applied the same way when the library starts.
int ORVANTIS_ext_SetOptions(const char* options);

#ifdef __cplusplus
}
#endif
