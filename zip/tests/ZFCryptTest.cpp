/*
 * Checks the two ways of encrypting an archive item, the traditional cipher and AES, against fixed
 * data from other programs and against a round trip of its own. Stored bytes are wrapped in a
 * memory stream, from which the password check or the start block is read; the payload is then
 * decrypted from a byte buffer and, where it was deflated, inflated to the known text. The AES
 * objects hold running state, so the order is the same throughout: initialize, set the password or
 * generate a key, handle the start block, pass the payload through in sequence, and take or load
 * the authentication code last.
 */
#include <gtest/gtest.h>

#include <memory>
#include <set>

#include "TestUtil.h"
#include "zip/ZFCrypt.h"
#include "zip/ZFZlib.h"

// Expected values below were computed independently on Linux (Python's hashlib and zlib), or taken from
// items that Info-ZIP zip and 7-Zip wrote for the text below with the password "secret".
namespace {

const std::string KatText = "Hello, Zorvane pipeline! Hello, Zorvane pipeline! Hello again.\n";

// Info-ZIP, deflated, traditional encryption, flag bit 3 set (check byte from the DOS time 13680).
const char* const TradItemData =
    "a74505db34fb600367b9945cdaea3c1babc93cb0111ad07a613d332fa94ceeefe499f76dcc17"
    "46ce654da97a0ead02aeb74f";
// 7-Zip, AES-256 (AE-2), deflated: salt, verifier, data, authentication code.
const char* const AesItemData =
    "b56729fc3529a1d0e56559f678540392a45c712fd110b66ffae41eea60b6f730da090675be2a4"
    "3cf215c7b2a7c86949d10b77c20203e285405576f564d6ad7e91a";

std::unique_ptr<TMemoryStream> StreamOf(const std::vector<uint8_t>& Bytes)
{
    auto S = std::make_unique<TMemoryStream>();
    if (!Bytes.empty())
        S->WriteBuffer(Bytes.data(), int32_t(Bytes.size()));
    // Writing leaves the stream at its end; without the rewind a reader would find no bytes.
    S->SetPosition(0);
    return S;
}

std::string AsText(const std::vector<uint8_t>& V)
{
    return std::string(V.begin(), V.end());
}

} // namespace

// An empty password mixes nothing in, so the three starting constants show through unchanged. The
// second call then shows what the bytes of a real password make of them.
TEST(ZFCrypt, TraditionalKeysStartFromTheirConstantsAndFollowThePassword)
{
    TTraditionalKeys Keys;
    InitTraditionalKeys("", Keys);
    EXPECT_EQ(Keys.Key0, 0x12345678u);
    EXPECT_EQ(Keys.Key1, 0x23456789u);
    EXPECT_EQ(Keys.Key2, 0x34567890u);
    InitTraditionalKeys("secret", Keys);
    EXPECT_EQ(Keys.Key0, 0xdda9e469u);
    EXPECT_EQ(Keys.Key1, 0x96212999u);
    EXPECT_EQ(Keys.Key2, 0xf9fc9651u);
}

TEST(ZFCrypt, TraditionalHeaderCarriesCrcTopBytesAndChecksByCrcOrTime)
{
    uint8_t Header[TraditionalHeaderSize];
    // The last two header bytes come from the top of the CRC, highest byte last: 0xA1B2C3D4 puts
    // 0xB2 at index 10 and 0xA1 at index 11. The last one is the byte a password is checked by.
    MakeTraditionalHeader(0xA1B2C3D4, Header);
    EXPECT_EQ(Header[10], 0xB2);
    EXPECT_EQ(Header[11], 0xA1);

    TTraditionalKeys Keys;
    InitTraditionalKeys("pw", Keys);
    TraditionalEncrypt(Header, 0, TraditionalHeaderSize, Keys);
    const std::vector<uint8_t> Stored(Header, Header + TraditionalHeaderSize);

    // Flags 0x0001 leave bit 3 clear, so the decrypted check byte 0xA1 is compared with the CRC's
    // top byte. Flags 0x0009 set bit 3, and the time 0xA100 then supplies 0xA1 while the CRC is
    // ignored, which is why a CRC of 0 fits there and the right CRC with time 0 does not.
    struct Case {
        const char* Password;
        uint16_t Flags;
        uint16_t Time;
        uint32_t Crc;
        bool Fits;
    } Cases[] = {
        {"pw", 0x0001, 0x0000, 0xA1B2C3D4, true},
        {"pw", 0x0001, 0x0000, 0x00B2C3D4, false}, // another CRC top byte
        {"pw", 0x0009, 0xA100, 0x00000000, true},  // bit 3: the time's high byte decides
        {"pw", 0x0009, 0x0000, 0xA1B2C3D4, false},
        {"PW", 0x0001, 0x0000, 0xA1B2C3D4, false},
    };
    for (const Case& C : Cases) {
        // The check reads the header from the stream and changes the keys, so each case needs its
        // own stream and its own key set.
        auto SPtr = StreamOf(Stored);
        TMemoryStream& S = *SPtr;
        TTraditionalKeys K;
        EXPECT_EQ(CheckTraditionalPassword(S, C.Password, C.Flags, C.Time, C.Crc, K), C.Fits)
            << C.Password << " flags " << C.Flags;
    }
}

