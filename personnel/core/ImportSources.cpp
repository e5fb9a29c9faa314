#include "personnel/core/ImportSources.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <mutex>
#include <sched.h>
#include <system_error>
#include <thread>

#include "personnel/core/AttendanceMirror.h"
#include "personnel/core/ExportControl.h"
#include "personnel/core/PersonSave.h"
#include "platform/text/Text.h"
#include "platform/win/Files.h"
#include "platform/win/Log.h"
#include "platform/win/ProgramFolder.h"
#include "platform/win/Workers.h"
#include "store/Redundance.h"
#include "ui/core/FieldCheck.h"

namespace personnel {
namespace {

CDataBaseOperation* Store() { return TSingleton<CDataBaseOperation>::GetInstance(); }
std::string Ansi(LangKey key) { return GetLangText(key); }

std::string NameOf(const ImportedPerson& out) { return FieldText(out.person.szName, sizeof out.person.szName); }

// A refusal: its line kept with the person for the operator's box, and told in the log (RefusalLog).
// `reason` is what rows refused alike share, `who` what the line names of its row.
void Refuse(ImportContext& c, ImportedPerson& out, const std::string& line, const std::string& reason, const std::string& who)
{
    out.refusal = line;
    c.refusals.Note(line, reason, who);
}
// "<name>:<text of key>", the log line of every check after the name's.
void RefuseNamed(ImportContext& c, ImportedPerson& out, LangKey key)
{
    Refuse(c, out, NameOf(out) + ":" + Ansi(key), Ansi(key), NameOf(out));
}
// A line that is the text of key alone, or "<text of key>:<row>", naming no person.
void RefuseUnnamed(ImportContext& c, ImportedPerson& out, LangKey key, const std::string& row, bool rowInLine)
{
    Refuse(c, out, rowInLine ? Ansi(key) + ":" + row : Ansi(key), Ansi(key), row);
}

// A row that needs an id of the platform's own when none can be given.
ImportVerdict NoId(ImportContext& c, ImportedPerson& out)
{
    RefuseNamed(c, out, LANG_KEY("Import failed", "SYSTEM LOG"));
    return ImportVerdict::Refused;
}

// The cell (UTF-8) as an ANSI text; false when a character has no ANSI form.
bool AnsiCell(const std::string& cell, std::string& ansi)
{
    return ui::CheckFieldText(cell, {.refuseEmpty = false, .refuseUnmappable = true}, &ansi) == ui::TextCheck::Ok;
}

bool Fits(const std::string& ansi, int plain, int doubleByte)
{
    return TextLengthAcceptable(ansi.c_str(), plain, doubleByte, false);
}

bool IsLeapYear(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

// The table's columns that a row copies as text, by cell index.
enum Cell {
    LIST_TYPE, NAME, GENDER, NATION, CERTIFICATE, ID_CARD, BIRTHDAY, TELEPHONE, NATIVE, ADDRESS, DEPARTMENT,
    CARD_FROM, CARD, CUSTOMIZE_ID, IMAGE,
};

// A number cell (card number, customize id) of the row's person read into value; a cell that is no
// number refuses its row with "<name>:<column>:<reason>". An empty cell gives 0, and so does a
// placeholder without digits, with the line "<column>:<reason>:<row>" (no error: the row goes on).
bool NumberCellTaken(ImportContext& c, const std::string& cell, int column, unsigned sheetRow, ImportedPerson& out,
                     uint32_t& value)
{
    value = 0;
    const std::string columnName = Ansi(ImportColumnKeys()[size_t(column)]);
    LangKey reason = LANG_KEY("Number cell not a whole number", "SYSTEM LOG");
    switch (ReadNumberCell(cell, value)) {
    case NumberCell::Empty:
    case NumberCell::Number: return true;
    case NumberCell::NoDigits: {
        const std::string what = columnName + ":" + Ansi(LANG_KEY("Number cell without digits", "SYSTEM LOG"));
        c.refusals.Note(what + ":" + std::to_string(sheetRow), what, std::to_string(sheetRow), 0);
        return true;
    }
    case NumberCell::NotWhole: break;
    case NumberCell::Signed: reason = LANG_KEY("Number cell with a sign", "SYSTEM LOG"); break;
    case NumberCell::TooLarge: reason = LANG_KEY("Number cell above the largest", "SYSTEM LOG"); break;
    }
    const std::string what = columnName + ":" + Ansi(reason);
    Refuse(c, out, NameOf(out) + ":" + what, what, NameOf(out));
    return false;
}

// The picture rules shared by workbook rows and folder files. A refused picture is told in the words
// the person editor tells it.
bool TakePicture(ImportContext& c, const std::filesystem::path& folder, const std::filesystem::path& file,
                 SourcePicture* read, ImportedPerson& out)
{
    PictureFault fault = PictureFault::Unreadable;
    if (read) {
        fault = read->fault;
        out.picture = std::move(read->bytes);
    } else {
        ReadSourcePicture(folder, file, out.picture, nullptr, &fault);
    }
    if (fault != PictureFault::None) {
        out.picture.clear();
        RefuseNamed(c, out, PictureFaultKey(fault));
        return false;
    }
    out.person.dwPicSize = static_cast<uint32_t>(out.picture.size());
    return true;
}

}  // namespace

namespace {
// The part of `file` after `folder` and a slash; empty when the file's path does not begin so.
std::string RelativeIn(const std::filesystem::path& folder, const std::filesystem::path& file)
{
    std::string prefix = folder.native();
    while (!prefix.empty() && prefix.back() == '/') prefix.pop_back();
    const std::string& path = file.native();
    if (path.size() <= prefix.size() + 1 || path.compare(0, prefix.size(), prefix) != 0 || path[prefix.size()] != '/')
        return {};
    return path.substr(prefix.size() + 1);
}
}  // namespace

PictureRead ReadSourcePicture(const std::filesystem::path& folder, const std::filesystem::path& file, std::string& picture,
                              const plat::OutsideFolder* held, PictureFault* fault)
{
    picture.clear();
    PictureFault scratch = PictureFault::None;
    PictureFault& why = fault ? *fault : scratch;
    why = PictureFault::Missing;
    if (file.empty()) return PictureRead::Unreadable;
    // A file reached from the folder held open with no link on the way lies inside it, and is answered
    // by that read (taken, or refused once for its size ...); any other (a link, a missing file ...) is
    // resolved and judged below.
    if (held) {
        const std::string relative = RelativeIn(folder, file);
        if (!relative.empty())
            if (const std::optional<PictureRead> read =
                    ReadPictureFileIn(*held, relative, held->RealPath() + "/" + relative, picture, &why))
                return *read;
    }
    const std::string real = plat::ResolveInside(folder.string(), file.string());
    if (real.empty()) {
        plat::Log("picture %s not taken: missing, or not inside %s", plat::PrintablePath(file.string()).c_str(),
                  plat::PrintablePath(folder.string()).c_str());
        return PictureRead::Unreadable;
    }
    // Opened without following a link anywhere: a folder on the way swapped for a link since it was
    // resolved is refused, not followed out of the folder.
    return ReadPictureFile(real, plat::Links::Resolved, picture, &why);
}

const std::vector<LangKey>& ImportColumnKeys()
{
    static const std::vector<LangKey>& keys = *new std::vector<LangKey>([] {  // never destroyed, not even by exit()
        std::vector<LangKey> k;
        for (const ExportColumn& c : ExportColumns(EXPORT_STAFF)) k.push_back(c.name);
        return k;
    }());
    return keys;
}

// ---- ids ---------------------------------------------------------------------------------------------

bool ImportIds::Taken(unsigned id) const
{
    if (settle_) settle_(id);
    return Store()->IsCustomizeIDExist(id) == 1;
}

unsigned ImportIds::Next()
{
    if (!attendance_) {
        CDataBaseOperation::IdsElsewhere held;
        std::string why;
        if (!AttendanceHeldIds(held, why)) {
            plat::Log("import: the attendance database's user numbers cannot be read: %s", why.c_str());
            return 0;
        }
        attendance_ = std::move(held);
    }
    unsigned next = 0;
    return Store()->GiveNewCustomizeID(next, *attendance_) == 1 ? next : 0;
}

void ImportIds::Keep(unsigned id) { Store()->KeepCustomizeIDFromNewPersons(id); }

// ---- the log of refused rows -------------------------------------------------------------------------

void RefusalLog::Note(const std::string& line, const std::string& reason, const std::string& who, int error)
{
    Told& told = reasons_[{reason, error}];
    if (told.lines < kLinesEach) {
        ++told.lines;
        CRedundance::WriteSystemLogText(line.c_str(), LOG_LIST_IMPORT, 0, error);
        return;
    }
    ++told.more;
    // No line names more of them than a line can hold, each with a comma.
    size_t named = reason.size();
    for (const std::string& w : told.first) named += w.size() + 1;
    if (named + who.size() + 1 <= kLineBytes) told.first.push_back(who);
}

void RefusalLog::Flush()
{
    const std::string more = GetLangText(LANG_KEY("Import rows more", "SYSTEM LOG"));
    for (auto& [key, told] : reasons_) {
        if (told.more == 0) continue;
        std::string line = key.first + ":" + std::to_string(told.more) + " " + more;
        // The row holds the line in UTF-8.
        for (size_t i = 0; i < told.first.size(); ++i) {
            const std::string longer = line + (i ? "," : "") + told.first[i];
            if (ToUtf8(longer).size() > kLineBytes) break;
            line = longer;
        }
        CRedundance::WriteSystemLogText(line.c_str(), LOG_LIST_IMPORT, 0, key.second);
        told.more = 0;
        told.first.clear();
    }
}

ImportContext ImportContext::Load(const std::filesystem::path& pictureFolder)
{
    ImportContext c;
    c.whiteList = Ansi(LANG_KEY("White list", "PERSONNEL INFO"));
    c.blackList = Ansi(LANG_KEY("Black list", "PERSONNEL INFO"));
    c.female = Ansi(LANG_KEY("Female", "PERSONNEL INFO"));
    c.nations = NationTexts();
    Store()->QueryGroupItems(c.departments);
    for (_stGroupItem& g : c.departments) CRedundance::TextFromUTF8(g.szGroupInfo);
    c.pictureFolder = pictureFolder;
    return c;
}

// ---- cells -------------------------------------------------------------------------------------------

_stDate ImportBirthday(const std::string& cell)
{
    int y = 0, m = 0, d = 0;
    static const int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (std::sscanf(cell.c_str(), "%d-%d-%d", &y, &m, &d) != 3 || y < 1 || y > 9999 || m < 1 || m > 12 || d < 1 ||
        d > kDays[m - 1] + (m == 2 && IsLeapYear(y) ? 1 : 0))
        return _stDate{2000, 1, 1};
    return _stDate{static_cast<uint16_t>(y), static_cast<uint8_t>(m), static_cast<uint8_t>(d)};
}

namespace {
// The blanks a number cell may have around its digits (UTF-8): space, tab, no-break space,
// ideographic space.
constexpr std::string_view kCellBlanks[] = {" ", "\t", "\xC2\xA0", "\xE3\x80\x80"};

std::string_view TrimCellBlanks(std::string_view cell)
{
    for (bool trimmed = true; trimmed && !cell.empty();) {
        trimmed = false;
        for (std::string_view b : kCellBlanks) {
            if (cell.starts_with(b)) cell.remove_prefix(b.size()), trimmed = true;
            if (cell.ends_with(b)) cell.remove_suffix(b.size()), trimmed = true;
        }
    }
    return cell;
}

// The cell with every full-width form of an ASCII character (U+FF01 to U+FF5E, what an input method
// for Chinese types: "１２３", "０ｘ１Ｆ", "－５") made that character, as NFKC makes them; every other
// byte as it is.
std::string FoldFullWidth(std::string_view cell)
{
    std::string out;
    out.reserve(cell.size());
    for (size_t i = 0; i < cell.size(); ++i) {
        const auto b = [&](size_t k) { return uint8_t(cell[i + k]); };
        if (i + 2 < cell.size() && b(0) == 0xEF && (b(1) & 0xC0) == 0x80 && (b(2) & 0xC0) == 0x80) {
            const unsigned cp = ((b(0) & 0x0Fu) << 12) | ((b(1) & 0x3Fu) << 6) | (b(2) & 0x3Fu);
            if (cp >= 0xFF01 && cp <= 0xFF5E) {
                out += char(cp - 0xFEE0);
                i += 2;
                continue;
            }
        }
        out += cell[i];
    }
    return out;
}

bool HasDigit(std::string_view cell)
{
    return std::any_of(cell.begin(), cell.end(), [](char c) { return c >= '0' && c <= '9'; });
}
}  // namespace

NumberCell ReadNumberCell(std::string_view written, uint32_t& value)
{
    if (written.empty()) return NumberCell::Empty;
    const std::string folded = FoldFullWidth(written);
    std::string_view cell = folded;
    if (!HasDigit(cell)) return NumberCell::NoDigits;  // a placeholder: "-", "N/A", "none", blanks ...
    cell = TrimCellBlanks(cell);
    if (cell.front() == '-' || cell.front() == '+') return NumberCell::Signed;
    uint64_t base = 10;
    if (cell.size() > 2 && cell[0] == '0' && (cell[1] == 'x' || cell[1] == 'X')) {
        base = 16;
        cell.remove_prefix(2);
    }
    uint64_t v = 0;
    for (const char c : cell) {
        const uint64_t digit = c >= '0' && c <= '9'                ? uint64_t(c - '0')
                               : base == 16 && c >= 'a' && c <= 'f' ? uint64_t(c - 'a' + 10)
                               : base == 16 && c >= 'A' && c <= 'F' ? uint64_t(c - 'A' + 10)
                                                                    : base;
        if (digit >= base) return NumberCell::NotWhole;
        if (v <= UINT32_MAX) v = v * base + digit;  // stays above UINT32_MAX once there, without wrapping
    }
    if (v > UINT32_MAX) return NumberCell::TooLarge;
    value = static_cast<uint32_t>(v);
    return NumberCell::Number;
}

std::filesystem::path PictureFolderOf(const std::string& workbookPath)
{
    return std::filesystem::path(workbookPath).parent_path() / "Picture";
}

std::filesystem::path PicturePathIn(const std::filesystem::path& folder, const std::string& cell)
{
    std::string name = cell;
    std::replace(name.begin(), name.end(), '\\', '/');
    const std::filesystem::path relative(name);
    if (name.empty() || relative.has_root_path() || (name.size() > 1 && name[1] == ':')) return {};
    for (const std::filesystem::path& part : relative)
        if (part == "..") return {};
    return folder / relative.lexically_normal();
}

std::filesystem::path RowPicturePath(const std::vector<std::string>& cells, const ImportContext& c)
{
    return cells.size() > size_t(IMAGE) ? PicturePathIn(c.pictureFolder, cells[IMAGE]) : std::filesystem::path();
}

bool RowIdHeld(const std::vector<std::string>& cells)
{
    uint32_t id = 0;
    return cells.size() > size_t(CUSTOMIZE_ID) && ReadNumberCell(cells[CUSTOMIZE_ID], id) == NumberCell::Number && id != 0 &&
           Store()->IsCustomizeIDExist(id) == 1;
}

ImportVerdict ConvertRow(const std::vector<std::string>& cells, unsigned sheetRow, ImportContext& c, ImportedPerson& out,
                         SourcePicture* picture)
{
    out = ImportedPerson{};
    _stPersonItem& p = out.person;
    auto cell = [&](int i) -> const std::string& {
        static const std::string& none = *new std::string;  // never destroyed: an import may read it during an exit()
        return i < static_cast<int>(cells.size()) ? cells[size_t(i)] : none;
    };
    // The texts a row copies, in ANSI; a character without an ANSI form refuses the row.
    std::string text[kImportColumnCount];
    for (int i : {LIST_TYPE, NAME, GENDER, NATION, ID_CARD, TELEPHONE, NATIVE, ADDRESS, DEPARTMENT}) {
        if (!AnsiCell(cell(i), text[i])) {
            RefuseUnnamed(c, out, LANG_KEY("List import text cannot be stored", "SYSTEM LOG"), std::to_string(sheetRow), true);
            return ImportVerdict::Refused;
        }
    }

    p.dwPersonType = text[LIST_TYPE] == c.blackList ? 1 : 0;  // the white-list text and anything else: 0
    if (text[NAME].empty()) {
        RefuseUnnamed(c, out, LANG_KEY("List import read form data name length is 0", "SYSTEM LOG"), std::to_string(sheetRow), false);
        return ImportVerdict::Refused;
    }
    if (!Fits(text[NAME], 31, 20)) {
        RefuseUnnamed(c, out, LANG_KEY("List import read form data name length is too long", "SYSTEM LOG"), std::to_string(sheetRow),
                      false);
        return ImportVerdict::Refused;
    }
    CopyToField(p.szName, sizeof p.szName, text[NAME]);
    p.dwGender = text[GENDER] == c.female ? 1 : 0;
    p.dwNation = static_cast<uint32_t>(NationIndexIn(c.nations, text[NATION].c_str()));
    p.stBirthday = ImportBirthday(cell(BIRTHDAY));

    struct Copied {
        int cell;
        char* field;
        size_t size;
        int plain, doubleByte;
        LangKey refusal;
    };
    const Copied copied[] = {
        {ID_CARD, p.szIDCard, sizeof p.szIDCard, 31, 20, LANG_KEY("ID card number is too long", "SYSTEM LOG")},
        {TELEPHONE, p.szTelNum1, sizeof p.szTelNum1, 31, 20, LANG_KEY("Telephone number is too long", "SYSTEM LOG")},
        {NATIVE, p.szNative, sizeof p.szNative, 31, 20, LANG_KEY("Nationality is too long", "SYSTEM LOG")},
        {ADDRESS, p.szAddress, sizeof p.szAddress, 71, 46, LANG_KEY("The address is too long", "SYSTEM LOG")},
    };
    for (const Copied& f : copied) {
        if (!Fits(text[f.cell], f.plain, f.doubleByte)) {
            RefuseNamed(c, out, f.refusal);
            return ImportVerdict::Refused;
        }
        CopyToField(f.field, f.size, text[f.cell]);
    }

    const std::string& department = text[DEPARTMENT];
    if (!Fits(department, 63, 42)) {
        RefuseNamed(c, out, LANG_KEY("Department is too long", "SYSTEM LOG"));
        return ImportVerdict::Refused;
    }
    for (const _stGroupItem& g : c.departments) {
        if (department.empty() || FieldText(g.szGroupInfo, sizeof g.szGroupInfo) != department) continue;
        SetDepartment(p, out.extra, department);
        out.hasDepartment = true;
        out.departmentId = g.dwID;
        break;
    }

    const long from = std::strtol(cell(CARD_FROM).c_str(), nullptr, 10);
    p.dwMjCardFrom = from >= 1 && from <= 3 ? static_cast<uint32_t>(from) : 0;
    if (!NumberCellTaken(c, cell(CARD), CARD, sheetRow, out, p.dwMjCardNo)) return ImportVerdict::Refused;
    std::snprintf(p.szRFIDCard, sizeof p.szRFIDCard, "%u", p.dwMjCardNo);

    if (!NumberCellTaken(c, cell(CUSTOMIZE_ID), CUSTOMIZE_ID, sheetRow, out, p.dwCustomizeID)) return ImportVerdict::Refused;
    if (p.dwCustomizeID != 0) {
        c.ids.Keep(p.dwCustomizeID);
        if (c.ids.Taken(p.dwCustomizeID)) {
            // "<name>:<column> <id>:<held>": whoever re-imports a list finds which ids are in use.
            const std::string column = Ansi(ImportColumnKeys()[CUSTOMIZE_ID]), held = Ansi(LANG_KEY("Customize ID held", "SYSTEM LOG"));
            const std::string id = std::to_string(p.dwCustomizeID);
            Refuse(c, out, NameOf(out) + ":" + column + " " + id + ":" + held, column + ":" + held, id);
            return ImportVerdict::Duplicate;
        }
    }

    if (!TakePicture(c, c.pictureFolder, RowPicturePath(cells, c), picture, out)) return ImportVerdict::Refused;
    // A row without an id is given one once nothing else refuses it.
    if (p.dwCustomizeID == 0 && (p.dwCustomizeID = c.ids.Next()) == 0) return NoId(c, out);
    return ImportVerdict::Accepted;
}

ImportVerdict ConvertPicture(const std::filesystem::path& file, ImportContext& c, ImportedPerson& out, SourcePicture* picture)
{
    out = ImportedPerson{};
    _stPersonItem& p = out.person;
    const std::string fileName = file.filename().string();
    const size_t dot = fileName.find_last_of('.');
    std::string name;
    if (!AnsiCell(fileName.substr(0, dot), name)) {
        RefuseUnnamed(c, out, LANG_KEY("List import text cannot be stored", "SYSTEM LOG"), ToAnsi(fileName), true);
        return ImportVerdict::Refused;
    }
    if (name.empty()) {
        RefuseUnnamed(c, out, LANG_KEY("Image import name length is 0", "SYSTEM LOG"), ToAnsi(fileName), false);
        return ImportVerdict::Refused;
    }
    if (!Fits(name, 31, 20)) {
        RefuseUnnamed(c, out, LANG_KEY("Image import name length is too long", "SYSTEM LOG"), ToAnsi(fileName), false);
        return ImportVerdict::Refused;
    }
    CopyToField(p.szName, sizeof p.szName, name);
    p.stBirthday = _stDate{1988, 8, 8};
    if (!TakePicture(c, file.parent_path(), file, picture, out)) return ImportVerdict::Refused;
    if ((p.dwCustomizeID = c.ids.Next()) == 0) return NoId(c, out);
    return ImportVerdict::Accepted;
}

bool IsImportPictureName(const std::string& fileName)
{
    if (fileName.size() < 3) return false;
    const std::string tail = fileName.substr(fileName.size() - 3);
    return tail == "jpg" || tail == "bmp" || tail == "png";
}

bool ListImportPictures(const std::filesystem::path& folder, std::vector<std::filesystem::path>& files)
{
    std::error_code ec;
    std::filesystem::directory_iterator it(folder, ec), end;
    if (ec) return false;
    for (; it != end; it.increment(ec)) {
        if (ec) return false;
        // Folders are passed over; anything else of a picture's name is read, and refused there
        // when it is no regular file inside the folder (a FIFO, a link that leads out ...).
        std::error_code typeError;
        if (it->symlink_status(typeError).type() != std::filesystem::file_type::directory &&
            IsImportPictureName(it->path().filename().string()))
            files.push_back(it->path());
    }
    std::sort(files.begin(), files.end());
    return true;
}

// ---- pictures read ahead -------------------------------------------------------------------------------

struct PictureReadAhead::State {
    struct Job {
        std::filesystem::path folder, file;
        std::shared_ptr<const plat::OutsideFolder> held;  // the folder, held open
        bool done = false;
        SourcePicture picture;
    };
    std::mutex lock;
    std::condition_variable asked, read;
    // The pictures the taker waits for, the first and the last of a run: only their reading wakes it.
    const Job* awaited[2] = {nullptr, nullptr};
    std::deque<std::shared_ptr<Job>> waiting;  // not started, in order
    std::deque<std::shared_ptr<Job>> order;    // not taken, in order
    bool ending = false;
    std::deque<plat::JoinableThread> threads;
    // The folder asked for last, held open; only Ask changes it.
    std::filesystem::path heldFolder;
    std::shared_ptr<const plat::OutsideFolder> held;

