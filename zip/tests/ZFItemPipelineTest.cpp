/*
 * Packs a byte vector into an in-memory archive with TZFItemPipeline, extracts it again and checks
 * the stored bytes, the record and the recovered data. A fixture holds the archiver, the pipeline
 * state, the item and both streams, and its Pack must run before Unpack or StoredData, which read
 * what it left. Between the two, the item is rebuilt from its central record, so extraction works
 * from recorded values and not from leftovers of compression. Passwords for extraction, events and
 * cancel flags go through the shared archiver and state. Some tests drive the pipeline directly,
 * with special streams, several volumes or ready-made entries.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>

#include <gcrypt.h>
#include <zlib.h>

#include "TestUtil.h"
#include "zip/ZFCrc32.h"
#include "zip/ZFCrypt.h"
#include "zip/ZFExcept.h"
#include "zip/ZFHashLib.h"
#include "zip/ZFItemPipeline.h"
#include "zip/ZFZipFormat.h"
#include "zip/ZFZlib.h"

namespace {

constexpr int32_t LocalHeaderBytes = 30 + 5; // the header and the name "a.txt"

// Bytes that deflate well but not trivially.
std::vector<uint8_t> Sample(size_t Size, uint32_t Seed = 1)
{
    std::vector<uint8_t> V(Size);
    uint32_t X = Seed;
    for (size_t I = 0; I < Size; ++I) {
        X = X * 1103515245u + 12345u;
        // Three bits of the generator pick one of eight letters, and the alphabet moves up by one
        // every 4096 bytes, wrapping after four steps. At I = 8192 the shift is 2, so the letters
        // run from 'c' to 'j'. The same size and seed give the same bytes again.
        V[I] = uint8_t("abcdefgh"[(X >> 16) & 7] + ((I / 4096) & 3));
    }
    return V;
}

std::vector<uint8_t> Contents(TMemoryStream& S)
{
    return S.Bytes();
}

void Put(TMemoryStream& S, const std::vector<uint8_t>& Bytes)
{
    // Dropping the old contents first matters because the streams are reused: a shorter vector
    // would otherwise keep the tail of a longer one.
    S.SetSize(0);
    if (!Bytes.empty())
        S.WriteBuffer(Bytes.data(), int32_t(Bytes.size()));
    // The write leaves the position at the end, so it goes back for whoever reads the stream next.
    S.SetPosition(0);
}

// A stream that refuses a number of writes, as a full disk does.
class TFullDiskStream : public TMemoryStream {
public:
    int32_t Write(const void* Buffer, int32_t Count) override
    {
        // A refused write is a short write: half the count goes through and that smaller number is
        // returned. With RefuseWrites at 1, a write of 1000 bytes stores 500 and the next call
        // stores all it is given, as if space had been made.
        if (RefuseWrites > 0) {
            --RefuseWrites;
            // Part of the bytes get through before the disk is full.
            return TMemoryStream::Write(Buffer, Count / 2);
        }
        return TMemoryStream::Write(Buffer, Count);
    }
    int RefuseWrites = 0;
};

class ItemPipeline : public ::testing::Test {
protected:
    ItemPipeline() : Z(nullptr) {}

    // Writes a local header and the item's data into Archive; Item comes back as the commit leaves it.
    bool Pack(const std::vector<uint8_t>& Data, uint8_t Mode, const RawByteString& Password,
              TZFCryptoAlgorithm Method = caPkzipClassic, TZip64Mode Zip64 = zmAuto)
    {
        // A fresh item keeps sizes, flags and encryption settings of an earlier Pack out of this
        // one. State is not reset here, so a test that packs twice carries its flags along unless
        // it clears them.
        Item = TDirItem();
        Item.Name = L"a.txt";
        Item.SrcFileName = L"C:\\src\\a.txt";
        Item.CompressionMode = Mode;
        Item.CompressionMethod = Mode == 0 ? ZipMethodStored : ZipMethodDeflate;
        Item.CentralDir.compMethod = Item.CompressionMethod;
        Item.CentralDir.lastModTime = 0x6E20;
        Item.Password = Password;
        Put(Source, Data);
        Archive.SetSize(0);
        TZFZipLocalHeader LH;
        // The name length has to agree with the five bytes written below, because extraction
        // starts at position 0 and must step over header and name, while StoredData cuts at the
        // fixed 35 bytes.
        LH.nameLength = 5;
        Archive.WriteBuffer(&LH, sizeof(LH));
        Archive.WriteBuffer("a.txt", 5);
        TZFItemPipeline P(Z, State);
        P.EncryptionMethod = Method;
        P.Zip64Mode = Zip64;
        return P.CompressItem(Source, Archive, Item);
    }

    // The entry as a reader sees it after loading the central record (and the AES field) again.
    TDirItem Reread() const
    {
        // The password is deliberately not among the copied values, so Unpack depends on the one
        // set in the archiver.
        TDirItem R;
        R.Name = Item.Name;
        R.CentralDir = Item.CentralDir;
        // When the 32-bit sizes hold only the 0xFFFFFFFF marker, the real ones are found here;
        // without this copy such an item could not be extracted.
        R.Zip64ExtInfo = Item.Zip64ExtInfo;
        R.CompressionMethod = R.CentralDir.compMethod;
        // The flag alone says only that the item is encrypted, so the traditional method is
        // assumed first. The AES branch below comes afterwards because its extra field carries the
        // more exact answer.
        if (R.CentralDir.genPurposeFlag & ZipFlagEncrypted)
            R.ZFEncryptionAlgorithm = caPkzipClassic;
        // Method 99 in the record hides how the data was compressed. The strength and the real
        // method are therefore sent through the AES extra field and read back from it, as they
        // would be from a central directory.
        if (Item.CentralDir.compMethod == ZipMethodAes) {
            std::vector<uint8_t> X = AesExtraField(Item.ZFEncryptionAlgorithm, Item.CompressionMethod);
            LoadExtraFields(R, X.data(), X.size());
        }
        return R;
    }

    // A Start and Count of 0 ask for the whole item. Each call builds a new item and a new
    // pipeline, so only the archiver, State and the output stream carry anything from one call to
    // the next.
    bool Unpack(TMemoryStream& Out, int64_t Start = 0, int32_t Count = 0)
    {
        TDirItem R = Reread();
        Archive.SetPosition(0);
        TZFItemPipeline P(Z, State);
        return P.ExtractItem(Archive, Out, Start, Count, R);
    }

    // The item's data as stored, after the local header.
    std::vector<uint8_t> StoredData()
    {
        const std::vector<uint8_t>& All = Archive.Bytes();
        return std::vector<uint8_t>(All.begin() + LocalHeaderBytes, All.end());
    }

    TZipArchiver Z;
    // Outlives the pipelines that use it, which is how a test can still read SkipFile,
    // ProgressCancel or ProcessedFilesSize after Pack or Unpack has returned.
    TZFPipelineState State;
    TDirItem Item;
    TMemoryStream Source, Archive;
};

} // namespace

TEST_F(ItemPipeline, RoundTripsAtEveryModeWithCrcSizesAndRawDeflateData)
{
    const std::vector<uint8_t> Data = Sample(700000);
    const uint32_t Crc = ZFCrc32(0, Data.data(), Data.size());
    // Mode 0 stores and modes 1 to 9 deflate, so the expected method is 0 once and 8 for the
    // others.
    for (uint8_t Mode = 0; Mode <= 9; ++Mode) {
        SCOPED_TRACE(int(Mode));
        ASSERT_TRUE(Pack(Data, Mode, ""));
        const std::vector<uint8_t> Stored = StoredData();
        EXPECT_EQ(Item.CentralDir.crc32, Crc);
        EXPECT_EQ(Item.CentralDir.unCompSize, Data.size());
        EXPECT_EQ(Item.CentralDir.compSize, Stored.size());
        EXPECT_EQ(Item.CentralDir.compMethod, Mode == 0 ? 0 : 8);
        // Method 8 data is what any inflater takes raw: no zlib header, no Adler-32 trailer.
        EXPECT_EQ(Mode == 0 ? Stored : ZFRawInflate(Stored.data(), Stored.size()), Data);
        if (Mode > 0) {
            EXPECT_LT(Stored.size(), Data.size());
        }

        TMemoryStream Out;
        ASSERT_TRUE(Unpack(Out));
        EXPECT_EQ(Contents(Out), Data);
    }
}

TEST_F(ItemPipeline, SmallTextDeflatesAndComesBack)
{
    const std::vector<uint8_t> Abc = {'a', 'b', 'c'};
    ASSERT_TRUE(Pack(Abc, 6, ""));
    const std::vector<uint8_t> Stored = StoredData();
    // A small item has to match a single deflate call at the same level byte for byte, which also
    // rules out extra flush markers in the output.
    EXPECT_EQ(ToHex(Stored), ToHex(ZFRawDeflate(Abc.data(), 3, 6)));
    TMemoryStream Out;
    ASSERT_TRUE(Unpack(Out));
    EXPECT_EQ(Contents(Out), Abc);
}

TEST_F(ItemPipeline, LargeSourceGoesInChunksThatInflateAsOneStreamWithProgress)
{
    const std::vector<uint8_t> Data = Sample(3 * 1048576);
    std::vector<double> Percents;
    Z.OnFileProgress = [&](TObject*, const String& Name, double P, TZFProcessOperation, TZFProgressPhase,
                           bool&) {
        EXPECT_EQ(Name, L"C:\\src\\a.txt");
        Percents.push_back(P);
    };
    State.ProgressEnabled = true;
    ASSERT_TRUE(Pack(Data, 1, ""));
    // 3 MiB is 3145728 bytes, and 3145728 / 524288 gives six calls, one for each piece.
    ASSERT_EQ(Percents.size(), 6u); // 512 KiB pieces
    EXPECT_DOUBLE_EQ(Percents[0], 0.0);
    // The percentage tells what was finished before the piece at hand: the fourth call comes after
    // three pieces, and 1572864 of 3145728 bytes is 50. This is also why the first call reports 0.
    EXPECT_DOUBLE_EQ(Percents[3], 50.0);
    EXPECT_EQ(State.ProcessedFilesSize, int64_t(Data.size()));
    const std::vector<uint8_t> Stored = StoredData();
    EXPECT_EQ(ZFRawInflate(Stored.data(), Stored.size()), Data);
}

TEST_F(ItemPipeline, EmptyItemsAreStoredWithNoDataOrOnlyTheirEncryptionBlocks)
{
    // The expected sizes are pure overhead: nothing without a password, the 12-byte header for
    // traditional encryption, and for AES-256 a 16-byte salt, 2 verifier bytes and a 10-byte
    // authentication code, 28 in all.
    struct Case {
        RawByteString Password;
        TZFCryptoAlgorithm Method;
        uint16_t RecordMethod;
        uint32_t CompSize;
    } Cases[] = {
        {"", caPkzipClassic, 0, 0},
        {"pw", caPkzipClassic, 0, 12},
        {"pw", caAES_256, 99, 18 + 10},
    };
    for (const Case& C : Cases) {
        SCOPED_TRACE(C.CompSize);
        // Mode 6 asks for deflate, yet an empty item must end up as stored. Otherwise the record
        // would announce deflate data where there is none.
        ASSERT_TRUE(Pack({}, 6, C.Password, C.Method));
        EXPECT_EQ(Item.CentralDir.crc32, 0u);
        EXPECT_EQ(Item.CentralDir.unCompSize, 0u);
        EXPECT_EQ(Item.CentralDir.compSize, C.CompSize);
        EXPECT_EQ(Item.CentralDir.compMethod, C.RecordMethod);
        EXPECT_EQ(Item.CompressionMethod, 0); // also the method the AES field names
        EXPECT_EQ(StoredData().size(), C.CompSize);
        // Needed on each round, the first included, because the archiver keeps its password from
        // one case to the next.
        Z.SetPassword(C.Password);
        TMemoryStream Out;
        EXPECT_TRUE(Unpack(Out));
        EXPECT_EQ(Out.GetSize(), 0);
    }
}

TEST_F(ItemPipeline, TraditionalItemRoundTripsWithCrcInItsHeader)
{
    const std::vector<uint8_t> Data = Sample(100000);
    for (uint8_t Mode : {0, 6}) {
        ASSERT_TRUE(Pack(Data, Mode, "secret"));
        EXPECT_EQ(Item.CentralDir.genPurposeFlag & ZipFlagEncrypted, ZipFlagEncrypted);
        EXPECT_EQ(Item.ZFEncryptionAlgorithm, caPkzipClassic);
        std::vector<uint8_t> Stored = StoredData();
        EXPECT_EQ(Item.CentralDir.compSize, Stored.size());
        TTraditionalKeys Keys;
        InitTraditionalKeys("secret", Keys);
        // Decryption has to begin with the 12 header bytes even though they are no item data: each
        // decrypted byte changes the keys, and the body can only be read with the keys the header
        // leaves behind.
        TraditionalDecrypt(Stored.data(), 0, Stored.size(), Keys);
        // The last two header bytes repeat the top half of the CRC. For a CRC of 0x12345678, byte
        // 11 would be 0x12 and byte 10 would be 0x34.
        EXPECT_EQ(Stored[11], uint8_t(Item.CentralDir.crc32 >> 24));
        EXPECT_EQ(Stored[10], uint8_t(Item.CentralDir.crc32 >> 16));
        std::vector<uint8_t> Body(Stored.begin() + 12, Stored.end());
        EXPECT_EQ(Mode == 0 ? Body : ZFRawInflate(Body.data(), Body.size()), Data);

        Z.SetPassword("secret");
        TMemoryStream Out;
        ASSERT_TRUE(Unpack(Out));
        EXPECT_EQ(Contents(Out), Data);
    }
}

TEST_F(ItemPipeline, AesItemsRoundTripAtEachStrengthWithTheirLayout)
{
    // 50001 is one more than 3125 blocks of 16, so the last block holds a single byte and a cipher
    // that padded its output would show up in the size check.
    const std::vector<uint8_t> Data = Sample(50001);
    struct Case {
        TZFCryptoAlgorithm Method;
        size_t SaltBytes;
    } Cases[] = {{caAES_128, 8}, {caAES_192, 12}, {caAES_256, 16}};
    for (const Case& C : Cases) {
        for (uint8_t Mode : {0, 9}) {
            SCOPED_TRACE(int(C.Method) * 10 + Mode);
            ASSERT_TRUE(Pack(Data, Mode, "secret", C.Method));
            EXPECT_EQ(Item.CentralDir.compMethod, 99);
            EXPECT_EQ(Item.CompressionMethod, Mode == 0 ? 0 : 8);
            EXPECT_EQ(Item.ZFEncryptionAlgorithm, C.Method);
            EXPECT_EQ(Item.CentralDir.crc32, ZFCrc32(0, Data.data(), Data.size()));
            const std::vector<uint8_t> Stored = StoredData();
            EXPECT_EQ(Item.CentralDir.compSize, Stored.size());
            if (Mode == 0) {
                // For AES-128 this comes to 8 + 2 + 50001 + 10 = 50021 bytes: counter mode adds no
                // padding, so only salt, verifier and code are extra.
                EXPECT_EQ(Stored.size(), C.SaltBytes + 2 + Data.size() + 10);
            }

            // The start block's verifier is the one PBKDF2 gives for the stored salt.
            std::vector<uint8_t> Keys =
                PBKDF2_HMAC_SHA1("secret", Stored.data(), C.SaltBytes, 1000, 4 * C.SaltBytes + 2);
            // The derived bytes are a cipher key and a code key, each twice as long as the salt,
            // and then the verifier. For AES-256 that is 32 + 32 + 2 = 66 bytes, with the verifier
            // at offset 64.
            EXPECT_EQ(ToHex(&Stored[C.SaltBytes], 2), ToHex(&Keys[4 * C.SaltBytes], 2));

            Z.SetPassword("secret");
            TMemoryStream Out;
            ASSERT_TRUE(Unpack(Out));
            EXPECT_EQ(Contents(Out), Data);
        }
    }
}

// The stored bytes of AES items, taken apart with the cryptographic library alone: counter mode with a
// little-endian counter from 1 over the (deflated) data, the code over the cipher text, the CRC of the plain
// bytes. The sizes cross the pieces that stored data is encrypted by and the chunks it is read by.
TEST_F(ItemPipeline, AesItemDataIsTheLibrarysCounterModeAndCodeAtEverySize)
{
    struct Case {
        size_t Size;
        uint8_t Mode;
    } Cases[] = {{1, 0}, {16, 0}, {16385, 0}, {(1 << 20) + 16384 + 7, 0}, {(3 << 20) + 5, 0}, {300001, 6}};
    for (const Case& C : Cases) {
        SCOPED_TRACE(C.Size);
        std::vector<uint8_t> Data = Sample(C.Size, uint32_t(C.Size));
        for (size_t I = 0; I < Data.size(); I += 3)
            Data[I] = uint8_t(Data[I] * 31 + I); // less compressible, as stored data usually is
        ASSERT_TRUE(Pack(Data, C.Mode, "secret", caAES_256));
        // The plain CRC is taken from zlib here, so an error in ZFCrc32 cannot cancel itself out
        // by appearing on both sides.
        EXPECT_EQ(Item.CentralDir.crc32, uint32_t(crc32(0, Data.data(), uInt(Data.size()))));
        const std::vector<uint8_t> Stored = StoredData();
        // Guards the slicing below: with fewer than 28 bytes, the end of the cipher text would lie
        // before its beginning.
        ASSERT_GE(Stored.size(), size_t(16 + 2 + 10));
        std::vector<uint8_t> Keys(2 * 32 + 2);
        ASSERT_EQ(gcry_kdf_derive("secret", 6, GCRY_KDF_PBKDF2, GCRY_MD_SHA1, Stored.data(), 16, 1000,
                                  Keys.size(), Keys.data()),
                  0u);
        EXPECT_EQ(ToHex(&Stored[16], 2), ToHex(&Keys[64], 2));
        const std::vector<uint8_t> Cipher(Stored.begin() + 18, Stored.end() - 10);

        gcry_md_hd_t Mac = nullptr;
        ASSERT_EQ(gcry_md_open(&Mac, GCRY_MD_SHA1, GCRY_MD_FLAG_HMAC), 0u);
        // The second 32 derived bytes key the code. It is computed over the cipher text alone, so
        // salt and verifier are left out of what is hashed.
        gcry_md_setkey(Mac, &Keys[32], 32);
        gcry_md_write(Mac, Cipher.data(), Cipher.size());
        // HMAC-SHA1 yields 20 bytes and the item stores the first 10. The digest belongs to the
        // handle, so it must be compared before the handle is closed.
        EXPECT_EQ(ToHex(&*(Stored.end() - 10), 10), ToHex(gcry_md_read(Mac, GCRY_MD_SHA1), 10));
        gcry_md_close(Mac);

        std::vector<uint8_t> Plain(Cipher.size());
        gcry_cipher_hd_t Aes = nullptr;
        // ECB serves as the bare block function for building the key stream by hand, because the
        // library's own counter mode counts in big-endian order.
        ASSERT_EQ(gcry_cipher_open(&Aes, GCRY_CIPHER_AES256, GCRY_CIPHER_MODE_ECB, 0), 0u);
        gcry_cipher_setkey(Aes, Keys.data(), 32);
        for (size_t At = 0; At < Cipher.size(); At += 16) {
            uint8_t Block[16] = {};
            // The block at offset 0 uses counter 1. At offset 4080 the counter is 255 + 1 = 256,
            // which puts 0 in the first byte and 1 in the second; the upper eight bytes of the
            // block stay zero.
            const uint64_t Counter = At / 16 + 1;
            for (int B = 0; B < 8; ++B)
                Block[B] = uint8_t(Counter >> (8 * B));
            gcry_cipher_encrypt(Aes, Block, 16, nullptr, 0);
            // The last block may be short: with 16385 bytes of cipher text, the round at 16384
            // uses one byte of the key stream and drops the other 15.
            for (size_t K = At; K < std::min(At + 16, Cipher.size()); ++K)
                Plain[K] = Cipher[K] ^ Block[K - At];
        }
        gcry_cipher_close(Aes);
        EXPECT_TRUE((C.Mode == 0 ? Plain : ZFRawInflate(Plain.data(), Plain.size())) == Data);
    }
}

// Counter mode starts from 1 in each item, so two items with the same password and salt would be
// encrypted with the same key stream, and combining them would reveal how their contents differ.
// Equal input must therefore still give different stored bytes.
TEST_F(ItemPipeline, TwoAesItemsWithOnePasswordDoNotShareASalt)
{
    const std::vector<uint8_t> Data = Sample(1000);
    ASSERT_TRUE(Pack(Data, 6, "pw", caAES_256));
    const std::vector<uint8_t> First = StoredData();
    ASSERT_TRUE(Pack(Data, 6, "pw", caAES_256));
    const std::vector<uint8_t> Second = StoredData();
    EXPECT_NE(ToHex(First.data(), 16), ToHex(Second.data(), 16));
    EXPECT_NE(First, Second);
}

TEST_F(ItemPipeline, FlippedByteFailsTheCheck)
{
    const std::vector<uint8_t> Data = Sample(20000);
    struct Case {
        TZFCryptoAlgorithm Method;
        RawByteString Password;
        uint8_t Mode;
        size_t FromEnd; // which stored byte to flip, counted from the end
    } Cases[] = {
        {caAES_256, "pw", 0, 100}, // data: the authentication code no longer fits
        {caAES_256, "pw", 6, 1},   // the code itself
        {caAES_128, "pw", 6, 50},     {caPkzipClassic, "pw", 0, 100}, // the CRC check catches it
        {caPkzipClassic, "", 0, 100},
    };
    for (const Case& C : Cases) {
        SCOPED_TRACE(int(C.Method) * 100 + int(C.FromEnd));
        ASSERT_TRUE(Pack(Data, C.Mode, C.Password, C.Method));
        // A FromEnd of 1 hits the last stored byte. In AES items the last 10 bytes are the code,
        // so 50 and 100 land in the cipher text.
        Archive.Memory()[Archive.GetSize() - int64_t(C.FromEnd)] ^= 0x20;
        // The password is the right one, so the failure can only come from the damaged byte.
        Z.SetPassword(C.Password);
        TMemoryStream Out;
        EXPECT_FALSE(Unpack(Out));
        // Tells damage apart from a user's choice to skip, which also makes extraction return
        // false but sets this flag.
        EXPECT_FALSE(State.SkipFile);
    }
}

TEST_F(ItemPipeline, WrongPasswordAsksUntilItFits)
{
    const std::vector<uint8_t> Data = Sample(30000);
    for (TZFCryptoAlgorithm Method : {caPkzipClassic, caAES_192}) {
        SCOPED_TRACE(int(Method));
        ASSERT_TRUE(Pack(Data, 6, "right", Method));
        // The first round leaves "right" in the archiver. Without clearing it, the second method
        // would open at once and the handler would never be asked.
        Z.SetPassword("");
        std::vector<RawByteString> Offered;
        const RawByteString Answers[] = {"wrong", "right"};
        TMemoryStream Out;
        Z.OnPassword = [&](TObject*, const String& Name, RawByteString& NewPassword, bool& Skip) {
            EXPECT_EQ(Name, L"a.txt");
            EXPECT_EQ(Out.GetSize(), 0); // asked before any data comes out
            // Records what the pipeline passes in, which is the password that has just failed: the
            // empty one first, then "wrong". The count also selects the next answer, so the first
            // call returns Answers[0].
            Offered.push_back(NewPassword);
            NewPassword = Answers[Offered.size() - 1];
            Skip = false;
        };
        ASSERT_TRUE(Unpack(Out));
        EXPECT_EQ(Contents(Out), Data);
        EXPECT_EQ(Offered, (std::vector<RawByteString>{"", "wrong"}));
        // The answer that fitted is kept in the archiver, so later items with the same password
        // need no further question.
        EXPECT_EQ(Z.Password(), "right");
    }
}

TEST_F(ItemPipeline, SkippedSuppressedOrRepeatedWrongPasswordEndsTheItem)
{
    ASSERT_TRUE(Pack(Sample(5000), 6, "right", caAES_256));
    Z.SetPassword("wrong");
    int Asked = 0;
    bool SkipAnswer = true;
    // The password argument is left untouched, so a handler that does not skip hands back the one
    // that has just failed.
    Z.OnPassword = [&](TObject*, const String&, RawByteString&, bool& Skip) {
        ++Asked;
        Skip = SkipAnswer;
    };
    TMemoryStream Out;
    EXPECT_FALSE(Unpack(Out));
    EXPECT_TRUE(State.SkipFile);
    EXPECT_EQ(Asked, 1);

    // A handler that gives the same wrong password back would otherwise be asked forever.
    SkipAnswer = false;
    EXPECT_FALSE(Unpack(Out));
    // Nothing in the test cleared the flag that the skipped attempt had set, so extraction itself
    // has to reset it when it starts on an item.
    EXPECT_FALSE(State.SkipFile);
    EXPECT_EQ(Asked, 2);

    // With the event suppressed a wrong password simply fails, and the count stays at 2. The right
    // password must still work in this state.
    State.SuppressPasswordEvent = true;
    EXPECT_FALSE(Unpack(Out));
    EXPECT_EQ(Asked, 2);
    Z.SetPassword("right");
    EXPECT_TRUE(Unpack(Out));
    // The same stream went through all the failed attempts, so a size of exactly 5000 shows that
    // they left nothing in it.
    EXPECT_EQ(Out.GetSize(), 5000);
}

TEST_F(ItemPipeline, CancelStopsCompressingAndExtracting)
{
    const std::vector<uint8_t> Data = Sample(3 * 524288);
    int Calls = 0;
    // The data makes three pieces of 512 KiB and the second call cancels, so a third call would
    // mean that the request was ignored.
    Z.OnFileProgress = [&](TObject*, const String&, double, TZFProcessOperation, TZFProgressPhase,
                           bool& Cancel) { Cancel = ++Calls == 2; };
    State.ProgressEnabled = true;
    EXPECT_FALSE(Pack(Data, 2, ""));
    EXPECT_TRUE(State.ProgressCancel);
    EXPECT_EQ(Calls, 2);

    Z.OnFileProgress = nullptr;
    // The cancel flag stays set after the call that was cancelled, so it is cleared by hand before
    // State is used again.
    State.ProgressCancel = false;
    ASSERT_TRUE(Pack(Data, 0, ""));
    Calls = 0;
    Z.OnOverallProgress = [&](TObject*, double, TZFProcessOperation, TZFProgressPhase, bool& Cancel) {
        Cancel = ++Calls == 3;
    };
    TMemoryStream Out;
    EXPECT_FALSE(Unpack(Out));
    EXPECT_TRUE(State.ProgressCancel);
    // What was written before the cancel stays in the output; the pipeline does not have to empty
    // it, only to stop before the end.
    EXPECT_LT(Out.GetSize(), int64_t(Data.size()));
}

TEST_F(ItemPipeline, FullDiskRetriesAtTheSamePositionOrCancels)
{
    const std::vector<uint8_t> Data = Sample(200000);
    // Source is filled once for both rounds and not rewound between them, so CompressItem has to
    // read from the start wherever the first round left the position.
    Put(Source, Data);
    int Asked = 0;
    bool CancelAnswer = false;
    Z.OnDiskFull = [&](TObject*, int32_t Volume, const String&, bool& Cancel) {
        EXPECT_EQ(Volume, 0);
        ++Asked;
        Cancel = CancelAnswer;
    };
    for (bool CancelIt : {false, true}) {
        CancelAnswer = CancelIt;
        Asked = 0;
        // Each round starts with a clean state, so ProgressCancel afterwards reflects this round's
        // answer alone.
        State = TZFPipelineState();
        TFullDiskStream Out;
        Out.RefuseWrites = 1;
        TDirItem It;
        It.CompressionMode = 6;
        It.CompressionMethod = ZipMethodDeflate;
        TZFItemPipeline P(Z, State);
        EXPECT_EQ(P.CompressItem(Source, Out, It), !CancelIt);
        EXPECT_EQ(Asked, 1);
        EXPECT_EQ(State.ProgressCancel, CancelIt);
        if (!CancelIt) {
            // No local header was written to this stream, so all of it is deflate data. Half of
            // one write got through before the refusal; if the retry did not go back to where that
            // write began, those bytes would appear twice and the data would not inflate to the
            // original.
            EXPECT_EQ(ZFRawInflate(Out.Memory(), size_t(Out.GetSize())), Data);
        }
    }
}

TEST_F(ItemPipeline, PartialExtractionStopsEarlyAndPositionsTheOutput)
{
    const std::vector<uint8_t> Data = Sample(3 * 1048576 + 77);
    ASSERT_TRUE(Pack(Data, 0, ""));
    TMemoryStream Head;
    ASSERT_TRUE(Unpack(Head, 0, 100));
    // The first piece brought more than enough; it stays where it was written.
    EXPECT_EQ(Head.GetSize(), 1048576);
    // With a Start of 0 the position stays at the end of what was written, so a caller who wants
    // the head has to seek back to it.
    EXPECT_EQ(Head.GetPosition(), 1048576);
    EXPECT_TRUE(std::equal(Head.Bytes().begin(), Head.Bytes().end(), Data.begin()));

    for (uint8_t Mode : {0, 6}) {
        ASSERT_TRUE(Pack(Data, Mode, ""));
        // This is offset 2597152, inside the third MiB, so extraction has to pass over full pieces
        // before it reaches the requested range.
        const int64_t Start = 2 * 1048576 + 500000;
        TMemoryStream Out;
        ASSERT_TRUE(Unpack(Out, Start, 1000));
        std::vector<uint8_t> Got(1000);
        // Read without a seek: when a Start is given, the output must be left positioned at the
        // first requested byte.
        ASSERT_EQ(Out.Read(Got.data(), 1000), 1000);
        EXPECT_TRUE(std::equal(Got.begin(), Got.end(), Data.begin() + Start)) << int(Mode);
    }
}

TEST_F(ItemPipeline, UnsupportedMethodsFail)
{
    ASSERT_TRUE(Pack(Sample(100), 0, ""));
    // The data itself stays intact and only the recorded method changes; Reread passes it on to
    // the extraction. Deflate64 is reported by an exception with code 55, whereas the method 12
    // tried below just returns false.
    Item.CentralDir.compMethod = ZipMethodDeflate64;
    TMemoryStream Out;
    try {
        Unpack(Out);
        FAIL() << "no exception";
    } catch (const EZFException& E) {
        EXPECT_EQ(E.NativeError, 55);
    }
    Item.CentralDir.compMethod = 12;
    EXPECT_FALSE(Unpack(Out));
}

TEST_F(ItemPipeline, Zip64AlwaysMarksTheSizesAndStillExtracts)
{
    const std::vector<uint8_t> Data = Sample(4000);
    ASSERT_TRUE(Pack(Data, 6, "", caPkzipClassic, zmAlways));
    EXPECT_TRUE(Item.bHugeFile);
    // 4000 bytes would fit in 32 bits, but zmAlways writes the marker regardless and moves the
    // true sizes to the Zip64 information.
    EXPECT_EQ(Item.CentralDir.compSize, 0xFFFFFFFFu);
    EXPECT_EQ(Item.CentralDir.unCompSize, 0xFFFFFFFFu);
    EXPECT_EQ(Item.Zip64ExtInfo.uncompSize, Data.size());
    EXPECT_EQ(Item.Zip64ExtInfo.compSize, StoredData().size());
    TMemoryStream Out;
    ASSERT_TRUE(Unpack(Out));
    EXPECT_EQ(Contents(Out), Data);
}

TEST_F(ItemPipeline, ReadsOnAcrossVolumesAndStopsAtTheCentralDirectory)
{
    const std::vector<uint8_t> Data = Sample(300000);
    ASSERT_TRUE(Pack(Data, 6, "pw", caAES_256));
    Z.SetPassword("pw");
    const std::vector<uint8_t> All = Archive.Bytes();
    // Cut inside the salt, so even the start block continues on the next volume.
    TMemoryStream First, Second;
    // The first volume ends after 35 bytes of header and name and 5 of the 16 salt bytes; the
    // second begins with the remaining 11.
    Put(First, std::vector<uint8_t>(All.begin(), All.begin() + LocalHeaderBytes + 5));
    Put(Second, std::vector<uint8_t>(All.begin() + LocalHeaderBytes + 5, All.end()));
    TDirItem R = Reread();
    TZFItemPipeline P(Z, State);
    P.MultiVolume = true;
    int Opened = 0;
    // Hands out the second volume once and then nullptr for no more volumes. The stream is a local
    // of the test, so the pipeline must not delete it.
    P.OpenNextVolume = [&]() -> TStream* { return ++Opened == 1 ? &Second : nullptr; };
    TMemoryStream Out;
    ASSERT_TRUE(P.ExtractItem(First, Out, 0, 0, R));
    EXPECT_EQ(Contents(Out), Data);
    EXPECT_EQ(Opened, 1);

    // In a single-file archive the data cannot run past the central directory.
    TZFItemPipeline Q(Z, State);
    // Places the directory one byte before the end of the item, so the last byte of the
    // authentication code is out of reach and extraction must fail, although the stream does hold
    // that byte.
    Q.CentralDirOffset = int64_t(All.size()) - 1;
    Archive.SetPosition(0);
    TMemoryStream Cut;
    TDirItem R2 = Reread();
    EXPECT_FALSE(Q.ExtractItem(Archive, Cut, 0, 0, R2));
}

TEST_F(ItemPipeline, ExtractsItemsWrittenByOtherTools)
{
    const std::string Text = "Hello, Zorvane pipeline! Hello, Zorvane pipeline! Hello again.\n";
    struct Case {
        const char* Entry; // local header onward
        uint32_t Crc;
        TZFCryptoAlgorithm Algorithm;
    } Cases[] = {
        // Info-ZIP zip -P secret -9: traditional, check byte from the time (flag bit 3).
        {"504b030414000b00080070358c5d7a5d6e20320000003f00000005001c00612e747874555409000313ed1c6b13ed1c"
         "6b75780b000104000000000400000000a74505db34fb600367b9945cdaea3c1babc93cb0111ad07a613d332fa94ceeef"
         "e499f76dcc1746ce654da97a0ead02aeb74f",
         0x206e5d7a, caPkzipClassic},
        // 7-Zip -mem=AES256: AE-2, CRC field 0.
        {"504b030433000100630070358c5d00000000410000003f00000005000b00612e7478740199070002004145030800b567"
         "29fc3529a1d0e56559f678540392a45c712fd110b66ffae41eea60b6f730da090675be2a43cf215c7b2a7c86949d10b7"
         "7c20203e285405576f564d6ad7e91a",
         0, caAES_256},
    };
    for (const Case& C : Cases) {
        const std::vector<uint8_t> Entry = Hex(C.Entry);
        TMemoryStream A;
        Put(A, Entry);
        TDirItem R;
        TZFZipLocalHeader LH;
        // The entries come without a central directory, so the record is filled in by hand from
        // the local header, in place of what Reread does for packed items.
        std::memcpy(&LH, Entry.data(), sizeof(LH));
        R.Name = L"a.txt";
        R.CentralDir.extractVersion = LH.extractVersion;
        R.CentralDir.genPurposeFlag = LH.genPurposeFlag;
        R.CentralDir.compMethod = LH.compMethod;
        R.CentralDir.lastModTime = LH.lastModTime;
        // The AES entry records 0 although its text is not empty, so it extracts only if that CRC
        // is not compared and the authentication code decides.
        R.CentralDir.crc32 = C.Crc;
        // A local header may leave the size at 0. In that case everything after the 30-byte
        // header, the name and the extra field counts as data.
        R.CentralDir.compSize = LH.compSize ? LH.compSize : uint32_t(Entry.size() - 30 - 5 - LH.extraLength);
        R.CentralDir.unCompSize = uint32_t(Text.size());
        // Set separately because the AES entry's record holds 99, which does not say how the data
        // inside was compressed.
        R.CompressionMethod = ZipMethodDeflate;
        R.ZFEncryptionAlgorithm = C.Algorithm;
        // The directory hands the entry its AES field, whose vendor version says whether a CRC is held.
        if (C.Algorithm == caAES_256) {
            TZFExtraFieldDataBlock Aes;
            Aes.headerID = AesExtraFieldID;
            Aes.pData = {0x02, 0x00, 'A', 'E', 0x03, 0x08, 0x00};
            Aes.dataSize = uint16_t(Aes.pData.size());
            R.ExtraFields.push_back(Aes);
        }
        Z.SetPassword("secret");
        TZFItemPipeline P(Z, State);
        TMemoryStream Out;
        ASSERT_TRUE(P.ExtractItem(A, Out, 0, 0, R)) << int(C.Algorithm);
        EXPECT_EQ(std::string(Out.Bytes().begin(), Out.Bytes().end()), Text);
    }
}