TEST(ZFCrypt, DecryptsAnInfoZipTraditionalItem)
{
    std::vector<uint8_t> Data = Hex(TradItemData);
    auto SPtr = StreamOf(Data);
    TMemoryStream& S = *SPtr;
    TTraditionalKeys Keys;
    // Flags 0x000B include bit 3, so the check byte is the high byte of the time: 13680 is 0x3570,
    // which gives 0x35, and not 0x20 from the CRC.
    ASSERT_TRUE(CheckTraditionalPassword(S, "secret", 0x000B, 13680, 0x206e5d7a, Keys));
    // The cipher's keys move on with each byte. The check has already run them through the header,
    // so decryption must go on with these same keys from the first byte after it; starting again
    // from the password would give garbage.
    TraditionalDecrypt(Data.data(), TraditionalHeaderSize, Data.size() - TraditionalHeaderSize, Keys);
    std::vector<uint8_t> Plain =
        ZFRawInflate(Data.data() + TraditionalHeaderSize, Data.size() - TraditionalHeaderSize);
    EXPECT_EQ(AsText(Plain), KatText);

    auto AgainPtr = StreamOf(Hex(TradItemData));
    TMemoryStream& Again = *AgainPtr;
    EXPECT_FALSE(CheckTraditionalPassword(Again, "Secret", 0x000B, 13680, 0x206e5d7a, Keys));
}

TEST(ZFCrypt, Pbkdf2MatchesAnIndependentComputation)
{
    const uint8_t Salt[] = {1, 2, 3, 4, 5, 6, 7, 8};
    // This constructor takes the salt from the caller, which makes the result repeatable. The one
    // that takes only a salt length draws a salt of its own.
    TPBKDF2 Gen("pass", Salt, 8, 1000);
    EXPECT_EQ(ToHex(Gen.GetKeyBytes(34)),
              "c89c2b6d4769afa8eb4387cf13b2902316cf9e6f23b40989916ee3e5ad93fb9baaaa");
    EXPECT_EQ(Gen.IterationCount(), 1000);
}

