// A terminal's persons and event history in its state file, so that a restarted simulator keeps
// them. One file per terminal, "terminal-KK.state" in the state folder, all integers little-endian:
//   "OVSIMST1"  u32 version (1)
//   u32 picture count, each: u32 size, bytes          every distinct picture once
//   u32 person count, each: record[512], i64 registration time, u32 photo picture
//   u32 event count, each: u32 type (18 pass, 20 snapshot), i64 time, record[576 | 64],
//                          u32 picture 1, u32 picture 2
//   u32 CRC-32 of every byte before it
// A picture number of 0xFFFFFFFF means none. The file is written aside and renamed over the old
// one, so a reader never sees half a file. Loading checks every count and length against what is
// left and against the sizes the records state; a file that fails any check is refused whole.
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <cstdio>
#include <fstream>
#include <string_view>
#include <unordered_map>

#include "platform/orvantis/OrvantisCodec.h"
#include "platform/win/WholeFile.h"
#include "tools/terminal-sim/Terminal.h"

namespace sim {

using namespace orv::proto;
namespace le = orv::le;

namespace {

constexpr char kStateMagic[8] = {'O', 'V', 'S', 'I', 'M', 'S', 'T', '1'};
constexpr uint32_t kStateVersion = 1;
constexpr uint32_t kNoPicture = 0xFFFFFFFFu;
constexpr uint64_t kMaxStateFile = 1ull << 30;
constexpr uint32_t kMaxPicture = 16u * 1024 * 1024;
constexpr uint32_t kMaxPersons = 1000000;
constexpr size_t kPersonSize = sizeof(_stPersonItem);
constexpr size_t kPicSizeAt = offsetof(_stPersonItem, dwPicSize);

}  // namespace

std::string StateFile(const std::string& dir, int k)
{
    char name[32];
    std::snprintf(name, sizeof name, "/terminal-%02d.state", k);
    return dir + name;
}

std::string Terminal::StatePath() const { return StateFile(config_.stateDir, k_); }

void Terminal::SaveState()
{
    if (config_.stateDir.empty()) return;
    std::lock_guard<std::mutex> saving(saveMu_);
    if (!dirty_.exchange(false)) return;
    std::map<uint32_t, Person> persons;
    std::vector<Stored> history;
    {
        std::lock_guard<std::mutex> lock(mu_);
        persons = persons_;
        history = history_;
    }
    std::vector<Blob> pictures;
    std::unordered_map<const std::vector<uint8_t>*, uint32_t> number;
    auto picture = [&](const Blob& b) {
        if (!b) return kNoPicture;
        auto [it, added] = number.emplace(b.get(), uint32_t(pictures.size()));
        if (added) pictures.push_back(b);
        return it->second;
    };
    Builder items;
    items.U32(uint32_t(persons.size()));
    for (auto& [id, p] : persons) items.Bytes(p.rec.data(), kPersonSize).U64(uint64_t(p.regTime)).U32(picture(p.photo));
    items.U32(uint32_t(history.size()));
    for (auto& h : history) {
        items.U32(uint32_t(h.type)).U64(uint64_t(h.time)).Bytes(h.head.data(), h.head.size());
        items.U32(picture(h.pic1)).U32(picture(h.pic2));
    }
    Builder out;
    out.Bytes(kStateMagic, 8).U32(kStateVersion).U32(uint32_t(pictures.size()));
    for (auto& b : pictures) out.U32(uint32_t(b->size())).Bytes(b->data(), b->size());
    out.Bytes(items.Data().data(), items.Size());
    out.U32(Crc32(out.Data().data(), out.Size()));

    // Whole or not at all: a save that fails leaves the one before as it was.
    const std::string path = StatePath();
    if (!plat::WriteWholeFile(path, std::string_view(reinterpret_cast<const char*>(out.Data().data()), out.Size()), 0666)) {
        const int error = errno;
        sim_.Log(LogPrefix(k_) + "error=state-not-saved file=" + path + " -- " + plat::WriteFailureText(path, error));
        dirty_ = true;  // try again next time
    }
}

std::string Terminal::LoadState()
{
    if (config_.stateDir.empty()) return {};
    if (::mkdir(config_.stateDir.c_str(), 0755) != 0 && errno != EEXIST) return "cannot-create-folder";
    std::string path = StatePath();
    errno = 0;
    std::ifstream f(path, std::ios::binary);
    if (!f) {
        if (errno == ENOENT) return {};  // a terminal without a state file starts empty
        // Never taken as empty: the next save would put an empty terminal in its place.
        return std::string("unreadable (") + (errno ? std::strerror(errno) : "it cannot be opened") + ")";
    }
    f.seekg(0, std::ios::end);
    std::streamoff fileSize = f.tellg();
    if (fileSize < 0 || uint64_t(fileSize) > kMaxStateFile) return "file-too-large";
    std::vector<uint8_t> data(static_cast<size_t>(fileSize));
    f.seekg(0);
    if (fileSize > 0 && !f.read(reinterpret_cast<char*>(data.data()), fileSize)) return "unreadable";
    if (data.size() < 8 + 4 + 4 || std::memcmp(data.data(), kStateMagic, 8) != 0) return "not-a-state-file";
    size_t body = data.size() - 4;
    if (Crc32(data.data(), body) != le::Get32(&data[body])) return "checksum";

    Parser p(data.data() + 8, body - 8);
    if (p.U32() != kStateVersion) return "version";
    uint32_t pictureCount = p.U32();
    if (!p.Ok() || pictureCount > p.Remaining() / 4) return "picture-count";
    std::vector<Blob> pictures;
    pictures.reserve(pictureCount);
    for (uint32_t i = 0; i < pictureCount; ++i) {
        uint32_t n = p.U32();
        const uint8_t* b = n <= kMaxPicture ? p.Bytes(n) : nullptr;
        if (!b) return "picture-length";
        pictures.push_back(std::make_shared<const std::vector<uint8_t>>(b, b + n));
    }
    bool badNumber = false;
    auto picture = [&](uint32_t n) -> Blob {
        if (n == kNoPicture) return nullptr;
        if (n >= pictures.size()) {
            badNumber = true;
            return nullptr;
        }
        return pictures[n];
    };
    auto size = [](const Blob& b) { return uint32_t(b ? b->size() : 0); };

    std::map<uint32_t, Person> persons;
    uint32_t personCount = p.U32();
    if (!p.Ok() || personCount > kMaxPersons || personCount > p.Remaining() / kPersonSize) return "person-count";
    for (uint32_t i = 0; i < personCount; ++i) {
        const uint8_t* rec = p.Bytes(kPersonSize);
        int64_t regTime = int64_t(p.U64());
        Blob photo = picture(p.U32());
        if (!p.Ok() || badNumber) return "person-record";
        if (le::GetI32(rec + kPicSizeAt) != int32_t(size(photo))) return "person-photo-size";
        uint32_t id = orv::codec::Decode<_stPersonItem>(rec).dwCustomizeID;
        Person& person = persons[id];
        if (!person.rec.empty()) return "person-twice";
        person.rec.assign(rec, rec + kPersonSize);
        person.photo = photo;
        person.regTime = regTime;
    }

    std::vector<Stored> history;
    uint32_t eventCount = p.U32();
    if (!p.Ok() || eventCount > kMaxHistory) return "event-count";
    history.reserve(eventCount);
    for (uint32_t i = 0; i < eventCount; ++i) {
        Stored s;
        s.type = int(p.U32());
        s.time = int64_t(p.U64());
        if (s.type != 18 && s.type != 20) return "event-type";
        size_t headSize = s.type == 18 ? sizeof(_stRecordItem) : sizeof(_stSnapItem);
        const uint8_t* head = p.Bytes(headSize);
        s.pic1 = picture(p.U32());
        s.pic2 = picture(p.U32());
        if (!p.Ok() || badNumber) return "event-record";
        // Pulled pages carry the pictures after the record: the sizes in it must match them.
        bool sizes = s.type == 18 ? le::Get32(head + offsetof(_stRecordItem, dwImageSize1)) == size(s.pic1) &&
                                      le::Get32(head + offsetof(_stRecordItem, dwImageSize2)) == size(s.pic2)
                                : le::Get32(head + offsetof(_stSnapItem, dwImageSize)) == size(s.pic1) && !s.pic2;
        if (!sizes) return "event-picture-size";
        s.head.assign(head, head + headSize);
        history.push_back(std::move(s));
    }
    if (p.Remaining() != 0) return "trailing-bytes";

    std::lock_guard<std::mutex> lock(mu_);
    persons_ = std::move(persons);
    history_ = std::move(history);
    sim_.Log(LogPrefix(k_) + "dir=ev type=STATE seq=0 result=loaded persons=" + std::to_string(persons_.size()) +
             " events=" + std::to_string(history_.size()));
    return {};
}

}  // namespace sim
