#pragma once
// Helpers of the workbook tests: whole-file reads, the records of a written workbook, byte patches of
// single records, and the independent reader (python3-xlrd under /usr/bin/python3).
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "platform/excel/Biff.h"
#include "platform/excel/Cfb.h"
#include "platform/excel/Xls.h"

namespace exceltest {

inline std::string ReadBytes(const std::string& path)
{
    std::ifstream f(path, std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

inline void WriteBytes(const std::string& path, const std::string& bytes)
{
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f << bytes;
}

inline std::string WorkbookStream(const std::string& path)
{
    std::string stream;
    EXPECT_EQ(xls::cfb::ReadStream(ReadBytes(path), {u"Workbook"}, stream), xls::cfb::ReadResult::Ok) << path;
    return stream;
}

struct Rec {
    size_t offset;
    uint16_t id;
    std::string body;
};

inline std::vector<Rec> Records(const std::string& path)
{
    const std::string stream = WorkbookStream(path);
    std::vector<Rec> out;
    xls::biff::RecordWalker w(stream);
    while (w.Next()) out.push_back({w.Offset(), w.Id(), std::string(w.Body())});
    return out;
}

// Changes the body of the n-th record `id` of a workbook this writer made: its stream starts at
// sector 0, right after the 512-byte header, and runs on in order.
inline void PatchRecord(const std::string& path, uint16_t id, int nth, const std::function<void(std::string&)>& edit,
                        uint16_t newId = 0)
{
    std::string file = ReadBytes(path);
    for (const Rec& r : Records(path)) {
        if (r.id != id || nth-- > 0) continue;
        std::string body = r.body;
        edit(body);
        ASSERT_EQ(body.size(), r.body.size());
        const size_t at = 512 + r.offset;
        if (newId) file[at] = char(newId & 0xFF), file[at + 1] = char(newId >> 8);
        file.replace(at + 4, body.size(), body);
        WriteBytes(path, file);
        return;
    }
    FAIL() << "no such record";
}

inline void Put32(std::string& body, size_t at, uint32_t v)
{
    for (int i = 0; i < 4; ++i) body[at + i] = char(v >> (8 * i));
}

// Where the parts of a container this writer made lie in the file: directory entry e, and the FAT
// slot of sector s.
inline size_t EntryAt(const std::string& file, int e) { return 512 + 512 * size_t(xls::biff::Get32(file.data() + 48)) + 128 * e; }
inline size_t FatSlotAt(const std::string& file, uint32_t s) { return 512 + 512 * size_t(xls::biff::Get32(file.data() + 76)) + 4 * s; }

// A workbook stream in a container laid out as the writer lays it out.
inline std::string Pack(std::string stream)
{
    const xls::cfb::Layout l = xls::cfb::PlanLayout(uint32_t(stream.size()));
    stream.resize(size_t(l.streamSectors) * 512, '\0');
    return xls::cfb::Header(l) + stream + xls::cfb::Trailer(l);
}

// A workbook this writer made with its records changed by `edit`, which may resize bodies and add or
// drop records (an added record has offset SIZE_MAX); the sheet list follows its sheets' BOF records.
inline std::string Repacked(const std::string& path, const std::function<void(std::vector<Rec>&)>& edit)
{
    std::vector<Rec> recs = Records(path);
    while (!recs.empty() && recs.back().id == 0 && recs.back().body.empty()) recs.pop_back();  // the padding
    edit(recs);
    std::vector<std::pair<size_t, size_t>> moved;  // a BOF's offset before and after
    size_t at = 0;
    for (const Rec& r : recs) {
        if (r.id == xls::biff::kBof && r.offset != SIZE_MAX) moved.emplace_back(r.offset, at);
        at += 4 + r.body.size();
    }
    xls::biff::Bytes stream;
    for (Rec& r : recs) {
        for (const auto& [before, after] : moved) {
            if (r.id != xls::biff::kBoundSheet || r.body.size() < 4 || xls::biff::Get32(r.body.data()) != before) continue;
            Put32(r.body, 0, uint32_t(after));
            break;
        }
        stream.Record(r.id, r.body);
    }
    return Pack(stream.data);
}

// The dump of xlrd_dump.py; sets `missing` when /usr/bin/python3 has no xlrd.
inline std::string XlrdDump(const std::string& path, const std::string& rows, bool& missing)
{
    const std::string script = std::string(std::getenv("ORV_SOURCE_DIR")) + "/tests/platform/xlrd_dump.py";
    const std::string cmd = "/usr/bin/python3 '" + script + "' '" + path + "' '" + rows + "'";
    std::string out;
    FILE* p = ::popen(cmd.c_str(), "r");
    if (!p) return out;
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    const int status = ::pclose(p);
    missing = WIFEXITED(status) && WEXITSTATUS(status) == 3;
    if (!missing) {
        EXPECT_EQ(status, 0) << out;
    }
    return out;
}

#define EXPECT_XLRD_DUMP(path, rows, expected)                                                                 \
    do {                                                                                                       \
        bool missing_ = false;                                                                                 \
        const std::string dump_ = exceltest::XlrdDump(path, rows, missing_);                                   \
        if (missing_) GTEST_SKIP() << "/usr/bin/python3 has no xlrd module (apt python3-xlrd): independent check skipped"; \
        EXPECT_EQ(dump_, expected);                                                                            \
    } while (0)

// Where the tests leave workbooks for a person to open (build/samples under ctest).
inline std::string SamplesDir()
{
    const char* env = std::getenv("ORV_SAMPLES_DIR");
    const std::string dir = env ? env : (std::filesystem::temp_directory_path() / "orv-samples").string();
    std::filesystem::create_directories(dir);
    return dir;
}

inline std::vector<std::string> FolderEntries(const std::string& dir)
{
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace exceltest
