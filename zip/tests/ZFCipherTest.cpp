// The cipher and hash layer under the archiver: AES in every chaining mode, the counter mode of AES
// entries, the hashes and their text formats.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <tuple>

#include <gcrypt.h>

#include "zip/ZFCipher.h"
#include "zip/ZFHashLib.h"
#include "zip/ZFHwCrypto.h"
#include "zip/tests/TestUtil.h"

namespace {

// One-shot digest as hex text. The calls have a fixed order: Init before the first Calc, and Done
// before Digest is read. The length goes through int32_t, so inputs must stay below 2 GiB.
std::string RipeMD256Hex(const std::string& Data)
{
    THash_RipeMD256 H;
    H.Init();
    H.Calc(Data.data(), int32_t(Data.size()));
    H.Done();
    return ToHex(H.Digest());
}

// Reference encryption straight from libgcrypt, independent of TCipher_Rijndael, so both code
// paths can be judged against it. Block comes by value and is returned encrypted. Its length must
// be a multiple of 16, as ECB mode here adds no padding. A key that is neither 16 nor 24 bytes
// long selects AES-256.
std::vector<uint8_t> AesEcb(const std::vector<uint8_t>& Key, std::vector<uint8_t> Block)
{
    gcry_cipher_hd_t H;
    gcry_cipher_open(&H,
                     Key.size() == 16   ? GCRY_CIPHER_AES128
                     : Key.size() == 24 ? GCRY_CIPHER_AES192
                                        : GCRY_CIPHER_AES256,
                     GCRY_CIPHER_MODE_ECB, 0);
    gcry_cipher_setkey(H, Key.data(), Key.size());
    // With a null input of length 0, libgcrypt encrypts the output buffer in place.
    gcry_cipher_encrypt(H, Block.data(), Block.size(), nullptr, 0);
    gcry_cipher_close(H);
    return Block;
}

// Repeatable test bytes: 3, 10, 17 and so on, cut to eight bits, so index 36 gives 255 and index
// 37 gives 6. The sequence repeats only after 256 bytes, so sixteen blocks in a row all differ and
// a swapped or repeated block within such a stretch shows up.
std::vector<uint8_t> Pattern(size_t Size)
{
    std::vector<uint8_t> V(Size);
    for (size_t I = 0; I < Size; ++I)
        V[I] = uint8_t(I * 7 + 3);
    return V;
}

// Runs Work with the processor's AES and SHA instructions allowed and again without them (the library or
// plain code), and gives both results.
template <typename Result> std::pair<Result, Result> BothPaths(const std::function<Result()>& Work)
{
    // This run counts on the switch being on at entry. Work is called twice, so it must build its
    // ciphers and buffers afresh each time and not change what it captures.
    Result Processor = Work();
    ZFAllowProcessorCrypto(false);
    Result Library;
    try {
        // A throw here must not leave the switch off, or the tests that run later in this process
        // would no longer exercise the processor path. A throw from the first run needs no such
        // care, because the switch has not been touched yet.
        Library = Work();
    } catch (...) {
        ZFAllowProcessorCrypto(true);
        throw;
    }
    ZFAllowProcessorCrypto(true);
    return {Processor, Library};
}

} // namespace

TEST(ZFHash, RipeMD256MatchesPublishedVectors)
{
    // The lengths matter as much as the text. The empty input hashes padding alone. The 56 and 62
    // byte inputs leave no room for the length field in their 64-byte block, so padding spills
    // into a second one. The 80 digits fill one block and start another.
    const std::pair<std::string, std::string> Vectors[] = {
        {"", "02ba4c4e5f8ecd1877fc52d64d30e37a2d9774fb1e5d026380ae0168e3c5522d"},
        {"a", "f9333e45d857f5d90a91bab70a1eba0cfb1be4b0783c9acfcd883a9134692925"},
        {"abc", "afbd6e228b9d8cbbcef5ca2d03e6dba10ac0bc7dcbe4680e1e42d2e975459b65"},
        {"message digest", "87e971759a1ce47a514d5c914c392c9018c7c46bc14465554afcdf54a5070c0e"},
        {"abcdefghijklmnopqrstuvwxyz", "649d3034751ea216776bf9a18acc81bc7896118a5197968782dd1fd97d8d5133"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "3843045583aac6c8c8d9128573e7a9809afb2a0f34ccc36ea9e72f16f6368e3f"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
         "5740a408ac16b720b84424ae931cbb1fe363d1d0bf4017f1a89f7ea6de77a0b8"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "06fdcc7a409548aaf91368c06a6275b553e3f099bf0ea4edfd6778df89a890dd"},
    };
    for (const auto& [Data, Digest] : Vectors)
        EXPECT_EQ(RipeMD256Hex(Data), Digest) << "input \"" << Data << "\"";
}

