#pragma once
// The compound-file container around a workbook stream.
//
// Writing: version 3, 512-byte sectors, one stream "Workbook" of at least 4,096 bytes (so no mini
// stream is needed). The file is the header, the stream's sectors, one directory sector, the FAT
// sectors and, past 109 FAT sectors, the DIFAT sectors; every part is computed from the stream size
// alone, so the stream can be copied through without holding it.
//
// Reading: versions 3 and 4, the FAT through the header and the DIFAT chain, the mini stream for
// small streams. Every sector id and chain is checked against the file before it is followed.
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

namespace xls::cfb {

constexpr uint32_t kSectorSize = 512;
constexpr uint32_t kMinStreamSize = 4096;  // smaller streams would live in the mini stream
constexpr uint32_t kEndOfChain = 0xFFFFFFFE;
constexpr uint32_t kFreeSector = 0xFFFFFFFF;
constexpr uint32_t kFatSector = 0xFFFFFFFD;
constexpr uint32_t kDifatSector = 0xFFFFFFFC;
constexpr uint32_t kHeaderFatIds = 109;  // FAT sector ids held in the header

struct Layout {
    uint32_t streamSize = 0;     // the stream's recorded size: its bytes, padded to kMinStreamSize
    uint32_t streamSectors = 0;  // sectors 0 .. streamSectors - 1
    uint32_t fatSectors = 0;     // after the directory sector
    uint32_t difatSectors = 0;   // after the FAT sectors

    uint32_t DirectorySector() const { return streamSectors; }
    uint32_t FirstFatSector() const { return streamSectors + 1; }
    uint32_t FirstDifatSector() const { return FirstFatSector() + fatSectors; }
    uint32_t TotalSectors() const { return streamSectors + 1 + fatSectors + difatSectors; }
    uint64_t FileSize() const { return uint64_t(TotalSectors() + 1) * kSectorSize; }
};

// The layout for a stream of the given number of bytes (at most 2 GiB).
Layout PlanLayout(uint32_t streamBytes);
// The 512-byte file header.
std::string Header(const Layout& layout);
// Everything after the stream's sectors: the directory, FAT and DIFAT sectors.
std::string Trailer(const Layout& layout);

// What ReadStream learnt about a container, for checks and dumps.
struct Info {
    uint32_t version = 0;
    uint32_t sectorSize = 0;
    uint32_t fatSectors = 0;
    uint32_t difatSectors = 0;
    bool inMiniStream = false;
};

enum class ReadResult {
    Ok,
    NotContainer,  // no compound-file signature or an unknown header
    Damaged,       // a sector id, chain or size that the file does not hold
    NoStream,      // no stream of the given names in the first directory sector
};

// Reads the first stream named one of `names` (exact names, looked for in the first directory
// sector as spreadsheet readers do) from a whole file held in memory.
ReadResult ReadStream(std::string_view file, std::initializer_list<std::u16string_view> names, std::string& stream,
                      Info* info = nullptr);

}  // namespace xls::cfb
