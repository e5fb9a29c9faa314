// xlsdump: the container and the records of an .xls workbook, one line a record with its offset in
// the workbook stream, for looking into what the writer made, and whether the reader takes it (its
// checks are the reader's own). Usage: xlsdump FILE [--no-cells]; xlsdump --help
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/excel/Biff.h"
#include "platform/excel/Cfb.h"
#include "platform/excel/Xls.h"
#include "platform/win/Files.h"
#include "platform/win/ProgramOutput.h"
#include "tools/ToolUsage.h"

using namespace xls;

namespace {

std::string Utf16At(std::string_view b, size_t at, size_t chars, bool wide)
{
    std::u16string s;
    for (size_t i = 0; i < chars && at + (wide ? 2 : 1) * (i + 1) <= b.size(); ++i)
        s.push_back(wide ? biff::Get16(b.data() + at + 2 * i) : static_cast<unsigned char>(b[at + i]));
    return biff::Utf8FromUtf16(s);
}

// A short description of the fields that matter when a workbook does not open.
std::string Details(uint16_t id, std::string_view b)
{
    char line[160] = "";
    const char* p = b.data();
    if (id == biff::kBof && b.size() >= 4)
        std::snprintf(line, sizeof line, "version 0x%04X type 0x%04X", biff::Get16(p), biff::Get16(p + 2));
    else if (id == biff::kBoundSheet && b.size() >= 8)
        std::snprintf(line, sizeof line, "at %u \"%s\"", biff::Get32(p),
                      Utf16At(b, 8, static_cast<unsigned char>(p[6]), p[7] & 1).c_str());
    else if (id == biff::kSst && b.size() >= 8)
        std::snprintf(line, sizeof line, "references %u strings %u", biff::Get32(p), biff::Get32(p + 4));
    else if (id == biff::kExtSst && b.size() >= 2)
        std::snprintf(line, sizeof line, "bucket %u, %zu buckets", biff::Get16(p), (b.size() - 2) / 8);
    else if (id == biff::kDimensions && b.size() >= 14)
        std::snprintf(line, sizeof line, "rows %u..%u cols %u..%u", biff::Get32(p), biff::Get32(p + 4),
                      biff::Get16(p + 8), biff::Get16(p + 10));
    else if (id == biff::kRow && b.size() >= 6)
        std::snprintf(line, sizeof line, "row %u cols %u..%u", biff::Get16(p), biff::Get16(p + 2), biff::Get16(p + 4));
    else if (id == biff::kLabelSst && b.size() >= 10)
        std::snprintf(line, sizeof line, "R%u C%u xf %u string %u", biff::Get16(p), biff::Get16(p + 2),
                      biff::Get16(p + 4), biff::Get32(p + 6));
    else if (id == biff::kNumber && b.size() >= 14)
        std::snprintf(line, sizeof line, "R%u C%u xf %u %.17g", biff::Get16(p), biff::Get16(p + 2),
                      biff::Get16(p + 4), biff::GetF64(p + 6));
    else if (id == biff::kFormat && b.size() >= 5)
        std::snprintf(line, sizeof line, "%u \"%s\"", biff::Get16(p), Utf16At(b, 5, biff::Get16(p + 2), p[4] & 1).c_str());
    else if (id == biff::kContinue && !b.empty())
        std::snprintf(line, sizeof line, "first byte 0x%02X", static_cast<unsigned char>(p[0]));
    return line;
}

const char kUsage[] =
    "usage: xlsdump FILE [--no-cells]\n"
    "  FILE        an .xls workbook: its container, then its records, one line each with its offset\n"
    "  --no-cells  leaves out the rows and cells\n"
    "Ends with 1 when the workbook is damaged or the reader refuses it.\n";

int Usage(const char* why) { return ToolUsage("xlsdump", kUsage, why); }

}  // namespace

int main(int argc, char** argv)
{
    plat::BeginProgram("xlsdump");
    if (argc == 2 && AsksForHelp(argv[1])) return Usage(nullptr);
    if (argc < 2 || argc > 3) return Usage("give one workbook");
    if (argv[1][0] == '-') return Usage((std::string("unknown option ") + argv[1]).c_str());
    if (argc == 3 && std::strcmp(argv[2], "--no-cells") != 0)
        return Usage((std::string("unknown option ") + argv[2]).c_str());
    const bool cells = argc == 2;
    std::string file;
    const plat::OutsideFile read = plat::ReadOutsideFile(argv[1], Reader::kMaxFileBytes, file);
    if (read != plat::OutsideFile::Ok) {
        // The system's reason where it has one (no such file, permission denied).
        // A file this user may not read ends with 2, as in every tool; one that is not there, or no
        // workbook file, with 1.
        const int fd = read == plat::OutsideFile::Missing ? ::open(argv[1], O_RDONLY | O_CLOEXEC | O_NONBLOCK) : -1;
        const int error = fd < 0 ? errno : 0;
        // Something else than a file is named as what it is, in the words of every tool.
        struct stat st {};
        const char* notAFile = read == plat::OutsideFile::NotRegular && ::stat(argv[1], &st) == 0
                                   ? plat::NotAFileText(st.st_mode)
                                   : nullptr;
        const std::string why = read == plat::OutsideFile::Missing && fd < 0 ? std::strerror(error)
                                : notAFile                                   ? notAFile
                                                                             : plat::OutsideFileText(read);
        if (fd >= 0) ::close(fd);
        std::fprintf(stderr, "xlsdump: %s: %s\n", argv[1], why.c_str());
        return read == plat::OutsideFile::Missing && (error == EACCES || error == EPERM) ? 2 : 1;
    }
    // The reader's own checks: a workbook it refuses is dumped as far as its container allows.
    std::string stream, why;
    cfb::Info info;
    const ReadStatus status = CheckWorkbook(file, stream, why, &info);
    if (stream.empty()) {
        std::fprintf(stderr, "xlsdump: %s: %s\n", argv[1], why.c_str());
        return 1;
    }
    std::printf("file %zu bytes, container v%u, sector %u, FAT sectors %u, DIFAT sectors %u, stream %zu bytes%s\n",
                file.size(), info.version, info.sectorSize, info.fatSectors, info.difatSectors, stream.size(),
                info.inMiniStream ? " (mini stream)" : "");
    biff::RecordWalker w(stream);
    while (w.Next()) {
        const uint16_t id = w.Id();
        if (!cells && (id == biff::kRow || id == biff::kLabelSst || id == biff::kNumber)) continue;
        const char* name = biff::RecordName(id);
        std::printf("%10zu  %04X %-13s %5zu  %s\n", w.Offset(), id, name ? name : "?", w.Body().size(),
                    Details(id, w.Body()).c_str());
        if (!plat::OutputWritten()) return 1;
    }
    if (w.Damaged()) std::printf("xlsdump: a record runs past the end of the stream\n");
    if (status != ReadStatus::Ok) std::printf("xlsdump: refused by the reader: %s\n", why.c_str());
    return w.Damaged() || status != ReadStatus::Ok ? 1 : 0;
}