TEST(ZFHash, RipeMD256OfAMillionAFedInOddPieces)
{
    THash_RipeMD256 H;
    H.Init();
    // 999 is 15 blocks of 64 plus 39 bytes, so the calls keep starting and ending inside a block
    // and the hash has to carry the remainder over. 1001 full pieces make 999999 bytes, and the
    // last call feeds a single one.
    std::string Piece(999, 'a');
    size_t Left = 1000000;
    while (Left) {
        size_t N = std::min(Left, Piece.size());
        H.Calc(Piece.data(), int32_t(N));
        Left -= N;
    }
    H.Done();
    EXPECT_EQ(ToHex(H.Digest()), "ac953744e10e31514c150d4d8d7b677342e33399788296e43ae4850ce4f97978");
}

TEST(ZFHash, MD4MatchesPublishedVectors)
{
    const std::pair<std::string, std::string> Vectors[] = {
        {"", "31d6cfe0d16ae931b73c59d7e0c089c0"},
        {"abc", "a448017aaf21d8525fc10ae87aa6729d"},
        {"message digest", "d9130a8164549fe818874806e1c7014b"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "e33b4ddc9c38f2199c3e7b164fcc0536"},
    };
    THash_MD4 H;
    // Format 1 returns the raw digest bytes in a string, hence the expected hex is turned into 16
    // bytes, with an explicit length so that a zero byte would not end it. One object serves all
    // vectors, so CalcString must start from a fresh state each time.
    for (const auto& [Data, Digest] : Vectors)
        EXPECT_EQ(H.CalcString(Data, nullptr, 1),
                  std::string(reinterpret_cast<const char*>(Hex(Digest).data()), 16));
}

TEST(ZFHash, StreamCalculationEqualsBufferCalculation)
{
    std::vector<uint8_t> Data = Pattern(10000);
    TMemoryStream S;
    S.WriteBuffer(Data.data(), int32_t(Data.size()));
    THash_RipeMD256 H;
    // Writing has left the stream at its end, so for the two results to agree a size of -1 must
    // mean the whole stream from its start, not the rest from the current position. Both calls
    // share H, and their order is unspecified, so neither may depend on state left by the other.
    EXPECT_EQ(H.CalcStream(&S, -1, nullptr, 1), H.CalcBuffer(Data.data(), int32_t(Data.size()), nullptr, 1));
}

TEST(ZFHash, TextFormatsOtherThanCopyAreNotImplemented)
{
    THash_MD4 H;
    // Two kinds of refusal are kept apart: -1 and 16 raise EProtection, while 12345 raises
    // EStringFormat.
    EXPECT_THROW(H.CalcString("abc", nullptr, -1), EProtection);
    EXPECT_THROW(H.CalcString("abc", nullptr, 16), EProtection);
    EXPECT_THROW(H.CalcString("abc", nullptr, 12345), EStringFormat);
}

