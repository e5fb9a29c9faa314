#pragma once
#include <string>
#include <vector>

#include "store/FileProblem.h"

namespace store {

// What an open refused for want of room leaves beside a database: SQLite makes the write-ahead log and its
// shared-memory index before it finds no room to grow the index. Taken before the opens of a folder;
// Remove, after one failed, takes away the two files of that database that were not there before, so
// that a refused open writes nothing. Only a log without a byte and an index that never reached its size
// go: no connection can be using them.
class OpenLeftovers {
public:
    explicit OpenLeftovers(const std::string& folder);
    void Remove(const std::string& path, FileProblem problem) const;

private:
    std::string folder_;
    std::vector<std::string> there_;  // the logs and indexes in the folder before
};

}  // namespace store
