#include "store/FileProblem.h"

#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/text/Language.h"

namespace store {

FileProblem DiagnoseOpen(const std::string& path, int sqliteCode)
{
    const int code = sqliteCode & 0xFF;
    if (code == SQLITE_OK) return FileProblem::None;
    const size_t slash = path.find_last_of('/');
    const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
        // Not there, and it could not be made: a missing folder, or one that takes no new file.
        struct stat dir {};
        if (::stat(folder.c_str(), &dir) == 0 && S_ISDIR(dir.st_mode) && ::access(folder.c_str(), W_OK) != 0)
            return FileProblem::ReadOnly;
        return FileProblem::Missing;
    }
    if (!S_ISREG(st.st_mode) || code == SQLITE_NOTADB || code == SQLITE_CORRUPT) return FileProblem::Damaged;
    if (code == SQLITE_READONLY || ::access(path.c_str(), W_OK) != 0 ||
        (code == SQLITE_CANTOPEN && ::access(folder.c_str(), W_OK) != 0))
        return FileProblem::ReadOnly;
    return FileProblem::Other;
}

const char* FileProblemKey(FileProblem problem)
{
    switch (problem) {
    case FileProblem::None: return nullptr;
    case FileProblem::Missing: return LANG_KEY("The file is missing and cannot be made", "Main Interface");
    case FileProblem::Damaged: return LANG_KEY("The file is damaged", "Main Interface");
    case FileProblem::ReadOnly: return LANG_KEY("The file is read-only", "Main Interface");
    case FileProblem::Other: return LANG_KEY("The file cannot be used", "Main Interface");
    }
    return nullptr;
}

}  // namespace store
