// Tests of the packed skin reader and the inflate stream: well-formed skins, case rules, entries that
// follow each other without stored compressed lengths, and damaged data of every kind.

#include <gtest/gtest.h>

#include <cstring>
#include <random>

#include <zlib.h>

#include "framework/Files.h"
#include "skin/engine/acSkinPack.h"
#include "skin/engine/acZLibEx.h"

namespace {

std::vector<uint8_t> Bytes(const std::string& S)
{
    return {S.begin(), S.end()};
}

// Random bytes barely compress, so the packed form stays about as long as N. The seed makes them
// repeatable.
std::vector<uint8_t> Noise(size_t N, unsigned Seed)
{
    std::mt19937 rng(Seed);
    std::vector<uint8_t> v(N);
    for (auto& b : v)
        b = uint8_t(rng());
    return v;
}

// The convertor owns the stream because of the true flag. It stays a raw pointer until parsing
// succeeds, since ParsePackedSkin frees it and clears the pointer on failure; a unique_ptr made
// earlier would delete it a second time.
std::unique_ptr<TacSkinConvertor> Parse(const std::vector<uint8_t>& Data)
{
    auto* c = new TacSkinConvertor();
    auto* stream = new TMemoryStream();
    stream->WriteBuffer(Data.data(), int32_t(Data.size()));
    c->SetPackedData(stream, true);
    ParsePackedSkin(c);
    return std::unique_ptr<TacSkinConvertor>(c);
}

std::vector<uint8_t> Pack(const std::vector<TacPackEntry>& Entries)
{
    TMemoryStream s;
    WritePackedSkin(s, Entries);
    return s.Bytes();
}

std::string Text(TMemoryStream& S)
{
    return std::string(S.Bytes().begin(), S.Bytes().end());
}

// Overwrites four bytes in place, low byte first, as the format stores its numbers: 3 becomes 03
// 00 00 00, and -1 becomes four FF bytes. V must already reach At + 4.
void PutInt32(std::vector<uint8_t>& V, size_t At, int32_t X)
{
    for (int i = 0; i < 4; ++i)
        V[At + size_t(i)] = uint8_t(uint32_t(X) >> (8 * i));
}

} // namespace

TEST(acSkinPack, ReadsOptionsAndImages)
{
    auto c = Parse(Pack({{L"options.DAT", Bytes("[FORM]\r\nColor=1\r\n")},
                         {L"Master.bmp", Bytes("BMbitmap")},
                         {L"glyph.png", Bytes("PNGdata")}}));
    ASSERT_TRUE(c->Options);
    EXPECT_EQ(Text(*c->Options), "[FORM]\r\nColor=1\r\n");
    // The options entry is found whatever the case of its name and goes to Options, so it counts
    // neither here nor in Files.
    EXPECT_EQ(c->ImageCount, 2);
    ASSERT_EQ(c->Files.size(), 2u);
    EXPECT_EQ(c->Files[0].FileName, L"Master.bmp");
    EXPECT_TRUE(c->Files[0].IsBitmap);
    EXPECT_FALSE(c->Files[1].IsBitmap);
    EXPECT_EQ(Text(*c->Files[1].FileStream), "PNGdata");
}

TEST(acSkinPack, EntriesFollowEachOtherWithoutStoredLengths)
{
    // The first read of the source fetches far past the end of the small first stream.
    auto big = Noise(300 * 1024, 7);
    auto c = Parse(Pack({{L"a.bin", Bytes("0123456789")}, {L"b.bin", big}, {L"Options.dat", Bytes("x")}}));
    ASSERT_EQ(c->Files.size(), 2u);
    EXPECT_EQ(Text(*c->Files[0].FileStream), "0123456789");
    EXPECT_EQ(c->Files[1].FileStream->Bytes(), big);
    EXPECT_EQ(Text(*c->Options), "x");
}

TEST(acSkinPack, WrongMagicFreesTheConvertor)
{
    auto data = Pack({{L"Options.dat", Bytes("x")}});
    // A change of case alone is enough to spoil the magic.
    data[0] = 'a';
    auto* c = new TacSkinConvertor();
    auto* stream = new TMemoryStream();
    stream->WriteBuffer(data.data(), int32_t(data.size()));
    c->SetPackedData(stream, true);
    try {
        ParsePackedSkin(c);
        FAIL();
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message, L"Loaded data is not a packed skin file");
    }
    // ParsePackedSkin takes the pointer by reference and clears it, so the caller can't use or
    // delete the freed convertor.
    EXPECT_EQ(c, nullptr);

    // A lent stream survives the convertor.
    TMemoryStream lent;
    // Two bytes are too few even for the magic. The flag false leaves the stream with its owner,
    // so it must still be readable after the convertor is gone.
    lent.WriteBuffer("AS", 2);
    c = new TacSkinConvertor();
    c->SetPackedData(&lent, false);
    EXPECT_THROW(ParsePackedSkin(c), Exception);
    EXPECT_EQ(c, nullptr);
    EXPECT_EQ(lent.GetSize(), 2);
}