    // Reads the next picture not yet started; the lock is held on entry and on return.
    void ReadNext(std::unique_lock<std::mutex>& held)
    {
        const std::shared_ptr<Job> job = waiting.front();
        waiting.pop_front();
        held.unlock();
        SourcePicture picture;
        try {
            picture.read = ReadSourcePicture(job->folder, job->file, picture.bytes, job->held.get(), &picture.fault);
        } catch (const std::exception&) {  // memory: the picture is not taken
            picture = {};
        }
        held.lock();
        job->picture = std::move(picture);
        job->done = true;
        if (job.get() == awaited[0] || job.get() == awaited[1]) read.notify_one();
    }

    void Work()
    {
        std::unique_lock held(lock);
        for (;;) {
            asked.wait(held, [&] { return ending || !waiting.empty(); });
            if (waiting.empty() || plat::StopRequested()) return;
            ReadNext(held);
        }
    }
};

namespace {
// Pictures a taker that has to wait waits for at once.
constexpr size_t kTakenTogether = 8;
// How often a taker that waits looks at the program's stop, which wakes no one.
constexpr std::chrono::milliseconds kStopLook{100};

// The cores the calling thread may run on (its affinity, which a thread it starts inherits), at least 1.
unsigned UsableCores()
{
    cpu_set_t usable;
    CPU_ZERO(&usable);
    if (::sched_getaffinity(0, sizeof usable, &usable) != 0) return 1;
    return static_cast<unsigned>(std::max(1, CPU_COUNT(&usable)));
}
}  // namespace

PictureReadAhead::PictureReadAhead() : state_(std::make_shared<State>())
{
    const unsigned threads = std::clamp(UsableCores(), 1u, 4u);
    try {
        for (unsigned i = 0; i < threads; ++i)
            state_->threads.emplace_back().Start("a reader of the import's pictures", [s = state_] { s->Work(); });
    } catch (const std::system_error&) {  // fewer threads, or none: Take reads what no thread started
        state_->threads.pop_back();
    }
}

PictureReadAhead::~PictureReadAhead()
{
    {
        std::lock_guard held(state_->lock);
        state_->ending = true;
        state_->waiting.clear();
    }
    state_->asked.notify_all();
    // A picture of the largest kinds takes the checks' whole memory budget, and seconds: at the
    // program's stop those being read, or waiting for the budget, are not waited for; nor is a reader
    // that called exit() (it stays there, plat::ParkedByExit).
    const bool stopping = plat::StopRequested();
    for (plat::JoinableThread& t : state_->threads) {
        if (stopping) t.Detach();
        else t.Join();
    }
}

size_t PictureReadAhead::Depth() const { return 32 * std::max<size_t>(1, state_->threads.size()); }

void PictureReadAhead::Ask(std::filesystem::path folder, std::filesystem::path file)
{
    if (!state_->held || state_->heldFolder != folder) {
        state_->held = std::make_shared<const plat::OutsideFolder>(folder.string());
        state_->heldFolder = folder;
    }
    auto job = std::make_shared<State::Job>();
    job->folder = std::move(folder);
    job->file = std::move(file);
    job->held = state_->held;
    {
        std::lock_guard held(state_->lock);
        state_->waiting.push_back(job);
        state_->order.push_back(std::move(job));
    }
    state_->asked.notify_one();
}

SourcePicture PictureReadAhead::Take()
{
    std::unique_lock held(state_->lock);
    if (state_->order.empty()) return {};
    const std::shared_ptr<State::Job> job = state_->order.front();
    state_->order.pop_front();
    // Not started yet (the threads are busy or not given a core): read here rather than wait.
    if (!state_->waiting.empty() && state_->waiting.front() == job && !plat::StopRequested()) state_->ReadNext(held);
    if (!job->done) {
        // The threads read the pictures after it meanwhile: the taker waits for a few of them too and
        // is woken once for them all, rather than for each.
        const State::Job* last = job.get();
        if (!state_->threads.empty() && !state_->order.empty())
            last = state_->order[std::min(state_->order.size(), kTakenTogether) - 1].get();
        state_->awaited[0] = job.get();
        state_->awaited[1] = last;
        while (!(job->done && last->done) && !plat::StopRequested()) state_->read.wait_for(held, kStopLook);
        state_->awaited[0] = state_->awaited[1] = nullptr;
        if (!job->done) return {};
    }
    return std::move(job->picture);
}

// ---- the workbook --------------------------------------------------------------------------------------

namespace {
LangKey ReadReason(xls::ReadStatus status)
{
    switch (status) {
    case xls::ReadStatus::Ok: return {};
    case xls::ReadStatus::Missing: return LANG_KEY("Import reason workbook missing", "TIPS");
    case xls::ReadStatus::TooLarge: return LANG_KEY("Import reason workbook too large", "TIPS");
    case xls::ReadStatus::NotWorkbook: return LANG_KEY("Import reason not a workbook", "TIPS");
    case xls::ReadStatus::Encrypted: return LANG_KEY("Import reason workbook protected", "TIPS");
    case xls::ReadStatus::TooManyCells: return LANG_KEY("Import reason workbook too many cells", "TIPS");
    case xls::ReadStatus::Damaged: break;
    }
    return LANG_KEY("Import reason workbook damaged", "TIPS");
}
}  // namespace

bool WorkbookRows::Open(const std::string& path, const std::vector<std::string>& columnNames)
{
    columns_.clear();
    next_ = 1;
    error_.clear();
    reason_ = {};
    missingColumn_.clear();
    if (const xls::ReadStatus status = reader_.open(path); status != xls::ReadStatus::Ok) {
        error_ = reader_.errorText();
        reason_ = ReadReason(status);
    } else if (!reader_.findSheet("Sheet1")) {
        error_ = path + ": no sheet Sheet1";
        reason_ = LANG_KEY("Import reason no sheet", "TIPS");
    } else {
        for (const std::string& name : columnNames) {
            const int column = reader_.column(name);
            if (column < 0) {
                error_ = path + ": no column " + name;
                reason_ = LANG_KEY("Import reason no column", "TIPS");
                missingColumn_ = name;
                break;
            }
            columns_.push_back(column);
        }
    }
    if (!error_.empty()) plat::Log("list import: the workbook cannot be read: %s", error_.c_str());
    return error_.empty();
}

bool WorkbookRows::Next(std::vector<std::string>& cells, unsigned& sheetRow)
{
    for (; next_ < reader_.rows(); ++next_) {
        cells.clear();
        bool any = false;
        for (int column : columns_) {
            cells.push_back(reader_.text(next_, static_cast<uint32_t>(column)));
            any = any || !cells.back().empty();
        }
        if (!any) continue;
        sheetRow = next_ + 1;
        ++next_;
        return true;
    }
    return false;
}

LangKey FolderReason(const std::filesystem::path& folder)
{
    std::error_code ec;
    return std::filesystem::is_directory(folder, ec) ? LANG_KEY("Import reason folder unreadable", "TIPS")
                                                     : LANG_KEY("Import reason folder missing", "TIPS");
}

bool WriteImportTemplate(const std::string& path)
{
    std::vector<xls::Column> columns;
    for (const ExportColumn& c : ExportColumns(EXPORT_STAFF)) columns.push_back({ToUtf8(GetLangText(c.name)), c.type});
    xls::Writer writer;
    return writer.create(path) && writer.addSheet("Sheet1", columns) && writer.close();
}

}  // namespace personnel
