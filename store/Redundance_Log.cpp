// The system-log writers of CRedundance.
#include <cstdio>
#include <iterator>

#include "store/Redundance.h"

namespace {

// Terminal library results that have a text of their own.
struct ResultKey {
    int result;
    const char* key;
};
// Searched from the top by DeviceResultText. A code without an entry is still logged, as its
// number, so a new entry only changes the wording.
const ResultKey kResultKeys[] = {
    {2, LANG_KEY("Error", "SYSTEM LOG")},
    {9, LANG_KEY("No Face", "SYSTEM LOG")},
    {11, LANG_KEY("Importing", "SYSTEM LOG")},
    {12, LANG_KEY("Person Max", "SYSTEM LOG")},
    {16, LANG_KEY("CustomerID Exist", "SYSTEM LOG")},
    {33, LANG_KEY("Face Exist", "SYSTEM LOG")},
    {34, LANG_KEY("WGCardNo Exist", "SYSTEM LOG")},
    {35, LANG_KEY("ICCardNo Exist", "SYSTEM LOG")},
    {500, LANG_KEY("Time Out", "SYSTEM LOG")},
};

// The keys the platform's log rows are written with (by the writers' callers), listed here so that the
// language files are checked for them.
[[maybe_unused]] const char* const kLogKeys[] = {
    LANG_KEY("Add department", "SYSTEM LOG"),
    LANG_KEY("Delete department", "SYSTEM LOG"),
    LANG_KEY("Device access settings", "SYSTEM LOG"),
    LANG_KEY("Configuration center connection", "SYSTEM LOG"),
    LANG_KEY("Device param setting", "SYSTEM LOG"),
    LANG_KEY("Commond", "SYSTEM LOG"),
    LANG_KEY("File upgrade", "SYSTEM LOG"),
    LANG_KEY("Connect error", "SYSTEM LOG"),
    LANG_KEY("File path error", "SYSTEM LOG"),
    LANG_KEY("File Len error", "SYSTEM LOG"),
    LANG_KEY("User and password error", "SYSTEM LOG"),
    LANG_KEY("List deleted successfully", "SYSTEM LOG"),
    LANG_KEY("Database list deletion failed", "SYSTEM LOG"),
    LANG_KEY("Device list deletion failed", "SYSTEM LOG"),
    LANG_KEY("List added successfully", "SYSTEM LOG"),
    LANG_KEY("List edited successfully", "SYSTEM LOG"),
    LANG_KEY("List added failed", "SYSTEM LOG"),
    LANG_KEY("List edited failed", "SYSTEM LOG"),
    LANG_KEY("List distribution failed", "SYSTEM LOG"),
    LANG_KEY("The list is full", "SYSTEM LOG"),
    LANG_KEY("Gets the number of imports failed", "SYSTEM LOG"),
    LANG_KEY("List export", "SYSTEM LOG"),
    LANG_KEY("List search", "SYSTEM LOG"),
    LANG_KEY("Visitor search", "SYSTEM LOG"),
    LANG_KEY("Comparison record search", "SYSTEM LOG"),
    LANG_KEY("Visitor record search", "SYSTEM LOG"),
    LANG_KEY("Capture record search", "SYSTEM LOG"),
    LANG_KEY("Video search", "SYSTEM LOG"),
    LANG_KEY("Account search", "SYSTEM LOG"),
    LANG_KEY("Comparison record export", "SYSTEM LOG"),
    LANG_KEY("Open video stream", "SYSTEM LOG"),
    LANG_KEY("Turn off video stream", "SYSTEM LOG"),
    LANG_KEY("Video playback", "SYSTEM LOG"),
    LANG_KEY("Auto correct time failed", "SYSTEM LOG"),
};

// Groups of log types as the log rows name them.
struct GroupKey {
    // Both ends belong to the group.
    unsigned first, last;
    const char* key;
};
// The ranges do not overlap, so their order is free, but there are gaps between them: types 10 to
// 48, for example, belong to no group.
const GroupKey kGroupKeys[] = {
    {1, 9, LANG_KEY("Parameter setting", "SYSTEM LOG")},
    {49, 55, LANG_KEY("List management", "SYSTEM LOG")},
    {81, 87, LANG_KEY("Data query", "SYSTEM LOG")},
    {113, 115, LANG_KEY("Data export", "SYSTEM LOG")},
    {145, 147, LANG_KEY("Video browsing", "SYSTEM LOG")},
    {177, 179, LANG_KEY("Other types", "SYSTEM LOG")},
};

// Names of the filter classes 1..7.
const char* const kClassKeys[] = {
    LANG_KEY("Parameter setting", "SYSTEM LOG"), LANG_KEY("List management", "SYSTEM LOG"),
    LANG_KEY("Data query", "SYSTEM LOG"),        LANG_KEY("Data export", "SYSTEM LOG"),
    LANG_KEY("Video browsing", "SYSTEM LOG"),    LANG_KEY("Wrong data", "SYSTEM LOG"),
    LANG_KEY("Other types", "SYSTEM LOG"),
};

// A language text as read into a 32-byte buffer: at most 31 bytes, whole characters.
std::string ShortText(const std::string& text) { return text.substr(0, AnsiPrefixLength(text, 31)); }

// The last step of all the log writers. The text goes into the field as ANSI first and is
// converted there, because LogToUTF8 works in place; inserting before the conversion would store
// ANSI bytes in a UTF-8 table. The conversion can lengthen the text, so one that fitted as ANSI
// may still lose its end here.
void WriteRow(const std::string& ansiInfo, int logType, int nDeviceID, int bError)
{
    _stLogItem item {};
    item.dwLogType = static_cast<uint32_t>(logType);
    CopyToField(item.szInfo, sizeof(item.szInfo), ansiInfo);
    CRedundance::LogToUTF8(item);
    TSingleton<CDataBaseOperation>::GetInstance()->InsertLogItem(item, nDeviceID, bError);
}

}  // namespace

