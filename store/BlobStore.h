#pragma once
// Append-only blob files: person photos, pass-record pictures, snapshots and the lists of terminals a
// person was sent to. A blob file is a plain concatenation of records (4-byte little-endian payload
// length, then the payload); nothing is ever rewritten. A row refers to a record by the text "N_O":
// file number N and the byte offset O of the record's length word. The kind is not part of the
// reference; the column holding it tells the caller which kind to ask for.
//
// Threads: one process-wide mutex serialises the appends, so choosing the current file and appending
// to it is atomic and two appends never share an offset; reads take no lock. The blob store never
// calls the database; callers that hold the database mutex may call it (database first, then blobs).
//
// Files: the current file of a kind is found once (the highest number present) and then kept, open
// between appends (opened again by its name once it is deleted or replaced); a blob file is opened
// only as a regular file, never through a symbolic link and never waiting. New files are 0600 in
// folders made 0700: they hold face photos.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace blob {

enum Kind : int {
    kPersonPicture = 0,  // Data/Picture/User/pic_<N>.data
    kRecordPicture = 1,  // Data/Picture/Record/pic_<N>.data
    kSnapPicture = 2,    // Data/Picture/Snap/pic_<N>.data
    kDevIDList = 3,      // Data/ModUserDev/dev_<N>.data
};

constexpr uint32_t kFileLimit = 0x9FFFFF;         // a record never ends beyond this byte of a file
constexpr int kPictureBufferSize = 0x80000;       // callers' picture buffers
constexpr uint32_t kIdListCapacity = 64 * 1024;   // longest terminal-id list record read back
constexpr size_t kRefSize = 32;                   // reference buffers and columns

// Result codes, as the store's operations report them.
constexpr int kDone = 1;
constexpr int kFailed = 2;

// Folder of a kind below the program folder, without a trailing slash.
std::string Folder(int kind);

// Parses "N_O" strictly: two non-negative decimals (N >= 1) and nothing else.
bool ParseRef(const char* ref, uint32_t& file, uint32_t& offset);

// Appends one record (never empty) to the current file of the kind (the highest numbered file present, 1
// when none; the next one when the record would end beyond kFileLimit or the current one is not a regular
// file). Writes "N_O" into ref (kRefSize
// bytes) and returns kDone; kFailed with ref untouched when nothing could be written.
int Append(int kind, const void* payload, size_t length, char* ref);

// Makes the records appended so far to file `number` of the kind durable (fdatasync), together with
// the folder's entry when the kind has started a file since its last sync. Appends never sync by
// themselves: a writer syncs the files of a whole group of records once, before the rows that name
// them are committed. Takes no lock. kDone, or kFailed when the file or its folder cannot be synced.
int Sync(int kind, uint32_t number);

// Reads the record named by ref into buffer (capacity bytes). On success sets length and returns
// kDone; on any failure (bad reference, missing file, length word beyond the file or beyond the
// capacity, short read) sets length to 0 and returns kFailed.
int Read(int kind, const char* ref, char* buffer, size_t capacity, size_t& length);
// The same into `out`, sized to the record: no buffer of the whole capacity is made. On failure out
// is empty.
int Read(int kind, const char* ref, std::string& out, size_t capacity = kPictureBufferSize);

// The terminal-id list payload: "3,12,7" for 3, 12, 7.
std::string FormatIdList(const std::vector<int>& ids);
// Appends every id of a payload in order (separators ',' and ' ', empty pieces skipped).
void ParseIdList(const char* text, size_t length, std::vector<int>& ids);

}  // namespace blob