TEST(ZFCipher, ProcessorAesMatchesTheLibraryForEveryKeySizeAndRun)
{
    // Kept in the test report, so that a pass on a machine without AES instructions can be told
    // from one that really ran them.
    RecordProperty("ProcessorAes", ZFProcessorAes() ? "yes" : "no");
    for (size_t KeySize : {16u, 24u, 32u}) {
        const std::vector<uint8_t> Key = Pattern(KeySize);
        // Block counts below, at and above the eight the processor path takes together.
        for (size_t Blocks : {1u, 7u, 8u, 9u, 17u, 1000u}) {
            const std::vector<uint8_t> Data = Pattern(Blocks * 16);
            const std::vector<uint8_t> Expected = AesEcb(Key, Data);
            auto Coded = BothPaths<std::vector<uint8_t>>([&] {
                // The cipher gets its own copy of the key in each run, so nothing it does to that
                // vector can reach the other run or the reference.
                std::vector<uint8_t> K = Key, Out = Data;
                TCipher_Rijndael C(K, uint16_t(KeySize));
                C.SetMode(cmECB);
                C.EncodeBuffer(Out.data(), Out.data(), int32_t(Out.size()));
                return Out;
            });
            EXPECT_EQ(Coded.first, Expected) << KeySize << " byte key, " << Blocks << " blocks";
            EXPECT_EQ(Coded.second, Expected) << KeySize << " byte key, " << Blocks << " blocks";
        }
        // Counter mode into a separate buffer, in place, and into one that overlaps the source.
        const std::vector<uint8_t> Plain = Pattern(100003);
        auto Streams = BothPaths<std::vector<std::vector<uint8_t>>>([&] {
            std::vector<std::vector<uint8_t>> Out;
            for (int Kind = 0; Kind < 3; ++Kind) {
                std::vector<uint8_t> K = Key, Buffer(Plain.size() + 5), Separate(Plain.size());
                TCipher_Rijndael C(K, uint16_t(KeySize));
                C.SetMode(cmCTR);
                std::copy(Plain.begin(), Plain.end(), Buffer.begin() + 5);
                uint8_t* Source = Buffer.data() + 5;
                // Kind 2 writes three bytes below the source. Going forward, each write covers
                // only source bytes already consumed, provided a run of blocks is read in full
                // before its output is stored.
                uint8_t* Target = Kind == 0 ? Separate.data() : Kind == 1 ? Source : Buffer.data() + 2;
                // 40001 is 2500 blocks and one byte, so the second call must first use the 15 key
                // stream bytes left from the block that the first call began.
                C.EncodeBuffer(Source, Target, 40001);
                C.EncodeBuffer(Source + 40001, Target + 40001, int32_t(Plain.size()) - 40001);
                Out.emplace_back(Target, Target + Plain.size());
            }
            return Out;
        });
        ASSERT_EQ(Streams.first.size(), 3u);
        for (size_t Kind = 0; Kind < 3; ++Kind) {
            // The first check compares the two paths for the same buffer layout, the second
            // compares the layouts with each other. Together they tie all six outputs to one
            // stream.
            EXPECT_EQ(Streams.first[Kind], Streams.second[Kind]) << KeySize << " byte key, kind " << Kind;
            EXPECT_EQ(Streams.first[Kind], Streams.first[0]) << KeySize << " byte key, kind " << Kind;
        }
    }
}

TEST(ZFHashLib, Sha1HmacAndPbkdf2MatchPublishedVectors)
{
    EXPECT_EQ(ToHex(SHA1Digest("abc", 3)), "a9993e364706816aba3e25717850c26c9cd0d89d");

    struct HmacCase {
        std::vector<uint8_t> Key;
        std::string Data;
        const char* Mac;
    };
    // The key sizes cover both ways a key is prepared: 20 and 4 bytes are padded with zeros to the
    // 64-byte block, while 80 bytes exceed it and are first hashed down to 20.
    const HmacCase Hmacs[] = {
        {std::vector<uint8_t>(20, 0x0b), "Hi There", "b617318655057264e28bc0b6fb378c8ef146be00"},
        {{'J', 'e', 'f', 'e'}, "what do ya want for nothing?", "effcdf6ae5eb2fa2d27416d5f184df9c259a7c79"},
        {std::vector<uint8_t>(20, 0xaa), std::string(50, '\xdd'), "125d7342b9ac11cd91a39af48aa17b4f63f175d3"},
        {std::vector<uint8_t>(80, 0xaa), "Test Using Larger Than Block-Size Key - Hash Key First",
         "aa4ae5e15272d00e95705637ce8a3b55ed402112"},
    };
    for (const HmacCase& C : Hmacs) {
        THMAC_SHA1 Mac(C.Key.data(), C.Key.size());
        // Fed in two pieces: the running state must not depend on how the data is cut.
        Mac.Update(C.Data.data(), C.Data.size() / 2);
        Mac.Update(C.Data.data() + C.Data.size() / 2, C.Data.size() - C.Data.size() / 2);
        EXPECT_EQ(ToHex(Mac.Final()), C.Mac);
    }

    struct KdfCase {
        std::string Password, Salt;
        unsigned Iterations;
        size_t Size;
        const char* Key;
    };
    // A 25 byte key takes one whole 20-byte digest and five bytes of a second, and a 16 byte key
    // cuts the first one short. The strings with embedded zeros are built with explicit lengths,
    // since a plain literal would end at the zero.
    const KdfCase Kdfs[] = {
        {"password", "salt", 1, 20, "0c0420aeb2698345cf5eac70bf2d83c965ad8ee6"},
        {"password", "salt", 2, 20, "ea600e44311f192490414fa62d3027f05da0c066"},
        {"password", "salt", 4096, 20, "4b26e5f19ecd8cad1b1bff6b7839d8b12183b633"},
        {"passwordPASSWORDpassword", "saltSALTsaltSALTsaltSALTsaltSALTsalt", 4096, 25,
         "3d2eec4fe41c849b80c8d83662c0e44a8b291a964cf2f07038"},
        {std::string("pass\0word", 9), std::string("sa\0lt", 5), 4096, 16,
         "56fa6aa75548099dcc37d7f03425e0c3"},
    };
    for (const KdfCase& C : Kdfs) {
        auto Keys = BothPaths<std::string>([&] {
            return ToHex(PBKDF2_HMAC_SHA1(C.Password, C.Salt.data(), C.Salt.size(), C.Iterations, C.Size));
        });
        EXPECT_EQ(Keys.first, C.Key);
        EXPECT_EQ(Keys.second, C.Key);
    }
}

