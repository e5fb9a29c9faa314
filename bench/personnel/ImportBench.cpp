// The person import through its controller (CPersonImportControl: the workbook read, every row
// checked and converted, its 30 KB picture read and checked whole, the person stored with its picture
// and terminal list, counted, and handed to two terminals' bulk transfer, whose calls here return at
// once), against a bare baseline in the same run (BareImport: raw sqlite3 and plain file calls, no
// code of the project's but the workbook reader): the same cells read, the same picture files read,
// the same blobs appended to two files kept open, and for every 100 rows one fdatasync of each and one
// transaction of a prepared INSERT into the same table of the same file. Goal, with 2 cores or more
// usable: the import's throughput at least 0.5x the bare baseline's (with one core the same ratio is
// printed as information, without a verdict). Beside it, as information, the bare baseline that also
// decodes every picture whole with libjpeg, as the import's check does (on the one thread the bare code
// has).
// Rounds alternate: baseline, checking baseline, import, ... Prints min / median of each.
// Also opening a full sheet (65 535 rows of 15 columns) through the reader, against reading the same
// file into memory, with the growth of the process's peak memory; and, as information, the list
// imported again once all its ids are held (every row refused before its picture is read) against a
// bare refusal (the cells read and each id looked up).
// The machine's cores the process may use are printed: run it under taskset for fewer.
// With --peaks instead: the peak memory of an import of 12 rows that all name one picture, for pictures
// of each kind the picture checks bound (progressive photos of 12 and 16 Mpx, flat PNGs of 12.6 Mpx,
// flat arithmetic-coded frames of 16 Mpx in 363 bytes) and for camera pictures (640 x 480), each import
// in a process of its own (this program again) whose maximum resident size is printed, as
// /usr/bin/time -v gives it.
// Usage: bench_import [rows] [runs]   (default 10000 5)
//        bench_import --peaks
#include <QCoreApplication>

#include <fcntl.h>
#include <sched.h>
#include <sqlite3.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csetjmp>
#include <cstdio>  // before jpeglib.h, which uses FILE
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include <jpeglib.h>

#include "bench/BenchStats.h"
#include "bench/FacePicture.h"
#include "common/CraftedPictures.h"
#include "common/TempDir.h"
#include "personnel/core/ImportSources.h"
#include "personnel/core/PersonImportControl.h"
#include "platform/text/Language.h"
#include "platform/text/Text.h"
#include "platform/win/Allocator.h"
#include "platform/win/ProgramFolder.h"
#include "store/DataBaseOperation.h"

