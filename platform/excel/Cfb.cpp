#include "platform/excel/Cfb.h"

#include <vector>

#include "platform/excel/Biff.h"

namespace xls::cfb {

using biff::Bytes;
using biff::Get16;
using biff::Get32;

namespace {

constexpr char kSignature[] = "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1";
constexpr uint32_t kIdsPerSector = kSectorSize / 4;
constexpr uint32_t kNoStream = 0xFFFFFFFF;

uint32_t CeilDiv(uint64_t a, uint64_t b) { return static_cast<uint32_t>((a + b - 1) / b); }

void DirectoryEntry(Bytes& out, std::u16string_view name, uint8_t type, uint32_t child, uint32_t start,
                    uint32_t size)
{
    out.Utf16(name);
    out.Zeros(64 - name.size() * 2);
    out.U16(name.empty() ? 0 : static_cast<uint16_t>((name.size() + 1) * 2));
    out.U8(type).U8(type == 0 ? 0 : 1);  // black
    out.U32(kNoStream).U32(kNoStream).U32(child);
    out.Zeros(16 + 4 + 8 + 8);  // class id, state bits, creation and modification times
    out.U32(start).U32(size).U32(0);
}

}  // namespace

Layout PlanLayout(uint32_t streamBytes)
{
    Layout l;
    l.streamSize = streamBytes < kMinStreamSize ? kMinStreamSize : streamBytes;
    l.streamSectors = CeilDiv(l.streamSize, kSectorSize);
    // The FAT covers its own sectors and the DIFAT's, so grow both until they hold still.
    for (;;) {
        const uint32_t fat = CeilDiv(uint64_t(l.streamSectors) + 1 + l.fatSectors + l.difatSectors, kIdsPerSector);
        const uint32_t difat = fat > kHeaderFatIds ? CeilDiv(fat - kHeaderFatIds, kIdsPerSector - 1) : 0;
        if (fat == l.fatSectors && difat == l.difatSectors) break;
        l.fatSectors = fat;
        l.difatSectors = difat;
    }
    return l;
}

std::string Header(const Layout& l)
{
    Bytes h;
    h.Raw(std::string_view(kSignature, 8)).Zeros(16);
    h.U16(0x003E).U16(3).U16(0xFFFE).U16(9).U16(6).Zeros(6);
    h.U32(0);  // directory sectors (always 0 in version 3)
    h.U32(l.fatSectors).U32(l.DirectorySector()).U32(0);
    h.U32(kMinStreamSize).U32(kEndOfChain).U32(0);
    h.U32(l.difatSectors ? l.FirstDifatSector() : kEndOfChain).U32(l.difatSectors);
    for (uint32_t i = 0; i < kHeaderFatIds; ++i) h.U32(i < l.fatSectors ? l.FirstFatSector() + i : kFreeSector);
    return h.data;
}

std::string Trailer(const Layout& l)
{
    Bytes t;
    DirectoryEntry(t, u"Root Entry", 5, 1, kEndOfChain, 0);
    DirectoryEntry(t, u"Workbook", 2, kNoStream, 0, l.streamSize);
    for (int i = 0; i < 2; ++i) DirectoryEntry(t, u"", 0, kNoStream, 0, 0);

    const uint32_t total = l.TotalSectors();
    for (uint32_t s = 0; s < l.fatSectors * kIdsPerSector; ++s) {
        uint32_t v = kFreeSector;
        if (s + 1 < l.streamSectors) v = s + 1;
        else if (s + 1 == l.streamSectors || s == l.DirectorySector()) v = kEndOfChain;
        else if (s >= l.FirstFatSector() && s < l.FirstDifatSector()) v = kFatSector;
        else if (s >= l.FirstDifatSector() && s < total) v = kDifatSector;
        t.U32(v);
    }
    // DIFAT sectors: the FAT sector ids past the header's 109, 127 to a sector, then the next one.
    for (uint32_t d = 0; d < l.difatSectors; ++d) {
        for (uint32_t k = 0; k < kIdsPerSector - 1; ++k) {
            const uint32_t fat = kHeaderFatIds + d * (kIdsPerSector - 1) + k;
            t.U32(fat < l.fatSectors ? l.FirstFatSector() + fat : kFreeSector);
        }
        t.U32(d + 1 < l.difatSectors ? l.FirstDifatSector() + d + 1 : kEndOfChain);
    }
    return t.data;
}

namespace {

// A container held in memory, read with every id checked.
class Container {
public:
    Container(std::string_view file, uint32_t sectorSize) : file_(file), ss_(sectorSize)
    {
        sectors_ = file.size() > ss_ ? static_cast<uint32_t>((file.size() - ss_ + ss_ - 1) / ss_) : 0;
    }