TEST(acSkinPack, NoEntries)
{
    std::vector<uint8_t> data = Bytes("ASzf");
    // The four zero bytes are the entry count. With no entries ImageCount is -1, not 0, so code
    // that loops over it has to allow for that.
    data.resize(8, 0);
    auto c = Parse(data);
    EXPECT_EQ(c->ImageCount, -1);
    EXPECT_FALSE(c->Options);
    EXPECT_TRUE(c->Files.empty());
}

TEST(acSkinPack, DamagedDataIsAnErrorNeverAPartialSkin)
{
    const auto good = Pack({{L"Options.dat", Bytes("[A]\r\nk=v\r\n")}});
    // Offsets in the packed bytes: the magic takes 0 to 3, the entry count 4 to 7 and the name
    // length 8 to 11. The 11 characters of "Options.dat" start at 12, and the unpacked size
    // follows at 23. A change to the name above moves sizeAt.
    const size_t nameLen = 8, sizeAt = 12 + 11;
    // The real text is 10 bytes long, so stored sizes of 40 and 3 are both wrong, one each way.
    // Cutting six bytes removes the four-byte checksum and the end of the deflate data; cutting to
    // 10 bytes ends inside the name length.
    struct Case {
        const char* What;
        std::function<void(std::vector<uint8_t>&)> Damage;
    } cases[] = {
        {"name longer than the file", [](auto& V) { PutInt32(V, nameLen, 1 << 30); }},
        {"negative name length", [](auto& V) { PutInt32(V, nameLen, -1); }},
        {"negative size", [](auto& V) { PutInt32(V, sizeAt, -5); }},
        {"size zero", [](auto& V) { PutInt32(V, sizeAt, 0); }},
        {"size beyond any deflate ratio", [](auto& V) { PutInt32(V, sizeAt, 0x7FFFFFFF); }},
        {"size larger than the data", [](auto& V) { PutInt32(V, sizeAt, 40); }},
        {"size smaller than the data", [](auto& V) { PutInt32(V, sizeAt, 3); }},
        {"truncated stream", [](auto& V) { V.resize(V.size() - 6); }},
        {"bad checksum", [](auto& V) { V.back() ^= 1; }},
        {"more entries than present", [](auto& V) { PutInt32(V, 4, 3); }},
        {"truncated header", [](auto& V) { V.resize(10); }},
    };
    for (const auto& c : cases) {
        // A fresh copy for each case keeps the damages from adding up.
        auto data = good;
        c.Damage(data);
        EXPECT_THROW(Parse(data), Exception) << c.What;
    }
}

TEST(acSkinPack, EntriesInflatingBeyondWhatAnySkinNeedsAreRefusedBeforeInflating)
{
    // Two legal entries of 60 MiB of zeros packed into some 60 KB each: together more than a skin may hold.
    // The second is refused from its stored size, before it is inflated.
    const std::vector<uint8_t> zeros(60u << 20, 0);
    // compressBound gives the worst case for the buffer; compress2 then sets n to the real length,
    // and the resize drops the rest.
    uLongf n = compressBound(uLong(zeros.size()));
    std::vector<uint8_t> z(n);
    ASSERT_EQ(compress2(z.data(), &n, zeros.data(), uLong(zeros.size()), 1), Z_OK);
    z.resize(n);
    std::vector<uint8_t> data = {'A', 'S', 'z', 'f', 2, 0, 0, 0};
    for (const char* name : {"A.BMP", "Options.dat"}) {
        const size_t at = data.size();
        data.resize(at + 4);
        PutInt32(data, at, int32_t(std::strlen(name)));
        data.insert(data.end(), name, name + std::strlen(name));
        data.resize(data.size() + 4);
        // The size field holds the unpacked size. No packed length is stored, so the next entry
        // begins where the zlib data ends.
        PutInt32(data, data.size() - 4, int32_t(zeros.size()));
        data.insert(data.end(), z.begin(), z.end());
    }
    try {
        Parse(data);
        FAIL() << "accepted";
    } catch (const Exception& E) {
        // Only this wording passes: an error from some later check would mean the limit was not
        // what stopped the skin.
        EXPECT_NE(E.Message.find(L"more than any skin needs"), String::npos) << WideToAnsi(E.Message);
    }
}