namespace {

constexpr int kPictureFiles = 500;  // rows share pictures in turn
constexpr size_t kPictureBytes = 30 * 1024;

CDataBaseOperation* Store() { return TSingleton<CDataBaseOperation>::GetInstance(); }

using bench::Ms;
using bench::StatusKb;

std::vector<std::string> Header()
{
    std::vector<std::string> names;
    for (LangKey k : personnel::ImportColumnKeys()) names.push_back(ToUtf8(GetLangText(k)));
    return names;
}

// Rows whose pictures are the file `picture` of the Picture folder, else p0.jpg, p1.jpg ... in turn;
// with `firstId`, customize ids from it on, else none.
bool MakeWorkbook(const std::string& path, int rows, bool pictures, const std::string& picture = {}, unsigned firstId = 0)
{
    xls::Writer w;
    std::vector<xls::Column> columns;
    for (const std::string& n : Header()) columns.push_back({n});
    if (!w.create(path) || !w.addSheet("Sheet1", columns)) return false;
    std::vector<std::string> row(personnel::kImportColumnCount);
    for (int i = 0; i < rows; ++i) {
        row[0] = i % 9 ? "White list" : "Black list";
        row[1] = "Person " + std::to_string(i);
        row[2] = i % 2 ? "Female" : "Male";
        row[5] = "11010119900513" + std::to_string(1000 + i % 9000);
        row[6] = "1990-05-13";
        row[7] = "138" + std::to_string(10000000 + i);
        row[11] = "2";
        row[12] = std::to_string(3000000 + i);
        row[13] = firstId ? std::to_string(firstId + unsigned(i)) : "";
        row[14] = !pictures ? "" : !picture.empty() ? picture : "p" + std::to_string(i % kPictureFiles) + ".jpg";
        if (!w.appendRow(row).IsWritten()) return false;
    }
    return w.close();
}

// A JPEG decoded whole with libjpeg, as the import's picture check decodes it: at an eighth of its size
// (every coded byte is still read), no colour conversion; an error or a warning refuses it.
struct JpegErrors {
    jpeg_error_mgr mgr;
    std::jmp_buf jump;
    int warnings = 0;
};

bool WholeJpeg(const std::string& bytes)
{
    jpeg_decompress_struct c{};
    JpegErrors errors;
    c.err = jpeg_std_error(&errors.mgr);
    errors.mgr.error_exit = [](j_common_ptr info) { std::longjmp(reinterpret_cast<JpegErrors*>(info->err)->jump, 1); };
    errors.mgr.emit_message = [](j_common_ptr info, int level) {
        if (level < 0) ++reinterpret_cast<JpegErrors*>(info->err)->warnings;
    };
    if (setjmp(errors.jump)) {
        jpeg_destroy_decompress(&c);
        return false;
    }
    jpeg_create_decompress(&c);
    jpeg_mem_src(&c, reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<unsigned long>(bytes.size()));
    if (jpeg_read_header(&c, TRUE) != JPEG_HEADER_OK) std::longjmp(errors.jump, 1);
    c.scale_num = 1;
    c.scale_denom = 8;
    c.dct_method = JDCT_IFAST;
    c.do_fancy_upsampling = FALSE;
    c.do_block_smoothing = FALSE;
    c.out_color_space = c.jpeg_color_space;
    jpeg_start_decompress(&c);
    // From libjpeg's pool: a jump out of it leaves nothing of ours behind.
    JSAMPARRAY row = (*c.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&c), JPOOL_IMAGE,
                                            c.output_width * JDIMENSION(c.output_components), 1);
    while (c.output_scanline < c.output_height)
        if (jpeg_read_scanlines(&c, row, 1) != 1) std::longjmp(errors.jump, 1);
    jpeg_finish_decompress(&c);
    jpeg_destroy_decompress(&c);
    return errors.warnings == 0;
}