// Passwords around the hash's block size (longer ones are hashed first), salts whose message crosses one
// and two blocks, keys of one to several digests, against the library's own derivation; what the library
// refuses is refused on both paths.
TEST(ZFHashLib, Pbkdf2MatchesTheLibraryForEveryShapeOfInput)
{
    RecordProperty("ProcessorSha", ZFProcessorSha() ? "yes" : "no");
    // The loop below calls libgcrypt directly before any of the project's own functions, so the
    // library has to be initialised here.
    EnsureZFGcrypt();
    for (size_t PasswordSize : {0u, 1u, 6u, 63u, 64u, 65u, 130u})
        for (size_t SaltSize : {1u, 8u, 16u, 51u, 52u, 55u, 56u, 60u, 64u, 119u, 120u, 200u})
            for (size_t KeySize : {1u, 20u, 34u, 66u}) {
                const std::vector<uint8_t> Bytes = Pattern(PasswordSize + SaltSize + 1);
                const RawByteString Password(Bytes.begin(), Bytes.begin() + std::ptrdiff_t(PasswordSize));
                const uint8_t* Salt = Bytes.data() + PasswordSize;
                // Gives 1 to 5 iterations without another loop. Sizes 64, 51 and 20 add up to 135
                // and give 1, where nothing follows the first digest; 0, 1 and 1 give 3.
                const unsigned Iterations = unsigned(1 + (PasswordSize + SaltSize + KeySize) % 5);
                std::vector<uint8_t> Expected(KeySize);
                ASSERT_EQ(gcry_kdf_derive(Password.data(), Password.size(), GCRY_KDF_PBKDF2, GCRY_MD_SHA1,
                                          Salt, SaltSize, Iterations, KeySize, Expected.data()),
                          0u);
                auto Keys = BothPaths<std::vector<uint8_t>>(
                    [&] { return PBKDF2_HMAC_SHA1(Password, Salt, SaltSize, Iterations, KeySize); });
                EXPECT_EQ(Keys.first, Expected) << PasswordSize << ", " << SaltSize << ", " << KeySize;
                EXPECT_EQ(Keys.second, Expected) << PasswordSize << ", " << SaltSize << ", " << KeySize;
            }
    const auto Refused = BothPaths<int>([] {
        int Count = 0;
        // Each case has exactly one zero: the salt size, the iteration count, then the key size.
        // All three must raise, so each path has to count 3.
        for (const auto& [SaltSize, Iterations, KeySize] : {std::tuple{0, 1, 20}, {4, 0, 20}, {4, 1, 0}})
            try {
                PBKDF2_HMAC_SHA1("pw", "salt", size_t(SaltSize), unsigned(Iterations), size_t(KeySize));
            } catch (const Exception&) {
                ++Count;
            }
        return Count;
    });
    EXPECT_EQ(Refused.first, 3);
    EXPECT_EQ(Refused.second, 3);
}