TEST(acSkinPack, MissingFileLeavesTheConvertor)
{
    TacSkinConvertor* c = nullptr;
    // A missing file raises no error here; the pointer just stays null.
    ReadPackedSkinFile(L"c:\\no\\such\\skin.asz", c, true);
    EXPECT_EQ(c, nullptr);

    wchar_t dir[MAX_PATH];
    GetTempPathW(MAX_PATH, dir);
    String name = String(dir) + L"skin21-test.asz";
    {
        // The inner scope closes the file before it is opened again for reading.
        TFileStream f(name, fmCreate);
        WritePackedSkin(f, {{L"Options.dat", Bytes("opts")}});
    }
    ReadPackedSkinFile(name, c, true);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(Text(*c->Options), "opts");
    EXPECT_EQ(c->PackedData, nullptr);
    delete c;
    DeleteFileW(name.c_str());
}

TEST(ZDecompressionStream, ReadsSeeksAndRefusesWrites)
{
    std::string plain = "hello hello hello hello";
    uLongf n = compressBound(uLong(plain.size()));
    std::vector<uint8_t> z(n);
    compress(z.data(), &n, reinterpret_cast<const Bytef*>(plain.data()), uLong(plain.size()));
    TMemoryStream src;
    src.WriteBuffer(z.data(), int32_t(n));
    // Bytes after the compressed data stand in for the next entry of a packed skin.
    src.WriteBuffer("tail", 4);
    src.SetPosition(0);

    TZDecompressionStream s(src);
    char buf[64] = {};
    EXPECT_EQ(s.Read(buf, 5), 5);
    EXPECT_EQ(std::string(buf, 5), "hello");
    EXPECT_EQ(s.Seek(0, soCurrent), 5);
    // Asking for 64 gives the 18 that are left of 23; a short read marks the end and is no error.
    EXPECT_EQ(s.Read(buf, 64), int32_t(plain.size() - 5));
    EXPECT_EQ(src.GetPosition(), int64_t(n)) << "the input past the stream's end is given back";
    EXPECT_EQ(s.Read(buf, 64), 0);
    EXPECT_EQ(src.GetPosition(), int64_t(n));

    // Deflate data can only be inflated forwards, so going back means starting over from the first
    // compressed byte. Position 6 is then reached by inflating again, and it is the start of the
    // second "hello".
    EXPECT_EQ(s.Seek(0, soBeginning), 0);
    EXPECT_EQ(s.Seek(6, soBeginning), 6);
    EXPECT_EQ(s.Read(buf, 5), 5);
    EXPECT_EQ(std::string(buf, 5), "hello");
    try {
        // From position 11 this would go back one byte, and a step back to anywhere but the start
        // is refused.
        s.Seek(-1, soCurrent);
        FAIL();
    } catch (const EZDecompressionError& e) {
        EXPECT_EQ(e.Message, L"Invalid ZStream operation!");
    }
    EXPECT_THROW(s.Write(buf, 1), EZDecompressionError);
    // The refused calls have not spoiled the stream: seeking to the end still finds the full
    // length, 23.
    EXPECT_EQ(s.Seek(0, soEnd), int64_t(plain.size()));
}

TEST(ZDecompressionStream, ErrorTexts)
{
    EXPECT_EQ(EZLibError(-3).Message, L"data error");
    EXPECT_EQ(EZLibError(zeVersionError, 0).ErrorCode, -6);
    EXPECT_EQ(EZLibError(zeError, 0).Message, L"file error");
    // zlib's error codes end at -6, so -7 has no text.
    EXPECT_EQ(EZLibError(-7).Message, L"");
    TMemoryStream junk;
    // The first two bytes form a valid zlib header. The next one asks for block type 3, which
    // deflate reserves, so the failure comes from the data and not from the header.
    junk.WriteBuffer("\x78\x9C\xFF\xFF\xFF\xFF", 6);
    junk.SetPosition(0);
    TZDecompressionStream s(junk);
    char buf[8];
    try {
        s.Read(buf, 8);
        FAIL();
    } catch (const EZDecompressionError& e) {
        EXPECT_EQ(e.Message, L"data error");
    }
}