void CRedundance::WriteSystemLog(const char* key, int logType, int nDeviceID, int bError)
{
    WriteRow(GetLangText(key, "SYSTEM LOG"), logType, nDeviceID, bError);
}

// A null text is logged as an empty line. Without a folder the line goes on unchanged and is cut
// at its end if too long; with one, LogLineWithFolder shortens it first, so the end of the folder
// survives.
void CRedundance::WriteSystemLogText(const char* text, int logType, int nDeviceID, int bError, const std::string& folder)
{
    const std::string line = text ? text : "";
    WriteRow(folder.empty() ? line : LogLineWithFolder(line, folder), logType, nDeviceID, bError);
}

// Both limits are needed because the encodings differ in length: 30 Chinese characters take 60
// bytes in a double-byte code page, within the 63 shown, but 90 in UTF-8, over the 79 a row holds.
std::string CRedundance::LogLineWithFolder(const std::string& text, const std::string& folder)
{
    return FitFolderText(text, folder, kLogLineShown, kLogRowBytes);
}

// Result 33 gives the text of "Face Exist", while 7, which has no entry, gives "7". Language texts
// are held to 31 bytes, which the writers below count on when they join several parts.
std::string CRedundance::DeviceResultText(int result)
{
    for (const auto& r : kResultKeys)
        if (r.result == result) return ShortText(GetLangText(r.key, "SYSTEM LOG"));
    return std::to_string(result);
}

// Two texts of at most 31 bytes and the colon make at most 63 bytes of ANSI, exactly what the log
// page shows of a line.
void CRedundance::WriteDeviceResultLog(int result, int logType, const char* key, int nDeviceID)
{
    WriteRow(ShortText(GetLangText(key, "SYSTEM LOG")) + ":" + DeviceResultText(result), logType, nDeviceID, 1);
}

// The name is not shortened, and up to 64 bytes follow it, so with texts of full length a name
// over 15 bytes pushes the end of the result text out of the 80-byte field. A null name leaves the
// line starting with the colon.
void CRedundance::WriteImportFailedLog(int result, const char* personName, int nDeviceID)
{
    std::string text = std::string(personName ? personName : "") + ":" +
                       ShortText(GetLangText("Import failed", "SYSTEM LOG")) + "," + DeviceResultText(result);
    WriteRow(text, LOG_LIST_IMPORT, nDeviceID, 1);
}

// Returns the key, not the translated text, so the caller looks it up and must handle nullptr.
// Type 52, an import failure, falls in 49 to 55 and gives "List management"; type 100 gives
// nullptr.
const char* CRedundance::LogGroupKey(unsigned logType)
{
    for (const auto& g : kGroupKeys)
        if (logType >= g.first && logType <= g.last) return g.key;
    return nullptr;
}

const char* CRedundance::LogClassKey(int logTypeClass)
{
    // The upper bound follows the size of the table, and the class number is the position in it
    // plus one: class 2 reads index 1, "List management". Reordering the table would therefore
    // rename the classes.
    if (logTypeClass < 1 || logTypeClass > static_cast<int>(std::size(kClassKeys))) return nullptr;
    return kClassKeys[logTypeClass - 1];
}