TEST(ZFCipher, RijndaelBlockMatchesFips197)
{
    // The keys are the bytes 0, 1, 2 and so on up to the key size, and the same plain block is
    // used for all three. The number of rounds follows from the key size: 10, 12 or 14.
    const std::pair<int, const char*> Cases[] = {{16, "69c4e0d86a7b0430d8cdb78070b4c55a"},
                                                 {24, "dda97ca4864cdfe06eaf70a0ec0d7191"},
                                                 {32, "8ea2b7ca516745bfeafc49904b496089"}};
    for (auto [KeySize, Expected] : Cases) {
        std::vector<uint8_t> Key(static_cast<size_t>(KeySize));
        for (int I = 0; I < KeySize; ++I)
            Key[size_t(I)] = uint8_t(I);
        TCipher_Rijndael C;
        C.SetMode(cmECB);
        C.Init(Key.data(), KeySize, nullptr);
        EXPECT_EQ(C.Rounds(), KeySize == 16 ? 10 : KeySize == 24 ? 12 : 14);
        std::vector<uint8_t> Block = Hex("00112233445566778899aabbccddeeff");
        C.EncodeBuffer(Block.data(), Block.data(), 16);
        EXPECT_EQ(ToHex(Block), Expected);
        // The same object can decode at once, because ECB keeps no chaining state between calls.
        C.DecodeBuffer(Block.data(), Block.data(), 16);
        EXPECT_EQ(ToHex(Block), "00112233445566778899aabbccddeeff");
    }
}

TEST(ZFCipher, CounterModeUsesLittleEndianCounterFromOneAndContinuesAcrossCalls)
{
    const std::vector<uint8_t> Key = Hex("2b7e151628aed2a6abf7158809cf4f3c");
    std::vector<uint8_t> KeyCopy = Key;
    TCipher_Rijndael C(KeyCopy, 16);
    C.SetMode(cmCTR);

    // The expected key stream: counters 1 to 4, each in byte 0 of an otherwise zero block,
    // encrypted one at a time. That gives 64 bytes, of which 56 are used.
    std::vector<uint8_t> Stream;
    for (uint8_t Counter = 1; Counter <= 4; ++Counter) {
        std::vector<uint8_t> Block(16, 0);
        Block[0] = Counter;
        std::vector<uint8_t> Enc = AesEcb(Key, Block);
        Stream.insert(Stream.end(), Enc.begin(), Enc.end());
    }
    std::vector<uint8_t> Plain = Pattern(56);
    std::vector<uint8_t> Out(56);
    // 40 bytes end in the middle of the third block. The next call must use that block's last 8
    // bytes for positions 40 to 47 and only then move to counter 4; starting a new block would
    // already fail at byte 40.
    C.EncodeBuffer(Plain.data(), Out.data(), 40);
    C.EncodeBuffer(Plain.data() + 40, Out.data() + 40, 16);
    for (size_t I = 0; I < 56; ++I)
        ASSERT_EQ(Out[I], Plain[I] ^ Stream[I]) << "byte " << I;

    // Decoding is the same operation, from a fresh cipher with the same key.
    std::vector<uint8_t> KeyAgain = Key;
    // C now stands at byte 56 of its stream, so decoding with it would use the wrong key stream.
    TCipher_Rijndael D(KeyAgain, 16);
    D.SetMode(cmCTR);
    D.DecodeBuffer(Out.data(), Out.data(), 56);
    EXPECT_EQ(Out, Plain);
}

TEST(ZFCipher, CounterCarriesIntoHigherBytes)
{
    std::vector<uint8_t> Key = Hex("000102030405060708090a0b0c0d0e0f");
    std::vector<uint8_t> KeyCopy = Key;
    TCipher_Rijndael C(KeyCopy, 16);
    C.SetMode(cmCTR);
    // Encrypting zeros yields the key stream itself. Counting starts at 1, so the last of the 256
    // blocks uses counter 256, stored as bytes 00 01. A counter that did not carry would wrap to 0
    // there.
    std::vector<uint8_t> Zero(256 * 16, 0);
    C.EncodeBuffer(Zero.data(), Zero.data(), int32_t(Zero.size()));
    std::vector<uint8_t> Block(16, 0);
    Block[1] = 1; // counter 256
    std::vector<uint8_t> Expected = AesEcb(Key, Block);
    EXPECT_EQ(std::vector<uint8_t>(Zero.end() - 16, Zero.end()), Expected);
}

