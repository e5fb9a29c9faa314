#pragma once
// Settings of the terminal library: time-outs, lock-outs for failed proofs and discovery targets.
// Defaults suit real use; ORVANTIS_ext_SetOptions and the environment variable ORVANTIS_OPTIONS
// change them.
#include <string>
#include <string_view>
#include <vector>

#include "platform/orvantis/ProofGate.h"

struct Options {
    int connectMs = 3000;     // logon connect
    int requestMs = 5000;     // any request's answer
    // A batch of a bulk import is answered when the terminal has stored its persons, work that grows
    // with the batch: it is given requestMs and this much more for each MiB it carries (a whole
    // batch of 10 MB: 15 s by default).
    int importMsPerMiB = 1000;
    // A batch not answered in that time is waited for this much longer before the terminal is sent
    // anything else; without an answer by then the transfer sends that terminal no more.
    int importEndMs = 60000;
    int recSearchMs = 5000;   // recorded-file list
    int upgradeMs = 120000;   // whole upgrade
    int helloMs = 10000;      // a connected terminal must have sent its whole HELLO within
    int heartbeatMs = 5000;   // send a heartbeat after this long without sending
    // A link on which nothing came for this long is dead (a frame's bytes count as they come), unless
    // an answer is awaited from a terminal whose end still acknowledges what is sent to it.
    int deadMs = 20000;
    // A frame must arrive whole within this long of its first byte (once it has room in frameBytes).
    // It may take its link as long as that: only while another frame waits for room does its pace
    // count (FrameBudget, platform/orvantis/FrameBudget.h).
    int frameMs = 30000;
    // Bytes that the frames of all terminals together may hold from their arrival until their
    // callback has run (FrameBudget): beyond them the library reads no more from a terminal until
    // the platform has taken what it holds.
    int frameBytes = 40 << 20;
    // Failed proofs of the account from one address: how many within how long lock it out, and
    // for how long (ProofGate). Five in ten seconds is more than a misconfigured terminal retrying
    // every few seconds makes; a guesser gets five guesses, then waits 5, 10, 20, 40 and then 60
    // seconds for each next five (about five a minute, where unchecked it had thousands a second).
    // Fifty failures within the window from all addresses together strain the gate: proofs from
    // addresses that have not proved the account are then checked twenty a second in all.
    orv::ProofLimits proofs;
    int discoveryPort = 9878;
    // IPv4 addresses to probe; "broadcast" = 255.255.255.255 and every interface's broadcast address.
    std::vector<std::string> discoveryTargets{"broadcast"};
    // IPv4 addresses of the terminals the platform knows: spared the budget of a strained gate as
    // addresses that proved the account in this run are (their own lock-outs still hold).
    std::vector<std::string> knownAddresses;
};

// A copy of the current options (the environment's ORVANTIS_OPTIONS applied on first use).
Options GetOptions();
// The current limits of failed proofs, without a copy of the rest.
orv::ProofLimits GetProofLimits();
// The current frame_bytes, without a copy of the rest.
size_t GetFrameBytes();
// Whether the address is one of the current known_addresses.
bool IsKnownAddress(const std::string& address);
// Applies "key=value;key=value" item by item: an item with an unknown name or a bad value is left out
// with a line in the log, and the others apply (false then). frame_floor and frame_floor_ms, no longer
// used, are taken and ignored, said once a run. ORVANTIS_OPTIONS is applied so at the first use.
bool ApplyOptions(std::string_view text);
