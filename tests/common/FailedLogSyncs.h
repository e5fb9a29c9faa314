#pragma once
// While it lives, every sync the store makes of a database's log after a commit fails with EIO, as a
// disk that does not confirm a write does: the commits themselves are made.
#include <cerrno>
#include <string>

#include "store/DataBaseOperation.h"

class FailedLogSyncs {
public:
    FailedLogSyncs()
    {
        CDataBaseOperation::SetLogSyncSeam([](const std::string&) { return EIO; });
    }
    ~FailedLogSyncs() { CDataBaseOperation::SetLogSyncSeam(nullptr); }
    FailedLogSyncs(const FailedLogSyncs&) = delete;
    FailedLogSyncs& operator=(const FailedLogSyncs&) = delete;
};
