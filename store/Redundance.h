#pragma once
// CRedundance: the process-wide utility object of the store. It carries
//  - the blob store (pictures and terminal-id lists in append-only files, store/BlobStore.h),
//  - the system-log writers, which build a log row from language texts and store it,
//  - the converters that switch whole records between ANSI (memory) and UTF-8 (tables) in place,
//    and the length check that keeps texts small enough for their UTF-8 form to fit.
// The log writers and converters keep no state and take no lock; they run on the caller's thread.
// The log writers go through CDataBaseOperation (its mutex) and never report a failure.
#include <cstddef>
#include <string>
#include <vector>

#include "platform/text/Language.h"
#include "platform/text/Text.h"
#include "platform/win/Singleton.h"
#include "store/BlobStore.h"
#include "store/DataBaseOperation.h"

class CRedundance : public TSingleton<CRedundance> {
public:
    virtual ~CRedundance() = default;

    // ---- System log ---------------------------------------------------------------------------------
    // szInfo = the language text of key (section "SYSTEM LOG").
    static void WriteSystemLog(const char* key, int logType, int nDeviceID, int bError);
    // szInfo = text (ANSI) as given. A text that names a folder (or a file) gives it as `folder` (ANSI,
    // as the text holds it): a line too long keeps its words and the folder's end (LogLineWithFolder).
    static void WriteSystemLogText(const char* text, int logType, int nDeviceID, int bError,
                                   const std::string& folder = {});
    // szInfo = "<text of key>:<result text>", error flag 1.
    static void WriteDeviceResultLog(int result, int logType, const char* key, int nDeviceID);
    // szInfo = "<person name>:<text of "Import failed">,<result text>", type 52, error flag 1.
    static void WriteImportFailedLog(int result, const char* personName, int nDeviceID);
    // What a row holds of a line: 79 bytes in UTF-8 (the table's text of the 80-byte szInfo); the log
    // page shows 63 bytes of it (ANSI).
    static constexpr size_t kLogRowBytes = 79;
    static constexpr size_t kLogLineShown = 63;
    // The line (ANSI) a row keeps of a text that names a folder: made to fit the row and the page's line
    // by cutting the folder from its front (FitFolderText), so that the operator reads what happened
    // and where.
    static std::string LogLineWithFolder(const std::string& text, const std::string& folder);
    // The text of a terminal library result: the language text of its key, or the number itself.
    static std::string DeviceResultText(int result);
    // Language key of the group a log type belongs to (shown in the log rows), nullptr for none.
    static const char* LogGroupKey(unsigned logType);
    // Language key naming a LogTypeClass on the log page (classes 1..7), nullptr for others.
    static const char* LogClassKey(int logTypeClass);

    // ---- Text conversion and checks -------------------------------------------------------------------
    // 1 when the ANSI text may enter a field: with any double-byte character at most maxDoubleByte
    // bytes, otherwise at most maxPlain. A refused text writes a log row (logText, logType, terminal 0,
    // error 1) when logType > 0; returns 0.
    static int CheckTextLength(const char* text, int maxPlain, int maxDoubleByte, int refuseEmpty, const char* logText,
                               int logType);
    // One zero-terminated text in a buffer of `bound` bytes, converted in place (cut at a character
    // boundary when the result does not fit).
    static void TextToUTF8(char* text, size_t bound) { FieldToUTF8(text, bound); }
    static void TextFromUTF8(char* text, size_t bound) { FieldFromUTF8(text, bound); }
    static void KeywordToUTF8(char* text, size_t bound) { FieldToUTF8(text, bound); }
    template <size_t N> static void TextToUTF8(char (&text)[N]) { FieldToUTF8(text, N); }
    template <size_t N> static void TextFromUTF8(char (&text)[N]) { FieldFromUTF8(text, N); }
    template <size_t N> static void KeywordToUTF8(char (&text)[N]) { FieldToUTF8(text, N); }

    static void LogToUTF8(_stLogItem& item) { FieldToUTF8(item.szInfo, sizeof(item.szInfo)); }
    static void LogFromUTF8(_stLogItem& item) { FieldFromUTF8(item.szInfo, sizeof(item.szInfo)); }
    static void AccountToUTF8(_stAccountInfo& account);
    static void AccountFromUTF8(_stAccountInfo& account);

    // Advances the date by one day (Gregorian); a month outside 1..12 leaves it unchanged. Returns 1.
    static int AddOneDay(int& day, int& year, int& month);

    // ---- Blob store -----------------------------------------------------------------------------------
    // (defined in Redundance_Blob.cpp)
    // Picture kinds: 0 person photos, 1 pass-record pictures, 2 snapshots. Results 1 done, 2 failed.
    // Appends the ids as the text "3,12,7" (at least one id); writes the reference ("N_O", 32 bytes).
    static int AppendDevIDList(const std::vector<int>& ids, char* ref);
    // Appends the ids of the record in order; 2 (list unchanged) for a bad reference, a missing file or
    // a damaged record.
    static int ReadDevIDList(const char* ref, std::vector<int>& ids);
    // Appends a picture of length bytes (at least 1); ref untouched on failure.
    static int AppendPicture(const char* data, char* ref, int kind, int length);
    // Copies the picture into buffer (capacity bytes) and sets length; on any failure (bad reference,
    // missing file, damaged or over-long record) returns 2 with length 0.
    static int ReadPicture(const char* ref, int kind, char* buffer, int& length,
                           int capacity = blob::kPictureBufferSize);
    // The picture (at most kPictureBufferSize bytes), read into a string of its own length; empty on
    // any failure.
    static std::string ReadPicture(const char* ref, int kind);

    // ---- Person, record, terminal and search converters -----------------------------------------------
    // (defined in their own Redundance_*.cpp file)
    // Each text is converted in place within its field, cut at a character boundary.
    static void PersonToUTF8(_stPersonItem& person, _stPersonExtraItem& extra);
    static void PersonFromUTF8(_stPersonItem& person, _stPersonExtraItem& extra);
    static void DeviceToUTF8(_stDeviceInfo& device);
    static void DeviceFromUTF8(_stDeviceInfo& device);
    // The embedded person's name and department text (the two texts the record table keeps).
    static void RecordToUTF8(_stRecordItem& record);
    static void RecordFromUTF8(_stRecordItem& record, _stPersonExtraItem& extra);
    // The free texts the kind's search matches (SearchType codes); numbers, ID and telephone numbers stay.
    static void SearchTextToUTF8(int kind, _stSearchCondition& cond, _stSearchConditionEx& condEx);

};