TEST(ZFCipher, CounterModeGivesTheSameStreamWhateverTheCallSizes)
{
    // Whole blocks are encrypted in runs: runs, leftovers of a block and calls of any size must join into
    // one key stream, block n being the encryption of counter n + 1.
    const std::vector<uint8_t> Key = Hex("603deb1015ca71be2b73aef0857d77811f352c073b6108d72d9810a30914dff4");
    const size_t Size = 200000;
    std::vector<uint8_t> Whole(Size, 0), Pieces(Size, 0);
    {
        std::vector<uint8_t> K = Key;
        TCipher_Rijndael C(K, 32);
        C.SetMode(cmCTR);
        C.EncodeBuffer(Whole.data(), Whole.data(), int32_t(Size));
    }
    {
        std::vector<uint8_t> K = Key;
        TCipher_Rijndael C(K, 32);
        C.SetMode(cmCTR);
        // 1 and 15 complete a block, 17 and 16 leave the position one byte into the next, and the
        // long steps cross many blocks from such uneven starts. The list sums to 135626, so it is
        // begun a second time, and its fifth step is then cut to the 64325 bytes that remain.
        const size_t Steps[] = {1, 15, 17, 16, 65536 + 7, 3, 70000, 31};
        for (size_t At = 0, I = 0; At < Size; ++I) {
            size_t N = std::min(Steps[I % std::size(Steps)], Size - At);
            C.EncodeBuffer(Pieces.data() + At, Pieces.data() + At, int32_t(N));
            At += N;
        }
    }
    EXPECT_EQ(Whole, Pieces);
    // Since both buffers are equal, checking Whole is enough. Blocks 4095 and 4096 meet at byte
    // 65536, and the last index is 12499. The memcpy puts the low byte first, as the counter
    // needs, because the host is little-endian.
    for (uint32_t Index : {0u, 4095u, 4096u, 9000u, uint32_t(Size / 16 - 1)}) {
        std::vector<uint8_t> Counter(16, 0);
        uint32_t N = Index + 1;
        std::memcpy(Counter.data(), &N, 4);
        EXPECT_EQ(std::vector<uint8_t>(Whole.begin() + Index * 16, Whole.begin() + Index * 16 + 16),
                  AesEcb(Key, Counter))
            << "block " << Index;
    }
}

TEST(ZFCipher, EveryModeRoundTrips)
{
    const TCipherMode Modes[] = {cmCTS, cmCBC, cmCFB, cmOFB, cmCTR, cmECB};
    for (TCipherMode Mode : Modes) {
        // One whole block, two and a half blocks, and less than one block, so the handling of an
        // incomplete tail is tried in each mode.
        for (int32_t Size : {16, 40, 7}) {
            TCipher_Rijndael E("secret");
            E.SetMode(Mode);
            // A second cipher with the same password does the decoding, because encoding moves the
            // chaining state of the first one on.
            TCipher_Rijndael D("secret");
            D.SetMode(Mode);
            std::vector<uint8_t> Plain = Pattern(size_t(Size));
            std::vector<uint8_t> Buf = Plain;
            E.EncodeBuffer(Buf.data(), Buf.data(), Size);
            // For 7 bytes in ECB the test does not require the data to change, only to come back
            // intact, as that mode works on whole blocks.
            if (Mode != cmECB || Size >= 16) {
                EXPECT_NE(Buf, Plain) << "mode " << Mode << " size " << Size;
            }
            D.DecodeBuffer(Buf.data(), Buf.data(), Size);
            EXPECT_EQ(Buf, Plain) << "mode " << Mode << " size " << Size;
        }
    }
}

TEST(ZFCipher, MacModesLeaveTheDataAlone)
{
    for (TCipherMode Mode : {cmCTSMAC, cmCBCMAC, cmCFBMAC}) {
        TCipher_Rijndael C("k");
        C.SetMode(Mode);
        // 40 bytes include half a block at the end, so a tail that was altered would show as well.
        std::vector<uint8_t> Plain = Pattern(40), Buf = Plain;
        C.EncodeBuffer(Buf.data(), Buf.data(), 40);
        C.DecodeBuffer(Buf.data(), Buf.data(), 40);
        EXPECT_EQ(Buf, Plain);
    }
}