    uint32_t Sectors() const { return sectors_; }
    // The bytes of one sector (the last one may be short); empty when the id is outside the file.
    std::string_view Sector(uint32_t id) const
    {
        if (id >= sectors_) return {};
        const size_t begin = size_t(id + 1) * ss_;
        return file_.substr(begin, std::min<size_t>(ss_, file_.size() - begin));
    }

    // The FAT from its sectors, each a whole sector of the file and none named twice.
    bool LoadFat(const std::vector<uint32_t>& fatIds)
    {
        fat_.clear();
        fat_.reserve(fatIds.size() * (ss_ / 4));
        std::vector<bool> seen(sectors_);
        for (uint32_t id : fatIds) {
            std::string_view s = Sector(id);
            if (s.size() != ss_ || seen[id]) return false;
            seen[id] = true;
            for (uint32_t k = 0; k < ss_ / 4; ++k) fat_.push_back(Get32(s.data() + k * 4));
        }
        return true;
    }

    // The sectors of a chain from `start`: each in the file and in the FAT, none twice, and the chain
    // ended where `sectors` of them are taken (0: up to its end-of-chain mark). False for a chain that
    // loops, leaves the file, or is shorter or longer than that.
    bool Chain(uint32_t start, uint64_t sectors, std::vector<uint32_t>& ids) const
    {
        ids.clear();
        if (sectors > sectors_) return false;
        std::vector<bool> seen(sectors_);
        uint32_t id = start;
        while (sectors == 0 ? id != kEndOfChain : ids.size() < sectors) {
            if (id >= sectors_ || id >= fat_.size() || seen[id]) return false;
            seen[id] = true;
            ids.push_back(id);
            id = fat_[id];
        }
        return !ids.empty() && id == kEndOfChain;
    }