TEST(ZFCrypt, AesTransformDecryptsAndAuthenticatesA7ZipItem)
{
    const std::vector<uint8_t> Data = Hex(AesItemData);
    TDirItem Item;
    // The arguments are the key length in bits, the AE version and the compression method; the
    // last two turn up again in the extra field.
    TAESCryptoTransform T(256, 2, 8);
    T.Initialize(Decryption, Item);
    T.SetPassword("secret");
    auto SPtr = StreamOf(Data);
    TMemoryStream& S = *SPtr;
    // Reads the 18 bytes in front of the data, a 16-byte salt and a 2-byte verifier. The password
    // is set beforehand because the key derived from it and the salt is asked for right
    // afterwards.
    T.LoadFileStorageStartBlock(S, 0);
    EXPECT_EQ(ToHex(T.SaltValue()), "b56729fc3529a1d0e56559f678540392");
    EXPECT_EQ(ToHex(T.HashKey()), "9e67b86a30e75b2bf1d05d51af0bde0340de891c89af64e76102c924964d18b5");
    ASSERT_TRUE(T.CheckPassword("secret", Item));
    // A refused password must leave the keys of T alone, since the decryption below goes on with
    // them.
    EXPECT_FALSE(T.CheckPassword("Secret", Item));
    {
        // A password set after the keys were made is checked by its own derivation, not by theirs.
        TAESCryptoTransform V(256, 2, 8);
        V.Initialize(Decryption, Item);
        V.SetPassword("secret");
        auto VPtr = StreamOf(Data);
        V.LoadFileStorageStartBlock(*VPtr, 0);
        V.SetPassword("Secret");
        EXPECT_FALSE(V.CheckPassword("Secret", Item));
        EXPECT_TRUE(V.CheckPassword("secret", Item));
    }

    // The item has 65 bytes: 18 of start block, 10 of authentication code and 65 - 18 - 10 = 37 of
    // deflated data.
    const int32_t Payload = int32_t(Data.size()) - T.GetFileStorageStartBlockSize() - 10;
    std::vector<uint8_t> Cipher(Data.begin() + 18, Data.begin() + 18 + Payload);
    std::vector<uint8_t> Plain(size_t(Payload), 0);
    // Two calls with an odd split: the key stream must carry over between them.
    T.DecryptBuffer(Cipher.data(), 0, 7, Plain.data(), 0);
    T.DecryptBuffer(Cipher.data(), 7, Payload - 7, Plain.data(), 7);
    EXPECT_EQ(AsText(ZFRawInflate(Plain.data(), Plain.size())), KatText);
    // The authentication code follows the payload, at 18 + 37 = 55. It can be judged only after
    // all the ciphertext has gone through DecryptBuffer, because the computed code covers those
    // bytes.
    S.SetPosition(18 + Payload);
    T.LoadFileStorageEndBlock(S, 0);
    EXPECT_FALSE(T.IsDirItemCorrupted(Item, 0));

    // One flipped bit of the stored data fails the code.
    std::vector<uint8_t> Bad = Data;
    // Index 25 is the payload's byte 7, past the 18 bytes of salt and verifier. The keys therefore
    // still come out right, and the authentication code alone has to notice the change.
    Bad[25] ^= 0x01;
    TAESCryptoTransform U(256, 2, 8);
    U.Initialize(Decryption, Item);
    U.SetPassword("secret");
    auto BPtr = StreamOf(Bad);
    TMemoryStream& B = *BPtr;
    U.LoadFileStorageStartBlock(B, 0);
    U.DecryptBuffer(Bad.data(), 18, Payload, Plain.data(), 0);
    B.SetPosition(18 + Payload);
    U.LoadFileStorageEndBlock(B, 0);
    EXPECT_TRUE(U.IsDirItemCorrupted(Item, 0));
}

TEST(ZFCrypt, AesBlocksAndExtraFieldFollowTheKeyStrength)
{
    struct Case {
        int32_t Bits;
        // The salt is half as long as the key, and two verifier bytes follow it: 128 bits give 8 +
        // 2 = 10, 192 give 12 + 2 = 14 and 256 give 16 + 2 = 18.
        int32_t StartBlock;
        uint8_t StrengthByte;
    } Cases[] = {{128, 10, 1}, {192, 14, 2}, {256, 18, 3}};
    for (const Case& C : Cases) {
        TDirItem Item;
        TAESCryptoTransform T(C.Bits, 2, 8);
        T.Initialize(Encryption, Item);
        T.GenerateKey("pw");
        EXPECT_EQ(T.GetFileStorageStartBlockSize(), C.StartBlock);
        EXPECT_EQ(int32_t(T.GetFileStorageStartBlock().size()), C.StartBlock);
        EXPECT_EQ(T.GetFileStorageEndBlockSize(), 10);
        EXPECT_EQ(T.GetFileStorageEndBlock().size(), 10u);
        TZFExtraFieldDataBlock X = T.GetExtraFieldData();
        EXPECT_EQ(X.headerID, 0x9901);
        EXPECT_EQ(X.dataSize, 7);
        // Numbers are stored low byte first: version 2 as 02 00, the letters AE, the strength
        // byte, then method 8 as 08 00. The size of 7 counts these bytes and not the block's own
        // ID and size fields.
        EXPECT_EQ(X.pData, (std::vector<uint8_t>{0x02, 0x00, 'A', 'E', C.StrengthByte, 0x08, 0x00}));
    }
}

