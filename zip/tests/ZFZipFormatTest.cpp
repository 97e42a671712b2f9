// The zip format's records: names in their encodings, extra fields, central records.

#include <gtest/gtest.h>

#include "zip/ZFZipFormat.h"
#include "zip/tests/TestUtil.h"

namespace {

TDirItem SampleEntry()
{
    TDirItem Item;
    Item.Name = L"dir/a.txt";
    TZFZipCentralDir& CD = Item.CentralDir;
    CD.versionMadeBy = CD.extractVersion = ZipVersionDefault;
    CD.compMethod = ZipMethodDeflate;
    CD.lastModTime = 0x6000;
    CD.lastModDate = 0x5821;
    CD.crc32 = 0x12345678;
    CD.compSize = 10;
    CD.unCompSize = 20;
    CD.externalAttr = 0x20;
    CD.relOffsetLH = 0x100;
    return Item;
}

std::string Bytes(TMemoryStream& S)
{
    return ToHex(S.Bytes());
}

} // namespace

TEST(ZFZipFormat, RecordsHaveTheirFileSizes)
{
    TZFZipCentralDirEnd End;
    EXPECT_EQ(ToHex(&End, sizeof(End)), "504b0506000000000000000000000000000000000000");
    TZFZip64CentralDirEndLocator Locator;
    Locator.offsetStartDirEnd = 0x123456789;
    EXPECT_EQ(ToHex(&Locator, sizeof(Locator)), "504b060700000000896745230100000001000000");
    TZFZip64CentralDirEnd End64;
    EXPECT_EQ(ToHex(&End64, 16), "504b06062c000000000000002d002d00");
}

TEST(ZFZipFormat, CentralRecordGoldenBytes)
{
    TMemoryStream S;
    WriteCentralRecord(S, SampleEntry(), false);
    EXPECT_EQ(Bytes(S), "504b0102"
                        "140b"
                        "140b"
                        "0000"
                        "0800"
                        "0060"
                        "2158"
                        "78563412"
                        "0a000000"
                        "14000000"
                        "0900"
                        "0000"
                        "0000"
                        "0000"
                        "0000"
                        "20000000"
                        "00010000" +
                            ToHex("dir/a.txt", 9));
}

TEST(ZFZipFormat, Zip64MarkersPutAllThreeValuesFirstInTheExtraArea)
{
    TDirItem Item = SampleEntry();
    Item.CentralDir.compSize = Item.CentralDir.unCompSize = Item.CentralDir.relOffsetLH = Zip64Marker32;
    Item.Zip64ExtInfo = {0x100000000ULL, 0x10, 0x200};
    Item.ExtraFields.push_back({0x0001, 4, {1, 2, 3, 4}}); // stale stored block: rebuilt, not copied
    Item.ExtraFields.push_back({0x1234, 2, {0xAB, 0xCD}});
    std::vector<uint8_t> Extra = CentralExtraFields(Item);
    EXPECT_EQ(ToHex(Extra), "01001800"
                            "0000000001000000"
                            "1000000000000000"
                            "0002000000000000"
                            "34120200abcd");

    // Read back: the values come from the field because the 32-bit fields hold markers.
    TMemoryStream S;
    WriteCentralRecord(S, Item, false);
    S.SetPosition(0);
    TDirItem Back;
    ReadCentralRecord(S, Back, false);
    EXPECT_TRUE(Back.bHugeFile);
    EXPECT_EQ(Back.Zip64ExtInfo.uncompSize, 0x100000000ULL);
    EXPECT_EQ(Back.Zip64ExtInfo.compSize, 0x10u);
    EXPECT_EQ(Back.Zip64ExtInfo.relOffsetLH, 0x200u);
    EXPECT_EQ(Back.ExtraFields.size(), 2u);
    EXPECT_EQ(Back.Name, L"dir/a.txt");
}

