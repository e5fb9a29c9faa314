#pragma once
// Whole searches read chunk after chunk, so that the store's lock is held for one chunk only and the
// work on each row (pictures, files, terminals) runs outside it. The export and the distribution read
// their searches this way.
#include <algorithm>
#include <string>
#include <vector>

#include "personnel/core/PersonListControl.h"
#include "platform/win/Workers.h"
#include "store/DataBaseOperation.h"

namespace personnel {

constexpr unsigned kSearchChunkRows = 256;

// Reads at most `rows` rows, a chunk of at most kSearchChunkRows after the other, and hands each row to
// `write` between chunks. read(count, chunk) fills one chunk and returns the store's result; write(row)
// returns false to stop. 1 when every row was handed over; 2 (with the reason in `error`) when a chunk
// could not be read, a row stopped the reading or the program is stopping.
template <class Row, class Read, class Write>
int InChunks(int rows, std::string& error, Read read, Write write)
{
    for (int left = rows; left > 0;) {
        std::vector<Row> chunk;
        if (read(std::min<unsigned>(kSearchChunkRows, static_cast<unsigned>(left)), chunk) != 1) {
            error = "the search could not be read";
            return 2;
        }
        if (chunk.empty()) break;
        left -= static_cast<int>(chunk.size());
        for (Row& r : chunk) {
            if (plat::StopRequested()) {
                error = "stopped";
                return 2;
            }
            if (!write(r)) return 2;
        }
    }
    return 1;
}

// One person of a search as the store hands it (texts UTF-8) with its two references.
struct PersonSearchRow {
    _stPersonItem person{};
    _stPersonExtraItem extra{};
    std::string picRef, devRef;
};

// The persons of a list search (at most `rows`), in the list's order, chunk by chunk as above.
template <class Write>
int ForEachPersonInChunks(const PersonSearch& search, int rows, std::string& error, Write write)
{
    unsigned afterId = 0;
    return InChunks<PersonSearchRow>(
        rows, error,
        [&](unsigned count, std::vector<PersonSearchRow>& chunk) {
            return CDataBaseOperation::GetInstance()->QueryPersonItemsAfter(
                search.dwSearchType, search.stSearchCond, search.stSearchCondEx, afterId, count,
                [&](unsigned, const _stPersonItem& person, const _stPersonExtraItem& extra, const char* picRef,
                    const char* devRef) {
                    chunk.push_back({person, extra, picRef ? picRef : "", devRef ? devRef : ""});
                    afterId = person.dwID;
                });
        },
        write);
}

}  // namespace personnel
