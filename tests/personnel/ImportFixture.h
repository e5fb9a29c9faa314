#pragma once
// The person import's test fixture: a program folder with the platform's store and attendance database,
// workbooks and picture folders made for a test, the import controller driven through scripted terminal
// calls, and the helpers the import's test files share.
#include <QBuffer>
#include <QImage>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <set>
#include <thread>

#include "common/ChildTest.h"
#include "common/CraftedPictures.h"
#include "common/ProcessUsage.h"
#include "personnel/core/ImportSources.h"
#include "personnel/core/PersonImportControl.h"
#include "tests/personnel/ExportFixture.h"
#include "tests/platform/ExcelFixture.h"

#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace importtest {

using exporttest::Face;
using exporttest::ReadFile;
using personnel::ImportVerdict;

// A picture of exactly `size` bytes: comment segments after its start carry what it lacks.
inline std::string Padded(const std::string& jpeg, size_t size)
{
    std::string padding;
    for (size_t need = size - jpeg.size(); need > 0;) {
        const size_t segment = need <= 65537 ? need : need - 65537 < 4 ? 65533 : 65537;  // 4 to 65 537 bytes each
        padding += "\xFF\xFE" + std::string(1, char((segment - 2) >> 8)) + char((segment - 2) & 0xFF);
        padding += std::string(segment - 4, 'c');
        need -= segment;
    }
    return jpeg.substr(0, 2) + padding + jpeg.substr(2);
}

// A row of the fifteen cells as an operator fills them in (UTF-8), by column.
using Cells = std::map<int, std::string>;
enum Col { TYPE, NAME, GENDER, NATION, CERT, IDNO, BIRTH, TEL, NATIVE, ADDR, DEPT, CARDFROM, CARD, ID, IMAGE };

inline std::vector<std::string> RowOf(const Cells& set)
{
    std::vector<std::string> row(personnel::kImportColumnCount);
    for (const auto& [c, v] : set) row[size_t(c)] = v;
    return row;
}

// Terminal calls of a script: free counts by handle, results of ImportPerson and ImportEnd, and a
// record of the calls (each terminal's calls come from a thread of its own; read the record while an
// import runs through Count).
struct ScriptedTerminals {
    std::map<void*, std::pair<int, unsigned>> reqCount;  // handle -> result, free count
    std::map<void*, int> endResult;                      // default 1
    std::vector<std::string> calls;                      // "person h name", "end h"
    std::function<void()> onPerson;
    mutable std::mutex lock;
    personnel::BulkCalls Calls()
    {
        return {[this](void* h, unsigned* free) {
                    auto it = reqCount.find(h);
                    if (it == reqCount.end()) {
                        *free = 1000;
                        return 1;
                    }
                    *free = it->second.second;
                    return it->second.first;
                },
                [this](void* h, const _stPersonItem* p, const char*) {
                    {
                        std::lock_guard held(lock);
                        calls.push_back("person " + std::to_string(reinterpret_cast<uintptr_t>(h)) + " " + p->szName);
                    }
                    if (onPerson) onPerson();
                    return 1;
                },
                [this](void* h) {
                    std::lock_guard held(lock);
                    calls.push_back("end " + std::to_string(reinterpret_cast<uintptr_t>(h)));
                    auto it = endResult.find(h);
                    return it == endResult.end() ? 1 : it->second;
                }};
    }
    size_t Count(const std::string& prefix) const
    {
        std::lock_guard held(lock);
        return size_t(std::count_if(calls.begin(), calls.end(), [&](const std::string& c) { return c.rfind(prefix, 0) == 0; }));
    }
};

inline _stDeviceInfo FakeTerminal(int id)
{
    _stDeviceInfo d{};
    d.hHandle = reinterpret_cast<void*>(uintptr_t(id));
    d.dwDeviceID = id;
    std::snprintf(d.szDeviceName, sizeof d.szDeviceName, "Gate %d", id);
    std::snprintf(d.szIPAddr, sizeof d.szIPAddr, "127.0.0.%d", 10 + id);
    return d;
}

class ImportTest : public exporttest::ExportFixture {
protected:
    void SetUp() override
    {
        ExportFixture::SetUp();
        book = out + "/list.xls";
        pictures = out + "/Picture";
        std::filesystem::create_directories(pictures);
        Import()->SetCalls(scripted.Calls());
        Import()->SetDevices({});
    }
    void TearDown() override
    {
        Import()->ImportTask().SetSinks(nullptr, nullptr);
        Import()->SetGroupLimits(CPersonImportControl::kGroupRows, CPersonImportControl::kGroupAge);
        Import()->SetCalls(personnel::BulkCalls::Library());
        Import()->ClearLists();
        ExportFixture::TearDown();
    }
    static CPersonImportControl* Import() { return CPersonImportControl::GetInstance(); }

    // A face picture in the workbook's Picture folder.
    std::string Picture(const std::string& file, const std::string& bytes = {})
    {
        std::ofstream(pictures + "/" + file, std::ios::binary) << (bytes.empty() ? Face(file) : bytes);
        return file;
    }
    // A workbook of the current language's columns with these rows.
    void Workbook(const std::vector<Cells>& rows)
    {
        xls::Writer w;
        std::vector<xls::Column> columns;
        for (LangKey k : personnel::ImportColumnKeys()) columns.push_back({ToUtf8(GetLangText(k))});
        ASSERT_TRUE(w.create(book));
        ASSERT_TRUE(w.addSheet("Sheet1", columns));
        for (const Cells& r : rows) ASSERT_TRUE(w.appendRow(RowOf(r)).IsWritten());
        ASSERT_TRUE(w.close());
    }
    // Runs an import to its end; its status.
    int RunImport(const std::string& source, int mode, bool store = true)
    {
        Import()->SetImportSource(source, mode);
        EXPECT_TRUE(Import()->StartImport(store));
        EXPECT_TRUE(WaitUntil([] { return !Import()->Running(); }, 60000));
        return Import()->LastStatus();
    }
    // read/succeeded/failed of a progress row.
    static std::string Counts(const _stDeviceProgress& r)
    {
        return std::to_string(r.dwCount) + "/" + std::to_string(r.dwSuccess) + "/" + std::to_string(r.dwFailed);
    }
    std::vector<std::string> ImportLog() { return PersonnelFixture::LogLines(LOG_LIST_IMPORT); }
    // The live persons, texts in UTF-8, by customize id.
    std::map<unsigned, _stPersonItem> Persons(std::map<unsigned, std::string>* faces = nullptr)
    {
        std::map<unsigned, _stPersonItem> found;
        Db()->QueryPersonItemsAfter(ST_PERSON_ALL, {}, {}, 0, 100000,
                                    [&](unsigned, const _stPersonItem& p, const _stPersonExtraItem&, const char* picRef, const char*) {
                                        found[p.dwCustomizeID] = p;
                                        if (!faces) return;
                                        std::string buf(blob::kPictureBufferSize, '\0');
                                        int length = 0;
                                        CRedundance::ReadPicture(picRef, blob::kPersonPicture, buf.data(), length);
                                        (*faces)[p.dwCustomizeID] = buf.substr(0, size_t(length));
                                    });
        return found;
    }

    ScriptedTerminals scripted;
    std::string book, pictures;
};

}  // namespace importtest