TEST(ZFZipFormat, LaterZip64FieldsGoBackWithTheValuesTheEntryKnows)
{
    // Readers differ in which Zip64 field they take when a record has two: an update writes the second
    // back, at its own length, so that those going by it read what they read before. A value the entry
    // knows (a place that moved) is brought up to date in it; one it never had stays as read.
    const std::string Sizes = "58020000000000001500000000000000";      // 600 and 21
    const std::string Whole = "01001800" + Sizes + "0001000000000000"; // and the place 0x100
    const std::string Moved = "01001800" + Sizes + "0020000000000000"; // the place 0x2000
    struct Case {
        const char* Name;
        bool MarksPlace;
        std::string Stored, Written; // the record's extra area as read and as written, in hex
    } const Cases[] = {
        {"a short first field, the sizes in the second", false, "010004000000000001001000" + Sizes,
         "010004000000000001001000" + Sizes},
        {"two whole fields, the entry moved", true, Whole + Whole, Moved + Moved},
        {"a second field shorter than its values", true, Whole + "010008005802000000000000",
         Moved + "010008005802000000000000"},
    };
    for (const Case& C : Cases) {
        TDirItem Item = SampleEntry();
        Item.CentralDir.unCompSize = Item.CentralDir.compSize = Zip64Marker32;
        if (C.MarksPlace)
            Item.CentralDir.relOffsetLH = Zip64Marker32;
        std::vector<uint8_t> Raw;
        for (size_t I = 0; I + 1 < C.Stored.size(); I += 2)
            Raw.push_back(uint8_t(std::stoi(C.Stored.substr(I, 2), nullptr, 16)));
        LoadExtraFields(Item, Raw.data(), Raw.size());
        if (C.MarksPlace)
            Item.Zip64ExtInfo.relOffsetLH = 0x2000;
        EXPECT_EQ(ToHex(CentralExtraFields(Item)), C.Written) << C.Name;
    }
    // A record that marks nothing needs no Zip64 field, and keeps none.
    TDirItem Plain = SampleEntry();
    Plain.ExtraFields.push_back({0x0001, 8, {1, 2, 3, 4, 5, 6, 7, 8}});
    Plain.ExtraFields.push_back({0x0001, 8, {1, 2, 3, 4, 5, 6, 7, 8}});
    EXPECT_TRUE(CentralExtraFields(Plain).empty());
}

TEST(ZFZipFormat, ExtraFieldGoldenBytes)
{
    EXPECT_EQ(ToHex(LocalZip64ExtraField(0x100000001ULL, 5)), "010010000100000001000000"
                                                              "0500000000000000");
    EXPECT_EQ(ToHex(AesExtraField(caAES_256, ZipMethodDeflate)), "0199070002004145030800");
    EXPECT_EQ(ToHex(AesExtraField(caAES_128, ZipMethodStored)), "0199070002004145010000");
    EXPECT_EQ(ToHex(UnicodeNameExtraField(L"a/\u00e9")), "4e550e004e5543580300000061002f00e900");
    TDirItem Item;
    EXPECT_TRUE(CentralZip64ExtraField(Item.CentralDir, Item.Zip64ExtInfo).empty());
}

TEST(ZFZipFormat, ReadingExtraFieldsAppliesAesAndUnicodeName)
{
    TDirItem Item = SampleEntry();
    Item.CentralDir.compMethod = ZipMethodAes;
    std::vector<uint8_t> Area = AesExtraField(caAES_192, ZipMethodDeflate);
    std::vector<uint8_t> Uni = UnicodeNameExtraField(L"\u65e5\u672c/x.txt");
    Area.insert(Area.end(), Uni.begin(), Uni.end());
    LoadExtraFields(Item, Area.data(), Area.size());
    EXPECT_EQ(Item.ZFEncryptionAlgorithm, caAES_192);
    EXPECT_EQ(Item.CompressionMethod, ZipMethodDeflate);
    EXPECT_EQ(Item.Name, L"\u65e5\u672c/x.txt");

    // Entries of the private layout keep their algorithm.
    TDirItem Private = SampleEntry();
    Private.CentralDir.extractVersion = ZipVersionPrivateLayout;
    std::vector<uint8_t> Aes = AesExtraField(caAES_256, ZipMethodDeflate);
    LoadExtraFields(Private, Aes.data(), Aes.size());
    EXPECT_EQ(Private.ZFEncryptionAlgorithm, caPkzipClassic);
}

