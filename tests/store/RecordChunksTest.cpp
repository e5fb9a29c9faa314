// A record search read in chunks after a cursor: the rows of a full read in its order, for the lists
// newest first (ties in time broken by row id) and in stored order, and passes stored between two
// chunks neither repeat nor skip a row.
#include <vector>

#include "RecordsFixture.h"

namespace {

class RecordChunks : public RecordsFixture {
protected:
    void SetUp() override
    {
        RecordsFixture::SetUp();
        ana = AddPerson({.name = "Ana"});
        bo = AddPerson({.name = "Bo", .group = "R&D"});
        // Ten passes, three of them in the same second; two with an abnormal temperature.
        const _stDateTime times[] = {DT(2024, 3, 1, 8), DT(2024, 3, 2, 9), DT(2024, 3, 2, 9), DT(2024, 3, 2, 9),
                                     DT(2024, 2, 1, 7), DT(2024, 3, 5, 17), DT(2024, 3, 3, 12), DT(2024, 1, 9),
                                     DT(2024, 3, 8, 10), DT(2024, 3, 4, 11)};
        int n = 0;
        for (const _stDateTime& t : times) {
            const int temperature = n % 4 == 1 ? 37810 : 36500;
            ASSERT_EQ(db.InsertRecordItem("1_0", "", MakeRecord("p", n % 2 ? bo : ana, 0, t, 1, temperature), 3, 1), 1);
            ++n;
        }
    }
    // Row ids of a full read of the kind.
    std::vector<uint32_t> Full(int kind)
    {
        std::vector<uint32_t> ids;
        const _stPageInfo page{0, 0, 0, 1000};
        EXPECT_EQ(db.QueryRecordItems([&](unsigned, const _stRecordItem& r, auto&&...) { ids.push_back(r.dwID); }, kind,
                                      cond, condEx, page),
                  1);
        return ids;
    }
    // One chunk: the row ids; the slots count from 0 and each record carries its person.
    std::vector<uint32_t> Chunk(int kind, CDataBaseOperation::RecordCursor& cursor, unsigned count)
    {
        std::vector<uint32_t> ids;
        unsigned expectSlot = 0;
        EXPECT_EQ(db.QueryRecordItemsAfter(kind, cond, condEx, cursor, count,
                                           [&](unsigned slot, const _stRecordItem& r, const _stPersonExtraItem&,
                                               const char*, const char*, int deviceId) {
                                               EXPECT_EQ(slot, expectSlot++);
                                               EXPECT_EQ(deviceId, 3);
                                               EXPECT_NE(r.stPersonItem.szName[0], '\0');
                                               ids.push_back(r.dwID);
                                           }),
                  1);
        EXPECT_LE(ids.size(), count);
        return ids;
    }

    uint32_t ana = 0, bo = 0;
    _stSearchCondition cond{};
    _stSearchConditionEx condEx{};
};

TEST_F(RecordChunks, ChunksGiveTheRowsOfAFullReadInItsOrder)
{
    for (int kind : {ST_RECORD_ALL, ST_RECORD_ABNORMAL}) {
        for (unsigned count : {1u, 3u, 4u, 100u}) {
            SCOPED_TRACE(testing::Message() << "kind " << kind << ", chunks of " << count);
            CDataBaseOperation::RecordCursor cursor;
            std::vector<uint32_t> chunked;
            for (int guard = 0; guard < 50; ++guard) {
                const std::vector<uint32_t> chunk = Chunk(kind, cursor, count);
                if (chunk.empty()) break;
                chunked.insert(chunked.end(), chunk.begin(), chunk.end());
            }
            const std::vector<uint32_t> full = Full(kind);
            EXPECT_EQ(chunked, full);
            EXPECT_EQ(full.size(), kind == ST_RECORD_ALL ? 10u : 3u);
        }
    }
}

TEST_F(RecordChunks, PassesStoredBetweenChunksShiftNothing)
{
    const std::vector<uint32_t> before = Full(ST_RECORD_ALL);
    CDataBaseOperation::RecordCursor cursor;
    std::vector<uint32_t> chunked = Chunk(ST_RECORD_ALL, cursor, 4);
    // A pass newer than every row: by row number it would push the rest down one row.
    ASSERT_EQ(db.InsertRecordItem("1_0", "", MakeRecord("p", ana, 0, DT(2024, 3, 9, 23)), 3, 1), 1);
    for (std::vector<uint32_t> chunk; !(chunk = Chunk(ST_RECORD_ALL, cursor, 4)).empty();)
        chunked.insert(chunked.end(), chunk.begin(), chunk.end());
    EXPECT_EQ(chunked, before);
}

}  // namespace