TEST(ZFCrypt, SaltsAreFreshForEveryItemAndNeverHold255)
{
    std::set<std::string> Seen;
    for (int I = 0; I < 20; ++I) {
        TDirItem Item;
        TAESCryptoTransform T(256, 2, 8);
        T.Initialize(Encryption, Item);
        T.GenerateKey("same password");
        // The password is the same each time, so only the salt can differ; insert reports false as
        // soon as one repeats.
        EXPECT_TRUE(Seen.insert(ToHex(T.SaltValue())).second);
    }
    // 12,800 uniform bytes would hold a 255 all but certainly.
    for (int I = 0; I < 200; ++I) {
        TPBKDF2 Gen("pw", 64, 1);
        std::vector<uint8_t> Salt = Gen.GetSaltValue();
        ASSERT_EQ(Salt.size(), 64u);
        for (uint8_t B : Salt)
            ASSERT_NE(B, 255);
    }
}

TEST(ZFCrypt, AesEncryptionRoundTripsAndResetForgetsTheKeys)
{
    TDirItem Item;
    // Method 0 means stored, so the plain bytes are encrypted without deflating and can be
    // compared directly.
    TAESCryptoTransform E(128, 2, 0);
    E.Initialize(Encryption, Item);
    E.GenerateKey("pw");
    const std::vector<uint8_t> Plain(1000, 0x5A);
    std::vector<uint8_t> Stored = E.GetFileStorageStartBlock();
    std::vector<uint8_t> Cipher(Plain.size());
    // 333 is 20 blocks of 16 bytes and 13 more, so the second call starts inside a block.
    // Decrypting all 1000 bytes in one call below shows that the key stream went on without a gap.
    E.EncryptBuffer(Plain.data(), 0, 333, Cipher.data(), 0);
    E.EncryptBuffer(Plain.data(), 333, 667, Cipher.data(), 333);
    EXPECT_NE(Cipher, Plain);
    Stored.insert(Stored.end(), Cipher.begin(), Cipher.end());
    // Taken after the last EncryptBuffer, since the code covers all the ciphertext. Stored then
    // holds 10 + 1000 + 10 = 1020 bytes.
    std::vector<uint8_t> Code = E.GetFileStorageEndBlock();
    Stored.insert(Stored.end(), Code.begin(), Code.end());

    TAESCryptoTransform D(128, 2, 0);
    D.Initialize(Decryption, Item);
    D.SetPassword("pw");
    auto SPtr = StreamOf(Stored);
    TMemoryStream& S = *SPtr;
    D.LoadFileStorageStartBlock(S, 0);
    ASSERT_TRUE(D.CheckPassword("pw", Item));
    std::vector<uint8_t> Back(Plain.size());
    D.DecryptBuffer(Stored.data(), 10, 1000, Back.data(), 0);
    EXPECT_EQ(Back, Plain);
    // The code lies at 10 + 1000 = 1010. Here the stream is left where loading the start block put
    // it and the payload length is passed as the offset; the 7-Zip test moves the stream itself
    // and passes 0.
    D.LoadFileStorageEndBlock(S, 1000);
    EXPECT_FALSE(D.IsDirItemCorrupted(Item, 0));

    E.Reset();
    EXPECT_EQ(E.GetKey(), nullptr);
    EXPECT_EQ(E.GetPassword(), "");
}

// The base class keeps the mode it is given, but calls that need a real cipher raise instead of
// returning an empty result.
TEST(ZFCrypt, BaseTransformRaisesForWhatOnlyAesProvides)
{
    TZFCryptoTransform T;
    TDirItem Item;
    T.Initialize(Decryption, Item);
    EXPECT_EQ(T.TransformMode(), Decryption);
    EXPECT_THROW(T.GenerateKey("pw"), EAbstractError);
    EXPECT_THROW(T.GetFileStorageStartBlockSize(), EAbstractError);
}