TEST(ZFZipFormat, DamagedExtraFieldsAreCutOrIgnored)
{
    TDirItem Item = SampleEntry();
    // A Unicode field with a wrong signature and one whose count overruns the data: the name stays.
    std::vector<uint8_t> Area = Hex("4e5508004e55435900000000"
                                    "4e550a004e554358ff000000aa00");
    // Then a block that claims 0x50 bytes but has 2.
    std::vector<uint8_t> Tail = Hex("341250000102");
    Area.insert(Area.end(), Tail.begin(), Tail.end());
    LoadExtraFields(Item, Area.data(), Area.size());
    EXPECT_EQ(Item.Name, L"dir/a.txt");
    ASSERT_EQ(Item.ExtraFields.size(), 3u);
    EXPECT_EQ(Item.ExtraFields[2].dataSize, 2);
    EXPECT_EQ(Item.ExtraFields[2].pData, Hex("0102"));

    // A Zip64 field too short for the value a marker asks for leaves it alone.
    TDirItem Short = SampleEntry();
    Short.CentralDir.unCompSize = Zip64Marker32;
    std::vector<uint8_t> Z = Hex("0100040001020304");
    LoadExtraFields(Short, Z.data(), Z.size());
    EXPECT_TRUE(Short.bHugeFile);
    EXPECT_EQ(Short.Zip64ExtInfo.uncompSize, 0u);
}

TEST(ZFZipFormat, NamesOutsideTheAnsiPageAreStoredAsUtf8WithFlag)
{
    const String Name = L"\u65e5\u672c\u8a9e/\u0444.txt";
    uint16_t Flags = 0;
    RawByteString Stored = EncodeZipName(Name, true, Flags);
    EXPECT_EQ(Flags & ZipFlagUtf8, ZipFlagUtf8);
    EXPECT_EQ(Stored, WideToUtf8(Name));
    EXPECT_EQ(DecodeZipName(Stored, true, Flags), Name);
    // Bit 11 does not decide: UTF-8 bytes decode as UTF-8 even without it.
    EXPECT_EQ(DecodeZipName(Stored, false, 0), Name);

    uint16_t Plain = ZipFlagUtf8;
    EXPECT_EQ(EncodeZipName(L"logs/a.txt", true, Plain), "logs/a.txt");
    EXPECT_EQ(Plain & ZipFlagUtf8, 0);
    EXPECT_EQ(DecodeZipName("logs/a.txt", true, 0), L"logs/a.txt");
}

TEST(ZFZipFormat, PrintableAsciiNamesAreStoredAsTheirAnsiAndOemBytes)
{
    String Name;
    for (wchar_t C = 0x20; C < 0x7F; ++C)
        Name += C;
    for (const bool OEM : {false, true}) {
        uint16_t Flags = ZipFlagUtf8 | ZipFlagEncrypted;
        EXPECT_EQ(EncodeZipName(Name, OEM, Flags), OEM ? WideToOem(Name) : WideToAnsi(Name));
        EXPECT_EQ(Flags, ZipFlagEncrypted);
    }
    // A control character is no printable ASCII: such a name goes through the code pages.
    uint16_t Flags = 0;
    EXPECT_EQ(EncodeZipName(L"a\tb", false, Flags), WideToAnsi(L"a\tb"));
}

TEST(ZFZipFormat, LongUtf8NamesAreStoredWhole)
{
    String Name(100, L'\u65e5'); // 3 bytes each in UTF-8
    uint16_t Flags = 0;
    RawByteString Stored = EncodeZipName(Name, false, Flags);
    EXPECT_EQ(Stored.size(), 300u);
    EXPECT_EQ(DecodeZipName(Stored, false, Flags), Name);
}

TEST(ZFZipFormat, Utf8DetectionFollowsRfc3629)
{
    EXPECT_FALSE(IsUtf8WithHighBytes("plain"));
    EXPECT_TRUE(IsUtf8WithHighBytes("\xc3\xa9"));
    EXPECT_FALSE(IsUtf8WithHighBytes("\xc0\xaf"));         // overlong
    EXPECT_FALSE(IsUtf8WithHighBytes("\xed\xa0\x80"));     // surrogate
    EXPECT_FALSE(IsUtf8WithHighBytes("\xe9t\xe9"));        // Latin-1 text
    EXPECT_FALSE(IsUtf8WithHighBytes("\xf4\x90\x80\x80")); // above U+10FFFF
}

TEST(ZFZipFormat, VersionValues)
{
    EXPECT_EQ(ZipVersionFor(true, true), 45);
    EXPECT_EQ(ZipVersionFor(false, true), 20);
    EXPECT_EQ(ZipVersionFor(false, false), 0x0B14);
}

TEST(ZFZipFormat, UnicodeInfoRoundTripsThroughAStream)
{
    TUnicodeExtendedInfo Info;
    Info.FName = L"x/\u00fc";
    TMemoryStream S;
    Info.SaveToStream(S);
    TUnicodeExtendedInfo Back;
    EXPECT_TRUE(Back.LoadFromStream(S));
    EXPECT_EQ(Back.FName, Info.FName);
}