TEST(ZFCipher, CodeBufferChainsAndRoundTrips)
{
    auto Chained = std::make_shared<TCipher_Rijndael>("inner");
    TCipher_Rijndael Outer("outer", Chained);
    std::vector<uint8_t> Plain = Pattern(100), Buf = Plain;
    // Both calls go through one object, so the round trip holds only if decoding undoes both
    // ciphers and does not depend on chaining state left by the encoding call.
    Outer.CodeBuffer(Buf.data(), 100, paEncode);
    EXPECT_NE(Buf, Plain);
    Outer.CodeBuffer(Buf.data(), 100, paDecode);
    EXPECT_EQ(Buf, Plain);
}

TEST(ZFCipher, ChainThatLeadsBackIsRefused)
{
    auto A = std::make_shared<TCipher_Rijndael>("a");
    auto B = std::make_shared<TCipher_Rijndael>("b", A);
    // B already has A as its protection, so this link would close a loop of two. The check must
    // come before the link is stored, which is why A is still expected to have no protection
    // afterwards.
    EXPECT_THROW(A->SetProtection(B), EProtection);
    EXPECT_EQ(A->Protection(), nullptr);
}

TEST(ZFCipher, UninitializedCipherRaisesCode3)
{
    // Default construction sets no key, and coding must report that instead of running with an
    // empty key schedule. The test pins the number and the text, so changing either breaks it.
    TCipher_Rijndael C;
    uint8_t Buf[16] = {};
    try {
        C.EncodeBuffer(Buf, Buf, 16);
        FAIL() << "no exception";
    } catch (const ECipherException& E) {
        EXPECT_EQ(E.ErrorCode, 3);
        EXPECT_EQ(E.Message, L"TCipher_Rijndael is not initialized call Init() or InitKey() before.");
    }
}

TEST(ZFCipher, OverlongKeyIsCutUnlessStrict)
{
    std::vector<uint8_t> Key = Pattern(40);
    TCipher_Rijndael C;
    C.SetMode(cmECB);
    C.Init(Key.data(), 40, nullptr);
    EXPECT_EQ(C.Rounds(), 14);
    uint8_t A[16] = {}, B[16] = {};
    C.EncodeBuffer(A, A, 16);
    // The reference uses only the first 32 bytes of the same key. Equal output shows that the cut
    // keeps the beginning of the key and drops the last 8 bytes.
    TCipher_Rijndael Ref;
    Ref.SetMode(cmECB);
    Ref.Init(Key.data(), 32, nullptr);
    Ref.EncodeBuffer(B, B, 16);
    EXPECT_EQ(std::memcmp(A, B, 16), 0);

    // This setting is static and so shared by every cipher in the process; it has to be put back
    // below. The missing exception is therefore reported with ADD_FAILURE, which carries on, while
    // FAIL would return from the test with the setting still on.
    TCipher::StrictKeySize = true;
    try {
        C.Init(Key.data(), 40, nullptr);
        ADD_FAILURE() << "no exception";
    } catch (const ECipherException& E) {
        EXPECT_EQ(E.ErrorCode, 2);
    }
    TCipher::StrictKeySize = false;
}

TEST(ZFCipher, RegistryHoldsRijndaelAndReplacesOnReregistration)
{
    // An assertion that ends the test, since the next line reads element 0.
    ASSERT_FALSE(CipherRegistry().empty());
    EXPECT_EQ(CipherRegistry()[0].Name, L"Rijndael");
    size_t Before = CipherRegistry().size();
    // Registering a class name that is already present must overwrite its entry at the same index:
    // the count stays as it was and element 0 shows the new texts.
    RegisterCipher(
        L"TCipher_Rijndael", [] { return std::make_shared<TCipher_Rijndael>(); }, L"", L"AES");
    EXPECT_EQ(CipherRegistry().size(), Before);
    EXPECT_EQ(CipherRegistry()[0].Name, L"Cipher");
    EXPECT_EQ(CipherRegistry()[0].Description, L"AES");
    // The registry outlives this test, so the name is put back; otherwise a repeated run in the
    // same process would fail at the first name check.
    RegisterCipher(
        L"TCipher_Rijndael", [] { return std::make_shared<TCipher_Rijndael>(); }, L"Rijndael", L"");
}