// The bare import: what an engineer would write for the same rows with none of the project's code
// beyond the workbook reader (reading the format is work an import cannot avoid). The same cells read,
// each row's picture file read with plain calls, the picture and the terminal list appended with
// write() to two blob files kept open, and for every 100 rows one fdatasync of each and one transaction
// of one prepared raw sqlite3 INSERT (synchronous = FULL) into the store's own file, the same
// write-ahead log. With `check`, each picture is also decoded whole with libjpeg directly, as the
// import's picture check does (an eighth of its size, every coded byte read, a warning refuses it).
class BareImport {
public:
    BareImport(const std::string& database, const std::string& folder)
    {
        if (sqlite3_open_v2(database.c_str(), &db_, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) Die("open");
        sqlite3_busy_timeout(db_, 5000);
        Exec("PRAGMA synchronous = FULL");
        if (sqlite3_prepare_v2(
                db_,
                "INSERT INTO PersonItemTable(dwPersonType, szName, dwGender, szIDCard, stBirthday, birthdayNO, "
                "szTelNum1, szNative, szAddress, szNotes, dwMjCardFrom, dwMjCardNo, bUserValidList, ValidBeginTime, "
                "ValidEndTime, stUpdateTime, updateTimeNO, szPicPath, szDevPath, szOwnerName, szGroupInfo, szRFIDCard, "
                "stBoardingDay, dwCustomizeID, stCreateTime, createTimeNO) VALUES(?1, ?2, ?3, ?4, ?5, 0, ?6, '', '', '', "
                "0, ?7, 0, ?8, ?8, ?8, 0, ?9, ?10, '', '', ?11, ?5, ?12, ?8, 0)",
                -1, &insert_, nullptr) != SQLITE_OK)
            Die("prepare");
        std::filesystem::create_directories(folder);
        pictures_ = ::open((folder + "/pictures.data").c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
        lists_ = ::open((folder + "/lists.data").c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
        if (pictures_ < 0 || lists_ < 0) Die("blob files");
        pictureEnd_ = uint64_t(::lseek(pictures_, 0, SEEK_END));
        listEnd_ = uint64_t(::lseek(lists_, 0, SEEK_END));
    }
    ~BareImport()
    {
        sqlite3_finalize(insert_);
        sqlite3_close(db_);
        ::close(pictures_);
        ::close(lists_);
    }
    BareImport(const BareImport&) = delete;
    BareImport& operator=(const BareImport&) = delete;

    // Imports the workbook's rows; false when any row failed.
    bool Run(const std::string& book, bool check)
    {
        xls::Reader reader;
        if (reader.open(book) != xls::ReadStatus::Ok || !reader.findSheet("Sheet1")) return false;
        const std::string folder = std::filesystem::path(book).parent_path().string() + "/Picture/";
        std::string picture;
        std::vector<std::string> cells;
        bool ok = true;
        int inGroup = 0;
        int64_t customizeId = NextCustomizeId();
        for (uint32_t r = 1; r < reader.rows() && ok; ++r) {
            cells.clear();
            for (uint32_t c = 0; c < reader.columns(); ++c) cells.push_back(reader.text(r, c));
            ok = ReadFile(folder + cells[14], picture) && (!check || WholeJpeg(picture));
            const std::string picRef = ok ? Append(pictures_, pictureEnd_, picture) : "";
            const std::string devRef = ok ? Append(lists_, listEnd_, "1,2") : "";
            if (inGroup++ == 0) Exec("BEGIN");
            const unsigned long card = std::strtoul(cells[12].c_str(), nullptr, 0);
            sqlite3_bind_int(insert_, 1, cells[0] == "Black list" ? 1 : 0);
            sqlite3_bind_text(insert_, 2, cells[1].c_str(), -1, SQLITE_STATIC);
            sqlite3_bind_int(insert_, 3, cells[2] == "Female" ? 1 : 0);
            sqlite3_bind_text(insert_, 4, cells[5].c_str(), -1, SQLITE_STATIC);
            sqlite3_bind_text(insert_, 5, cells[6].c_str(), -1, SQLITE_STATIC);
            sqlite3_bind_text(insert_, 6, cells[7].c_str(), -1, SQLITE_STATIC);
            sqlite3_bind_int64(insert_, 7, int64_t(card));
            sqlite3_bind_text(insert_, 8, "2024-05-02 08:00:00", -1, SQLITE_STATIC);
            sqlite3_bind_text(insert_, 9, picRef.c_str(), -1, SQLITE_STATIC);
            sqlite3_bind_text(insert_, 10, devRef.c_str(), -1, SQLITE_STATIC);
            sqlite3_bind_text(insert_, 11, cells[12].c_str(), -1, SQLITE_STATIC);
            sqlite3_bind_int64(insert_, 12, customizeId++);
            ok = ok && sqlite3_step(insert_) == SQLITE_DONE;
            sqlite3_reset(insert_);
            if (inGroup == 100) ok = Commit() && ok, inGroup = 0;
        }
        if (inGroup > 0) ok = Commit() && ok;
        return ok;
    }

private:
    [[noreturn]] void Die(const char* what)
    {
        std::fprintf(stderr, "bare import: %s: %s\n", what, db_ ? sqlite3_errmsg(db_) : "");
        std::exit(1);
    }
    void Exec(const char* sql)
    {
        if (sqlite3_exec(db_, sql, nullptr, nullptr, nullptr) != SQLITE_OK) Die(sql);
    }
    // Rows without an id get the next after every id given.
    int64_t NextCustomizeId()
    {
        sqlite3_stmt* st = nullptr;
        int64_t next = 0;
        if (sqlite3_prepare_v2(db_, "SELECT MAX(dwCustomizeID) FROM PersonItemTable", -1, &st, nullptr) == SQLITE_OK &&
            sqlite3_step(st) == SQLITE_ROW)
            next = sqlite3_column_int64(st, 0) + 1;
        sqlite3_finalize(st);
        return next;
    }
    // The group's blobs reach the disk before the rows that name them.
    bool Commit()
    {
        const bool synced = ::fdatasync(pictures_) == 0 && ::fdatasync(lists_) == 0;
        Exec(synced ? "COMMIT" : "ROLLBACK");
        return synced;
    }
    static bool ReadFile(const std::string& path, std::string& out)
    {
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        struct stat st {};
        bool ok = fd >= 0 && ::fstat(fd, &st) == 0 && st.st_size > 0 && st.st_size < (512 << 10);
        if (ok) {
            out.resize(size_t(st.st_size));
            ok = ::read(fd, out.data(), out.size()) == ssize_t(out.size());
        }
        if (fd >= 0) ::close(fd);
        return ok;
    }
    // A four-byte length, then the payload; "1_<offset>".
    static std::string Append(int fd, uint64_t& end, const std::string& payload)
    {
        const uint32_t n = uint32_t(payload.size());
        const unsigned char word[4] = {uint8_t(n), uint8_t(n >> 8), uint8_t(n >> 16), uint8_t(n >> 24)};
        iovec parts[2] = {{const_cast<unsigned char*>(word), 4}, {const_cast<char*>(payload.data()), payload.size()}};
        if (::writev(fd, parts, 2) != ssize_t(4 + payload.size())) return "";
        const std::string ref = "1_" + std::to_string(end);
        end += 4 + payload.size();
        return ref;
    }

    sqlite3* db_ = nullptr;
    sqlite3_stmt* insert_ = nullptr;
    int pictures_ = -1, lists_ = -1;
    uint64_t pictureEnd_ = 0, listEnd_ = 0;
};

// The bare refusal of a list whose ids are all held: the same cells read, and each row's id looked up
// with one prepared raw sqlite3 SELECT on the store's own file; no picture is read. Returns the rows
// whose id was held.
int BareHeldRows(const std::string& database, const std::string& book)
{
    xls::Reader reader;
    sqlite3* db = nullptr;
    sqlite3_stmt* find = nullptr;
    if (reader.open(book) != xls::ReadStatus::Ok || !reader.findSheet("Sheet1") ||
        sqlite3_open_v2(database.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK ||
        sqlite3_prepare_v2(db, "SELECT 1 FROM PersonItemTable WHERE dwCustomizeID = ?1 AND dwbDelete = 0 LIMIT 1", -1, &find,
                           nullptr) != SQLITE_OK) {
        sqlite3_close(db);
        return -1;
    }
    int held = 0;
    std::vector<std::string> cells;
    for (uint32_t r = 1; r < reader.rows(); ++r) {
        cells.clear();
        for (uint32_t c = 0; c < reader.columns(); ++c) cells.push_back(reader.text(r, c));
        sqlite3_bind_int64(find, 1, std::strtoll(cells[13].c_str(), nullptr, 10));
        held += sqlite3_step(find) == SQLITE_ROW ? 1 : 0;
        sqlite3_reset(find);
    }
    sqlite3_finalize(find);
    sqlite3_close(db);
    return held;
}

// The goal is set at 2 cores and more: on fewer the ratio is printed as information, without a verdict.
void Report(int rows, int cores, const std::vector<double>& ms, const std::vector<double>& bareMs,
            const std::vector<double>& checkMs)
{
    const bench::Stats e = bench::Of(ms), b = bench::Of(bareMs), c = bench::Of(checkMs);
    auto rate = [rows](double median) { return median > 0 ? rows / (median / 1000) : 0.0; };
    std::printf("rows   import min / median %8.1f / %8.1f ms (%6.0f rows/s) | bare %8.1f / %8.1f ms (%6.0f rows/s) | "
                "throughput ratio %.2f / %.2f (goal >= 0.5 at 2 cores and more)\n",
                e.min, e.median, rate(e.median), b.min, b.median, rate(b.median), e.min > 0 ? b.min / e.min : 0.0,
                e.median > 0 ? b.median / e.median : 0.0);
    std::printf("rows   information: bare with every picture decoded by libjpeg (one thread) %8.1f / %8.1f ms "
                "(%6.0f rows/s) | the import's throughput %.2f / %.2fx its\n",
                c.min, c.median, rate(c.median), e.min > 0 ? c.min / e.min : 0.0, e.median > 0 ? c.median / e.median : 0.0);
    const double ratio = e.median > 0 ? b.median / e.median : 0.0;
    const std::string figure = bench::Text("import of %d workbook rows with pictures", rows);
    const std::string value = bench::Text("%.2fx the bare baseline's throughput (medians)", ratio);
    if (cores >= 2)
        bench::Verdict(figure, value, ">= 0.5x", ratio >= 0.5);
    else
        std::printf("information (no goal on %d core) | %s | %s\n", cores, figure.c_str(), value.c_str());
}

// ---- peaks ---------------------------------------------------------------------------------------------

constexpr int kPeakRows = 12;

// The import of one workbook to its end, in this process (the child of --peaks); false when it failed.
bool ImportOnce(const std::string& book)
{
    CPersonImportControl* control = CPersonImportControl::GetInstance();
    control->SetCalls({[](void*, unsigned* free) {
                           *free = 1u << 30;
                           return 1;
                       },
                       [](void*, const _stPersonItem*, const char*) { return 1; }, [](void*) { return 1; }});
    control->SetImportSource(book, IMPORT_MODE_WORKBOOK);
    control->StartImport(true);
    control->ImportTask().Wait();
    const bool done = control->DatabaseRow().dwCount == uint32_t(kPeakRows);
    control->SetCalls(personnel::BulkCalls::Library());
    return done;
}

// The maximum resident size (KB) of this program run again to import `book`; -1 when it failed.
long ChildPeakKb(const std::string& book)
{
    const pid_t child = ::fork();
    if (child == 0) {
        ::execl("/proc/self/exe", "bench_import", "--import", book.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    int status = 0;
    rusage usage{};
    if (child < 0 || ::wait4(child, &status, 0, &usage) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
    return usage.ru_maxrss;
}

int Peaks(const std::string& folder)
{
    const struct {
        const char* what;
        const char* file;
        std::string bytes;
    } kinds[] = {
        {"camera pictures, 640 x 480", "camera.jpg", crafted::WrittenPhoto(640, 480, {.quality = 90}, 8)},
        {"progressive photos, 4096 x 3072", "p12.jpg", crafted::WrittenPhoto(4096, 3072, {.progressive = true})},
        {"progressive photos, 4608 x 3456", "p16.jpg", crafted::WrittenPhoto(4608, 3456, {.progressive = true})},
        {"progressive photos in full colour, 4096 x 3072", "f12.jpg",
         crafted::WrittenPhoto(4096, 3072, {.progressive = true, .fullColour = true})},
        {"flat PNGs, 4096 x 3072", "flat.png", crafted::FlatPng(4096, 3072)},
        {"flat arithmetic-coded frames, 4608 x 3456", "arith.jpg",
         crafted::Written(4608, 3456, {.progressive = true, .arithmetic = true}, [](int, int) { return crafted::Rgb{128, 128, 128}; })},
    };
    std::filesystem::create_directories(folder + "/Picture");
    std::printf("peak memory of an import of %d rows naming one picture, each in a process of its own\n", kPeakRows);
    for (const auto& k : kinds) {
        std::ofstream(folder + "/Picture/" + k.file, std::ios::binary) << k.bytes;
        const std::string book = folder + "/" + k.file + ".xls";
        if (!MakeWorkbook(book, kPeakRows, true, k.file)) return 1;
        const long kb = ChildPeakKb(book);
        if (kb < 0) return 1;
        std::printf("peak   %-48s %7zu bytes each | maximum resident size %6.1f MB\n", k.what, k.bytes.size(), kb / 1024.0);
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    // The allocator as the program's main sets it, which the picture checks' budget counts on: the peaks
    // and the times are the program's.
    plat::SetProgramAllocator();
    const std::string mode = argc > 1 ? argv[1] : "";
    const int rows = argc > 1 ? std::max(100, std::atoi(argv[1])) : 10000;
    const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
    QCoreApplication app(argc, argv);
    plat::SetProgramFolder((QCoreApplication::applicationDirPath() + "/../bin").toStdString());
    CLanguage::GetInstance()->SetLanguage(LANGUAGE_ENGLISH);
    TempDir dir;
    if (mode == "--peaks") return Peaks(dir.Path());
    plat::SetProgramFolder(dir.Path());
    if (Store()->OpenDataBase() != 1) return 1;
    if (mode == "--import") {
        const bool done = argc > 2 && ImportOnce(argv[2]);
        CPersonImportControl::GetInstance()->ClearLists();
        Store()->CloseDataBase();
        return done ? 0 : 1;
    }

    const std::string book = dir.Path() + "/in/list.xls";
    std::filesystem::create_directories(dir.Path() + "/in/Picture");
    for (int i = 0; i < kPictureFiles; ++i)
        std::ofstream(dir.Path() + "/in/Picture/p" + std::to_string(i) + ".jpg", std::ios::binary)
            << bench::FacePicture(kPictureBytes, i);
    if (!MakeWorkbook(book, rows, true)) return 1;

    // Two terminals whose bulk calls return at once: the figure is the platform's own work.
    CPersonImportControl* control = CPersonImportControl::GetInstance();
    control->SetCalls({[](void*, unsigned* free) {
                           *free = 1u << 30;
                           return 1;
                       },
                       [](void*, const _stPersonItem*, const char*) { return 1; }, [](void*) { return 1; }});
    std::vector<_stDeviceInfo> terminals(2);
    for (int t = 0; t < 2; ++t) {
        terminals[size_t(t)].hHandle = reinterpret_cast<void*>(uintptr_t(t + 1));
        terminals[size_t(t)].dwDeviceID = t + 1;
    }
    cpu_set_t usable;
    CPU_ZERO(&usable);
    const int cores = ::sched_getaffinity(0, sizeof usable, &usable) == 0 ? CPU_COUNT(&usable) : 0;
    std::printf("%d rows, %zu-byte pictures, Database on, 2 terminals, %d runs, %d cores usable\n", rows, kPictureBytes,
                runs, cores);
    const std::string database =
        CDataBaseOperation::DataFolder() + "/" + CDataBaseOperation::FileName(CDataBaseOperation::TB_PERSONITEM);
    std::vector<double> e, b, c;
    for (int i = 0; i < runs; ++i) {
        for (const bool check : {false, true}) {
            bool done = false;
            (check ? c : b).push_back(Ms([&] { done = BareImport(database, dir.Path() + "/bare").Run(book, check); }));
            if (!done) return 1;
        }
        control->SetDevices(terminals);
        control->SelectItem(0);
        control->SelectItem(1);
        control->SetImportSource(book, IMPORT_MODE_WORKBOOK);
        e.push_back(Ms([&] {
            control->StartImport(true);
            control->ImportTask().Wait();
        }));
        if (control->DatabaseRow().dwSuccess != uint32_t(rows)) return 1;
    }
    Report(rows, cores, e, b, c);

    // The same list imported again once all its ids are held: every row refused, none of its pictures
    // read (information, against the bare refusal).
    const std::string again = dir.Path() + "/in/again.xls";
    if (!MakeWorkbook(again, rows, true, {}, 100000000)) return 1;
    control->SetDevices({});
    control->SetImportSource(again, IMPORT_MODE_WORKBOOK);
    control->StartImport(true);
    control->ImportTask().Wait();
    if (control->DatabaseRow().dwSuccess != uint32_t(rows)) return 1;
    std::vector<double> held, bareHeld;
    for (int i = 0; i < runs; ++i) {
        int refused = 0;
        bareHeld.push_back(Ms([&] { refused = BareHeldRows(database, again); }));
        if (refused != rows) return 1;
        control->SetDevices({});
        control->SetImportSource(again, IMPORT_MODE_WORKBOOK);
        held.push_back(Ms([&] {
            control->StartImport(true);
            control->ImportTask().Wait();
        }));
        if (control->DatabaseRow().dwFailed != uint32_t(rows)) return 1;
    }
    const bench::Stats h = bench::Of(held), hb = bench::Of(bareHeld);
    std::printf("held   re-import of %d rows whose ids are held, min / median %8.1f / %8.1f ms | bare %8.1f / %8.1f ms | "
                "throughput ratio %.2f / %.2f (information)\n",
                rows, h.min, h.median, hb.min, hb.median, h.min > 0 ? hb.min / h.min : 0.0,
                h.median > 0 ? hb.median / h.median : 0.0);

    // Opening a full sheet.
    const std::string full = dir.Path() + "/full.xls";
    if (!MakeWorkbook(full, 65535, false)) return 1;
    std::vector<double> open, read;
    long growth = 0;
    for (int i = 0; i < runs; ++i) {
        const long before = StatusKb("VmHWM:");
        open.push_back(Ms([&] {
            xls::Reader r;
            r.open(full);
            r.findSheet("Sheet1");
        }));
        if (i == 0) growth = StatusKb("VmHWM:") - before;
        read.push_back(Ms([&] {
            std::ifstream f(full, std::ios::binary);
            std::stringstream ss;
            ss << f.rdbuf();
        }));
    }
    const bench::Stats o = bench::Of(open), f = bench::Of(read);
    std::printf("open   65535-row sheet median %8.1f ms | file read into memory median %8.1f ms | ratio %.1f | peak "
                "memory growth %ld KB (file %ld KB)\n",
                o.median, f.median, f.median > 0 ? o.median / f.median : 0.0, growth,
                long(std::filesystem::file_size(full) / 1024));
    control->SetCalls(personnel::BulkCalls::Library());
    control->ClearLists();
    Store()->CloseDataBase();
    return 0;
}