    // The `size` bytes of the stream whose chain starts at `start` (an empty stream has no chain).
    bool ReadChain(uint32_t start, uint64_t size, std::string& out) const
    {
        out.clear();
        std::vector<uint32_t> ids;
        if (size == 0) return true;
        if (size > file_.size() || !Chain(start, (size + ss_ - 1) / ss_, ids)) return false;
        for (uint32_t id : ids) out.append(Sector(id));
        if (out.size() < size) return false;  // the file ends inside the last sector
        out.resize(size);
        return true;
    }

private:
    std::string_view file_;
    uint32_t ss_;
    uint32_t sectors_ = 0;
    std::vector<uint32_t> fat_;
};

// The ids of the FAT sectors, gathered as spreadsheet readers gather them: every slot of the header
// and of the DIFAT sectors that is not free, up to an end-of-chain mark. The DIFAT chain must hold
// `difatCount` sectors of the file, none twice.
bool GatherFatIds(const Container& c, uint32_t ss, const char* header, uint32_t difatCount, std::vector<uint32_t>& ids)
{
    for (uint32_t i = 0; i < kHeaderFatIds; ++i) {
        const uint32_t id = Get32(header + 76 + i * 4);
        if (id != kFreeSector) ids.push_back(id);
    }
    const uint32_t slots = ss / 4;
    std::vector<bool> seen(c.Sectors());
    uint32_t next = Get32(header + 68);
    for (uint32_t d = 0; d < difatCount; ++d) {
        std::string_view s = c.Sector(next);
        if (s.size() / 4 != slots || seen[next]) return false;
        seen[next] = true;
        for (uint32_t k = 0; k < slots; ++k) {
            const uint32_t id = Get32(s.data() + k * 4);
            if (id == kEndOfChain) return d + 1 == difatCount;
            if (k + 1 == slots) next = id;
            else if (id != kFreeSector) ids.push_back(id);
        }
    }
    return true;
}

// A directory entry's name as readers compare it: up to its terminator or its first NUL.
std::u16string EntryName(const char* entry)
{
    std::u16string n;
    const size_t bytes = Get16(entry + 64);
    for (size_t k = 0; k + 2 < bytes; k += 2) {
        const char16_t ch = static_cast<char16_t>(Get16(entry + k));
        if (ch == 0) break;
        n.push_back(ch);
    }
    return n;
}

}  // namespace

ReadResult ReadStream(std::string_view file, std::initializer_list<std::u16string_view> names, std::string& stream,
                      Info* info)
{
    stream.clear();
    if (file.size() < 512 || file.substr(0, 8) != std::string_view(kSignature, 8)) return ReadResult::NotContainer;
    const char* h = file.data();
    const uint16_t major = Get16(h + 26), order = Get16(h + 28), shift = Get16(h + 30), miniShift = Get16(h + 32);
    if (order != 0xFFFE || miniShift != 6 || !((major == 3 && shift == 9) || (major == 4 && shift == 12)))
        return ReadResult::NotContainer;
    const uint32_t ss = 1u << shift;
    Container c(file, ss);
    const uint32_t fatCount = Get32(h + 44), dirStart = Get32(h + 48), cutoff = Get32(h + 56);
    const uint32_t miniFatStart = Get32(h + 60), miniFatCount = Get32(h + 64);
    const uint32_t difatCount = Get32(h + 72);
    if (fatCount == 0 || fatCount > c.Sectors() || difatCount > c.Sectors()) return ReadResult::Damaged;

    std::vector<uint32_t> fatIds;
    if (!GatherFatIds(c, ss, h, difatCount, fatIds) || fatIds.size() != fatCount || !c.LoadFat(fatIds))
        return ReadResult::Damaged;
    if (info) *info = Info {major, ss, fatCount, difatCount, false};

    // Every directory entry, used or not, has a name of at most 32 UTF-16 units with its terminator:
    // a reader copies the length it states into a buffer of that size.
    std::vector<uint32_t> dirIds;
    if (!c.Chain(dirStart, 0, dirIds)) return ReadResult::Damaged;
    for (uint32_t id : dirIds) {
        std::string_view s = c.Sector(id);
        if (s.size() != ss) return ReadResult::Damaged;
        for (size_t e = 0; e < ss / 128; ++e) {
            const uint16_t bytes = Get16(s.data() + e * 128 + 64);
            if (bytes > 64 || bytes % 2 != 0) return ReadResult::Damaged;
        }
    }

    // The first entry of the first directory sector with one of the names is the stream, as
    // spreadsheet readers take it; the last "Root Entry" before it holds the mini stream.
    const std::string_view dir = c.Sector(dirStart);
    int root = -1;
    for (size_t e = 0; e < ss / 128; ++e) {
        const char* p = dir.data() + e * 128;
        const std::u16string n = EntryName(p);
        if (n == u"Root Entry") root = int(e);
        bool wanted = false;
        for (std::u16string_view w : names) wanted = wanted || n == w;
        if (!wanted) continue;
        if (static_cast<uint8_t>(p[66]) != 2) return ReadResult::Damaged;  // not a stream

        const auto entrySize = [&](const char* entry) -> uint64_t {
            return major == 3 ? Get32(entry + 120) : Get32(entry + 120) | uint64_t(Get32(entry + 124)) << 32;
        };
        const uint32_t start = Get32(p + 116);
        const uint64_t size = entrySize(p);
        if (size > file.size()) return ReadResult::Damaged;
        if (size >= cutoff) {
            // Readers take a stream of exactly the cutoff's size from the mini stream when there is one.
            if (size == cutoff && miniFatCount > 0) return ReadResult::Damaged;
            return c.ReadChain(start, size, stream) ? ReadResult::Ok : ReadResult::Damaged;
        }

        // A small stream lives in the mini stream: 64-byte units inside the root entry's stream. Readers
        // take the workbook from the mini stream's first unit on, so it must start there and run on in
        // order.
        if (info) info->inMiniStream = true;
        if (root != 0 || static_cast<uint8_t>(dir[66]) != 5) return ReadResult::Damaged;
        std::string mini, miniFatBytes;
        if (!c.ReadChain(Get32(dir.data() + 116), entrySize(dir.data()), mini) || size > mini.size())
            return ReadResult::Damaged;
        if (miniFatCount > c.Sectors() || !c.ReadChain(miniFatStart, uint64_t(miniFatCount) * ss, miniFatBytes))
            return ReadResult::Damaged;
        const uint64_t pieces = (size + 63) / 64;
        if (start != 0 || pieces > miniFatBytes.size() / 4) return ReadResult::Damaged;
        for (uint64_t k = 0; k < pieces; ++k)
            if (Get32(miniFatBytes.data() + k * 4) != (k + 1 < pieces ? uint32_t(k + 1) : kEndOfChain))
                return ReadResult::Damaged;
        stream = mini.substr(0, size);
        return ReadResult::Ok;
    }
    return ReadResult::NoStream;
}

}  // namespace xls::cfb
