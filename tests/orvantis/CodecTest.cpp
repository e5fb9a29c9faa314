// The record codec and the frame format against byte fixtures written by hand.
#include <gtest/gtest.h>

#include <pthread.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <random>
#include <thread>

#include "platform/orvantis/OrvantisCodec.h"
#include "platform/orvantis/Protocol.h"

namespace codec = orv::codec;

namespace {

// Keeps the hex digits and skips everything else, so fixtures can be spaced by field. Digits are
// then taken in pairs: "e8 07" gives 0xe8, 0x07. An odd digit at the end is dropped.
std::vector<uint8_t> FromHex(std::string hex)
{
    std::vector<uint8_t> out;
    std::string digits;
    for (char c : hex)
        if (std::isxdigit(static_cast<unsigned char>(c))) digits += c;
    for (size_t i = 0; i + 1 < digits.size(); i += 2) out.push_back(uint8_t(std::stoul(digits.substr(i, 2), nullptr, 16)));
    return out;
}

// Copies n bytes from off. The caller keeps off + n within v, as nothing is checked here; the
// tests assert a record's size first or use offsets inside it.
std::vector<uint8_t> Slice(const std::vector<uint8_t>& v, size_t off, size_t n)
{
    return std::vector<uint8_t>(v.begin() + long(off), v.begin() + long(off + n));
}

TEST(Codec, DatesAndSnapshotHeaderMatchHandWrittenBytes)
{
    // Numbers go out low byte first: 2024 is 0x07e8, hence e8 07. The remaining fields take one
    // byte each, the 5 between day and hour included.
    _stDateTime t{2024, 3, 15, 5, 13, 45, 30};
    EXPECT_EQ(codec::Encode(t), FromHex("e8 07 03 0f 05 0d 2d 1e"));
    _stDate d{1990, 12, 31};
    EXPECT_EQ(codec::Encode(d), FromHex("c6 07 0c 1f"));

    _stSnapItem s{};
    s.dwID = 1;
    s.stCreateTime = {2024, 1, 2, 0, 3, 4, 5};
    s.dwImageType = 1;
    s.dwImageSize = 0x1234;
    s.FacePictureType = 2;
    // 36510 is 0x8e9e, so its four bytes are 9e 8e 00 00.
    s.dwTemperature = 36510;
    auto bytes = codec::Encode(s);
    ASSERT_EQ(bytes.size(), 64u);
    EXPECT_EQ(Slice(bytes, 0, 28), FromHex("01000000 e8070102 00030405 01000000 34120000 02000000 9e8e0000"));
    // Decode gets a bare pointer and no length, so the fixture must fill the whole record: 28
    // bytes written out and 72 zero digits, 36 bytes, make 64.
    auto back = codec::Decode<_stSnapItem>(FromHex("01000000 e8070102 00030405 01000000 34120000 02000000 9e8e0000"
                                                   + std::string(72, '0')).data());
    EXPECT_EQ(back.dwImageSize, 0x1234u);
    EXPECT_EQ(back.stCreateTime.bySecond, 5);
}

TEST(Codec, PersonRecordAndDescriptionFieldsSitAtTheirOffsets)
{
    _stPersonItem p{};
    std::strcpy(p.szName, "Li");
    p.dwPicSize = 0x0102;
    p.dwCustomizeID = 0x0A0B0C0D;
    p.ValidEndTime = {2025, 6, 30, 0, 23, 59, 0};
    p.dwEffectNumber = 3;
    std::strcpy(p.szRFIDCard, "26");
    p.dwRes1 = 1;
    auto b = codec::Encode(p);
    ASSERT_EQ(b.size(), 512u);
    EXPECT_EQ(Slice(b, 8, 3), FromHex("4c 69 00"));
    EXPECT_EQ(Slice(b, 328, 4), FromHex("02 01 00 00"));
    // Four different bytes make a wrong byte order show, which a small number with zeros might
    // not.
    EXPECT_EQ(Slice(b, 336, 4), FromHex("0d 0c 0b 0a"));
    EXPECT_EQ(Slice(b, 348, 8), FromHex("e9 07 06 1e 00 17 3b 00"));
    EXPECT_EQ(Slice(b, 372, 4), FromHex("03 00 00 00"));
    EXPECT_EQ(Slice(b, 480, 3), FromHex("32 36 00"));
    EXPECT_EQ(b[498], 1);

    _stRecordItem r{};
    r.fSimilarity1 = 0.5f;
    r.stPersonItem = p;
    r.dwImageSize1 = 20480;
    r.dwTemperature = -1;
    auto rb = codec::Encode(r);
    EXPECT_EQ(Slice(rb, 12, 4), FromHex("00 00 00 3f"));
    // The person lies inside the record from byte 28: her customize id, at 336 in her own record,
    // is found at 28 + 336 = 364, and the image size follows her 512 bytes at 540.
    EXPECT_EQ(Slice(rb, 364, 4), FromHex("0d 0c 0b 0a"));
    EXPECT_EQ(Slice(rb, 540, 4), FromHex("00 50 00 00"));
    EXPECT_EQ(Slice(rb, 548, 4), FromHex("ff ff ff ff"));

    _stDeviceDesc d{};
    std::strcpy(d.szDeviceName, "T1");
    std::strcpy(d.szIPAddr, "127.0.0.10");
    d.dwPort = 9876;
    d.dwDeviceID = 1001;
    d.nType = 1;
    d.nAccessType = 2;
    auto db = codec::Encode(d);
    ASSERT_EQ(db.size(), 260u);
    EXPECT_EQ(Slice(db, 64, 11), FromHex("31 32 37 2e 30 2e 30 2e 31 30 00"));
    // 9876 is 0x2694, so the port reads 94 26 00 00.
    EXPECT_EQ(Slice(db, 124, 4), FromHex("94 26 00 00"));
    EXPECT_EQ(Slice(db, 192, 9), FromHex("e9 03 00 00 01 00 00 00 02"));
    _stDeviceInfo info{};
    codec::DescToInfo(db.data(), info);
    EXPECT_STREQ(info.szIPAddr, "127.0.0.10");
    EXPECT_EQ(info.dwDeviceID, 1001);
    // The buffer starts zeroed, so the comparison proves that the fields set above survive the way
    // through _stDeviceInfo and back; a lost field that was zero would not show.
    std::vector<uint8_t> again(260);
    codec::InfoToDesc(info, again.data());
    EXPECT_EQ(again, db);
}

TEST(Codec, ParameterBlocksCarryTheirOddFields)
{
    _stDeviceSystemParam sp{};
    sp.dbHumanThreshold = 50.0;
    // 50.0 as an IEEE double is 0x4049000000000000, stored low byte first, so the two telling
    // bytes come last.
    EXPECT_EQ(Slice(codec::Encode(sp), 16, 8), FromHex("00 00 00 00 00 00 49 40"));
    _stVerifyParam vp{};
    vp.cChecks = -1;
    EXPECT_EQ(codec::Encode(vp)[56], 0xff);
    _stSoundParam so{};
    so.dwIPHide = 1;
    so.byICHide = 1;
    // dwIPHide fills bytes 44 to 47, byte 48 belongs to a field left zero, and byICHide is byte
    // 49.
    EXPECT_EQ(Slice(codec::Encode(so), 44, 6), FromHex("01 00 00 00 00 01"));
    _stSearchAllResult res = codec::Decode<_stSearchAllResult>(FromHex("07000000 2a000000 1e000000" + std::string(40, '0')).data());
    EXPECT_EQ(res.dwSearchID, 7u);
    EXPECT_EQ(res.dwSearchWord, 42u);
    EXPECT_EQ(res.nCount, 30);
}

// On this little-endian host a packed record's bytes are its wire form, so encoding random
// contents must reproduce them exactly: every field listed once, in order, none missing.
template <class T> void ExpectCodecMatchesLayout()
{
    // The fixed seed gives the same bytes on each run, so a failure can be repeated.
    std::mt19937 rng(7);
    std::vector<uint8_t> raw(sizeof(T));
    for (auto& b : raw) b = uint8_t(rng());
    T v;
    std::memcpy(&v, raw.data(), sizeof v);
    // A field missing from the codec's list makes the wire size smaller than the struct. Two
    // fields of equal size listed in the wrong order leave the size alone, and are caught by the
    // byte comparison that follows.
    EXPECT_EQ(codec::WireSize<T>(), sizeof(T));
    EXPECT_EQ(codec::Encode(v), raw);
    T back = codec::Decode<T>(raw.data());
    EXPECT_EQ(std::memcmp(&back, raw.data(), sizeof(T)), 0);
}

// A record type is covered by this check only through its line here, so a new one needs its own.
// _stDeviceSystemParam is checked in the next test.
TEST(Codec, EveryRecordListsAllItsFieldsInOrder)
{
    ExpectCodecMatchesLayout<_stPersonItem>();
    ExpectCodecMatchesLayout<_stDeviceDesc>();
    ExpectCodecMatchesLayout<_stRecordItem>();
    ExpectCodecMatchesLayout<_stSnapItem>();
    ExpectCodecMatchesLayout<_stSearchAllCond>();
    ExpectCodecMatchesLayout<_stSearchAllResult>();
    ExpectCodecMatchesLayout<_stReadDataItemReq>();
    ExpectCodecMatchesLayout<_stRecFileQuery>();
    ExpectCodecMatchesLayout<_stRecFileItem>();
    ExpectCodecMatchesLayout<_stPlayBackRequest>();
    ExpectCodecMatchesLayout<_stStreamBlock>();
    ExpectCodecMatchesLayout<_stVerifyParam>();
    ExpectCodecMatchesLayout<_stSoundParam>();
    ExpectCodecMatchesLayout<_stAutoMaintainParam>();
    ExpectCodecMatchesLayout<_stUserParam>();
    ExpectCodecMatchesLayout<_stNetParam>();
    ExpectCodecMatchesLayout<_stNtpParam>();
    ExpectCodecMatchesLayout<_stCenterParam>();
    ExpectCodecMatchesLayout<_stFactoryDefaultParam>();
}

TEST(Codec, DoublesSurviveTheLayoutCheck)
{
    // Random bytes may form a NaN; check the system block with a real value as well.
    _stDeviceSystemParam sp{};
    // 97.25 has an exact binary form, so comparing for equality is sound.
    sp.dbHumanThreshold = 97.25;
    sp.dwHelmetCheck = 1;
    auto back = codec::Decode<_stDeviceSystemParam>(codec::Encode(sp).data());
    EXPECT_EQ(back.dbHumanThreshold, 97.25);
    EXPECT_EQ(back.dwHelmetCheck, 1);
}

TEST(Frames, HeaderLayoutAndChecks)
{
    using namespace orv::proto;
    // The header is 16 bytes: four of magic, two of type, two of flags, four of sequence number
    // and four of payload length. The length counts the payload alone, here the 4 bytes of one
    // I32.
    auto f = BuildFrame(HELLO, kFlagResponse, 1, Builder().I32(0).Take());
    EXPECT_EQ(f, FromHex("4f565431 0100 0100 01000000 04000000 00000000"));
    auto ev = BuildFrame(EVENT, 0, 0x01020304, {});
    EXPECT_EQ(ev, FromHex("4f565431 0300 0000 04030201 00000000"));
    Frame h;
    uint32_t len = 0;
    // Just the header is passed, without the 32 bytes it announces: the checks need no payload.
    // Type bytes 04 02 read as 0x0204.
    EXPECT_EQ(ParseHeader(FromHex("4f565431 0402 0200 05000000 20000000").data(), h, &len), HeaderCheck::Ok);
    EXPECT_EQ(h.type, SET_CONFIG);
    EXPECT_EQ(h.flags, kFlagAsync);
    EXPECT_EQ(h.seq, 5u);
    EXPECT_EQ(len, 32u);
    EXPECT_EQ(ParseHeader(FromHex("4f565432 0402 0000 05000000 20000000").data(), h, &len), HeaderCheck::BadMagic);
    // The length bytes read 0x02000001, one byte more than 32 MiB. It must be refused from the
    // header, before any payload is awaited.
    EXPECT_EQ(ParseHeader(FromHex("4f565431 0402 0000 05000000 01000002").data(), h, &len), HeaderCheck::TooLong);

    // The parser refuses every read past the end and stays failed.
    auto payload = FromHex("01000000 02");
    // Of five bytes the first U32 takes four. The second finds one left, yields 0 and marks the
    // parser failed. U8 would still fit in that last byte, yet gives 0 too, so a caller may read a
    // run of fields and ask Ok once at the end.
    Parser p(payload);
    EXPECT_EQ(p.U32(), 1u);
    EXPECT_EQ(p.U32(), 0u);
    EXPECT_FALSE(p.Ok());
    EXPECT_EQ(p.U8(), 0);
    EXPECT_EQ(p.Bytes(1), nullptr);
    // 0xCBF43926 is the well-known check value of the standard CRC-32 for these nine digits.
    EXPECT_EQ(Crc32(reinterpret_cast<const uint8_t*>("123456789"), 9), 0xCBF43926u);
}

TEST(Frames, StreamCutAnywhereReadsBackFrameByFrame)
{
    using namespace orv::proto;
    int fds[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
    // Small frames packed together, one larger than the read-ahead, one sent in pieces, and a
    // last one left for a new owner of the connection.
    std::vector<uint8_t> big(200 * 1024 + 3);
    // Multiplying by 7 runs through all 256 byte values before repeating, so a piece lost or
    // shifted by less than that shows up in the comparison.
    for (size_t i = 0; i < big.size(); ++i) big[i] = uint8_t(i * 7);
    std::vector<uint8_t> head = {1, 2, 3}, tail = {9, 8};
    // The place in this list is the frame's sequence number. Entry 3 is head and tail joined,
    // which is what the reader must get from the pieces.
    std::vector<std::vector<uint8_t>> payloads = {{}, {0x55}, big, {1, 2, 3, 9, 8}, {7, 7, 7}};
    std::vector<uint8_t> stream;
    for (size_t i = 0; i < payloads.size(); ++i) {
        if (i == 3) continue;  // written through SendPieces below
        auto f = BuildFrame(EVENT, 0, uint32_t(i), payloads[i]);
        stream.insert(stream.end(), f.begin(), f.end());
    }
    // Where the last frame begins: the stream's end less one header and 3 payload bytes. Frame 3
    // has to go out at this point for the sequence numbers to arrive in order.
    size_t piecesAt = stream.size() - (kHeaderSize + payloads[4].size());
    // Written on a thread of its own because the large frame may not fit the socket's buffer: a
    // send on the reading thread could then wait for a read that never comes.
    std::thread writer([&] {
        // Cut points inside headers and payloads: 1 byte, 5 bytes, then the rest, in two parts
        // around the frame written from pieces.
        Link out(fds[0]);
        std::vector<uint8_t> first(stream.begin(), stream.begin() + long(piecesAt));
        std::vector<uint8_t> last(stream.begin() + long(piecesAt), stream.end());
        ASSERT_TRUE(out.SendRaw({first[0]}));
        // The pauses let the reader meet each part by itself; sent back to back, the parts could
        // arrive as one.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        ASSERT_TRUE(out.SendRaw(std::vector<uint8_t>(first.begin() + 1, first.begin() + 6)));
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        ASSERT_TRUE(out.SendRaw(std::vector<uint8_t>(first.begin() + 6, first.end())));
        // The empty piece in the middle must add nothing to the payload or its length.
        ASSERT_TRUE(out.SendPieces(EVENT, 0, 3, {{head.data(), head.size()}, {nullptr, 0}, {tail.data(), tail.size()}}));
        ASSERT_TRUE(out.SendRaw(last));
        // Gives the descriptor back to the test, which closes it itself at the end to bring about
        // the Closed result.
        out.Release(nullptr);
    });
    Link in(fds[1]);
    Frame f;
    for (uint32_t i = 0; i < 4; ++i) {
        ASSERT_EQ(in.Read(f, 3000), Link::ReadResult::Ok) << i;
        EXPECT_EQ(f.seq, i);
        EXPECT_EQ(std::vector<uint8_t>(f.payload.begin(), f.payload.end()), payloads[i]) << i;
    }
    // After the join the last frame has been sent in full, so it lies partly or wholly in the
    // read-ahead and the rest in the socket.
    writer.join();
    // Whatever was read ahead goes along with the descriptor.
    std::vector<uint8_t> ahead;
    int fd = in.Release(&ahead);
    // The new owner must start from these bytes: without them it would miss the frame or begin
    // reading in its middle.
    Link next(fd, ahead);
    ASSERT_EQ(next.Read(f, 3000), Link::ReadResult::Ok);
    EXPECT_EQ(f.seq, 4u);
    EXPECT_EQ(std::vector<uint8_t>(f.payload.begin(), f.payload.end()), payloads[4]);
    ::close(fds[0]);
    EXPECT_EQ(next.Read(f, 3000), Link::ReadResult::Closed);
}

TEST(Frames, AWaitInterruptedBySignalsStillEndsAtItsTimeOut)
{
    using namespace orv::proto;
    // A handler without SA_RESTART: each signal ends the blocked receive with EINTR.
    struct sigaction quiet {}, before {};
    quiet.sa_handler = [](int) {};
    sigemptyset(&quiet.sa_mask);
    // The handler holds for the whole process, so the former one is kept and put back at the end.
    ASSERT_EQ(::sigaction(SIGUSR2, &quiet, &before), 0);
    int fds[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
    Link in(fds[1]);
    std::atomic<bool> done{false};
    Link::ReadResult result = Link::ReadResult::Ok;
    std::thread reader([&] {
        Frame f;
        // The result needs no lock: it is written here before done is set, and read after the
        // join.
        result = in.Read(f, 1000);
        done = true;
    });
    // Interrupted five times a second, a one-second wait ends; one that starts afresh at each
    // interruption lasts as long as they go on (ten seconds here).
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // Signals stop after ten seconds even if the read has not ended. A wait that starts afresh at
    // each one then gets its quiet second and returns, so the join below cannot hang on it.
    while (!done && std::chrono::steady_clock::now() < giveUp) {
        ::pthread_kill(reader.native_handle(), SIGUSR2);
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    // Taken before the join, since done is true after it in either case and would no longer tell a
    // timely end from a late one.
    const bool ended = done;
    reader.join();
    ::sigaction(SIGUSR2, &before, nullptr);
    ::close(fds[0]);
    EXPECT_TRUE(ended);
    EXPECT_EQ(result, Link::ReadResult::Timeout);
}

}  // namespace
