/*
 * Hashes and block ciphers that act as stages of the TProtection coding chain, with RIPEMD-256 and
 * the chaining modes worked out here and MD4 and AES blocks left to libgcrypt or the processor. A
 * cipher must be keyed first: InitKey() hands a digest or binary key to Init(), which wipes the
 * old state, builds the key schedule and ends in StartVector(); coding throws until then.
 * EncodeBuffer() and DecodeBuffer() carry FFeedback, or the counter in ctrMode_Nonce, from call to
 * call, and Done() rewinds the feedback but not the counter. Hashes go through Init(), Calc() and
 * Done(), after which the digest stays readable.
 */
#include "zip/ZFCipher.h"

#include <algorithm>
#include <cstring>

#include <gcrypt.h>

#include "zip/ZFHashLib.h"

// One switch for all cipher objects. Both InitKey() overloads cut the key to FKeySize before they
// call Init(), so the switch matters only where Init() is called directly with a longer key.
bool TCipher::StrictKeySize = false;

// --- THash -----------------------------------------------------------------------------------------------

std::vector<uint8_t> THash::Digest()
{
    const uint8_t* Key = DigestKey();
    return std::vector<uint8_t>(Key, Key + DigestKeySize());
}

RawByteString THash::DigestStr(int32_t Format)
{
    return EncodeToTextFormat(DigestKey(), DigestKeySize(), Format);
}

RawByteString THash::CalcBuffer(const void* Buffer, int32_t Size, std::shared_ptr<TProtection> AProtection,
                                int32_t Format)
{
    // The work is done on a new instance, so a calculation already running in this object is not
    // disturbed. Init(), Calc() and Done() are called directly, without BeginCoding(), CodeBlock()
    // and EndCoding().
    std::shared_ptr<THash> H = NewInstance(std::move(AProtection));
    H->Init();
    H->Calc(Buffer, Size);
    H->Done();
    return H->DigestStr(Format);
}

RawByteString THash::CalcStream(TStream* Stream, int32_t Size, std::shared_ptr<TProtection> AProtection,
                                int32_t Format)
{
    std::shared_ptr<THash> H = NewInstance(std::move(AProtection));
    // Done() is not called here: the digest is complete only because the paCalc branch of
    // EndCoding() finishes it at the end of the pass.
    H->CodeStream(Stream, Stream, paCalc, Size);
    return H->DigestStr(Format);
}

RawByteString THash::CalcString(const RawByteString& Data, std::shared_ptr<TProtection> AProtection,
                                int32_t Format)
{
    return CalcBuffer(Data.data(), int32_t(Data.size()), std::move(AProtection), Format);
}

RawByteString THash::CalcFile(const String& FileName, std::shared_ptr<TProtection> AProtection,
                              int32_t Format)
{
    std::shared_ptr<THash> H = NewInstance(std::move(AProtection));
    H->CodeFile(FileName, FileName, paCalc);
    return H->DigestStr(Format);
}

void THash::BeginCoding(TPAction Action)
{
    if (Action == paWipe)
        RaiseNotImplemented(L"Not implemented 12");
    Init();
    TProtection::BeginCoding(Action);
}

void THash::EndCoding(TPAction Action)
{
    // Only paCalc finishes the digest. After the other actions Init() drops the running state,
    // while the last digest stays in place, since Init() of the hashes here does not clear it.
    TProtection::EndCoding(Action);
    if (Action == paCalc)
        Done();
    else
        Init();
}

void THash::CodeBlock(void* Buffer, int32_t Size, TPAction Action)
{
    // The base step comes first, so the hash works on the bytes as that step leaves them.
    TProtection::CodeBlock(Buffer, Size, Action);
    uint8_t* P = static_cast<uint8_t*>(Buffer);
    switch (Action) {
    case paCalc:
        Calc(Buffer, Size);
        break;
    case paScramble:
    // Each digest-sized piece is replaced by its own digest, and the last one is cut to fit: 40
    // bytes under a 16-byte digest go as 16, 16 and 8. N > 0 keeps a class with digest size 0 from
    // looping forever. BeginCoding() refuses paWipe, so that label is reached only by a direct
    // call.
    case paWipe: {
        int32_t N = DigestKeySize();
        for (int32_t Off = 0; N > 0 && Off < Size; Off += N) {
            int32_t Len = std::min(N, Size - Off);
            Init();
            Calc(P + Off, Len);
            Done();
            std::memcpy(P + Off, DigestKey(), size_t(Len));
        }
        break;
    }
    case paEncode:
    case paDecode: {
        // A key stream of digests, each the digest of the one before.
        int32_t N = DigestKeySize();
        for (int32_t Off = 0; N > 0 && Off < Size; Off += N) {
            // The copy is needed because Done() overwrites the digest that Calc() reads. The
            // stream starts from whatever digest the object holds, and BeginCoding() does not
            // reset it, so decoding must start from the same digest as encoding did. XOR undoes
            // itself, which lets both actions share this code.
            std::vector<uint8_t> Previous = Digest();
            Init();
            Calc(Previous.data(), N);
            Done();
            int32_t Len = std::min(N, Size - Off);
            XORBuffers(P + Off, DigestKey(), size_t(Len), P + Off);
        }
        break;
    }
    }
}

// --- THash_MD4 -------------------------------------------------------------------------------------------

THash_MD4::THash_MD4(std::shared_ptr<TProtection> AProtection) : THash(std::move(AProtection)), FDigest(16)
{
    // libgcrypt has to be set up before the first handle is opened. If opening fails the
    // constructor throws, and as the destructor then does not run, no null handle gets closed.
    EnsureZFGcrypt();
    gcry_md_hd_t H = nullptr;
    if (gcry_md_open(&H, GCRY_MD_MD4, 0))
        throw EProtection(L"MD4 is not available");
    FContext = H;
}

THash_MD4::~THash_MD4()
{
    std::fill(FDigest.begin(), FDigest.end(), 0);
    gcry_md_close(static_cast<gcry_md_hd_t>(FContext));
}

void THash_MD4::Init()
{
    gcry_md_reset(static_cast<gcry_md_hd_t>(FContext));
}

void THash_MD4::Calc(const void* Data, int32_t Size)
{
    if (Size > 0)
        gcry_md_write(static_cast<gcry_md_hd_t>(FContext), Data, size_t(Size));
}

void THash_MD4::Done()
{
    gcry_md_hd_t H = static_cast<gcry_md_hd_t>(FContext);
    // gcry_md_read() finalizes the hash and returns a pointer into the handle, so the digest is
    // copied out before the reset. The reset leaves the context ready for another message.
    std::memcpy(FDigest.data(), gcry_md_read(H, GCRY_MD_MD4), 16);
    gcry_md_reset(H);
}

std::shared_ptr<THash> THash_MD4::NewInstance(std::shared_ptr<TProtection> AProtection) const
{
    return std::make_shared<THash_MD4>(std::move(AProtection));
}

// --- THash_RipeMD256 -------------------------------------------------------------------------------------

namespace {

// RL and RR name the message word that each of the 64 steps takes in the left and right line, SL
// and SR the left rotation of that step. All are indexed by 16 * Round + step: step 16, the first
// of round 1, adds X[7] on the left and rotates by 7. The source rows of RL and RR hold 22
// entries, so they do not line up with rounds.
constexpr uint8_t RL[64] = {0,  1,  2,  3,  4, 5, 6,  7,  8,  9, 10, 11, 12, 13, 14, 15, 7,  4, 13, 1, 10, 6,
                            15, 3,  12, 0,  9, 5, 2,  14, 11, 8, 3,  10, 14, 4,  9,  15, 8,  1, 2,  7, 0,  6,
                            13, 11, 5,  12, 1, 9, 11, 10, 0,  8, 12, 4,  13, 3,  7,  15, 14, 5, 6,  2};
constexpr uint8_t RR[64] = {5,  14, 7,  0,  9, 2,  11, 4, 13, 6,  15, 8, 1, 10, 3, 12, 6, 11, 3,  7, 0,  13,
                            5,  10, 14, 15, 8, 12, 4,  9, 1,  2,  15, 5, 1, 3,  7, 14, 6, 9,  11, 8, 12, 2,
                            10, 0,  4,  13, 8, 6,  4,  1, 3,  11, 15, 0, 5, 12, 2, 13, 9, 7,  10, 14};
constexpr uint8_t SL[64] = {11, 14, 15, 12, 5,  8,  7,  9,  11, 13, 14, 15, 6,  7,  9,  8,
                            7,  6,  8,  13, 11, 9,  7,  15, 7,  12, 15, 9,  11, 7,  13, 12,
                            11, 13, 6,  7,  14, 9,  13, 15, 14, 8,  13, 6,  5,  12, 7,  5,
                            11, 12, 14, 15, 14, 15, 9,  8,  9,  14, 5,  6,  8,  6,  5,  12};
constexpr uint8_t SR[64] = {8,  9,  9,  11, 13, 15, 15, 5,  7,  7,  8,  11, 14, 14, 12, 6,
                            9,  13, 15, 7,  12, 8,  9,  11, 7,  7,  12, 7,  6,  15, 13, 11,
                            9,  7,  15, 11, 8,  6,  6,  14, 12, 13, 5,  14, 13, 13, 7,  5,
                            15, 5,  8,  11, 14, 14, 6,  14, 6,  9,  12, 9,  12, 5,  15, 8};
// One additive constant per round for each line; the left line adds nothing in its first round,
// the right line nothing in its last.
constexpr uint32_t KL[4] = {0x00000000, 0x5A827999, 0x6ED9EBA1, 0x8F1BBCDC};
constexpr uint32_t KR[4] = {0x50A28BE6, 0x5C4DD124, 0x6D703EF3, 0x00000000};

// The mixing function of a round. The left line calls it with Round and the right line with 3 -
// Round, so the two lines run through the four cases in opposite order.
uint32_t F(int Round, uint32_t X, uint32_t Y, uint32_t Z)
{
    switch (Round) {
    case 0:
        return X ^ Y ^ Z;
    case 1:
        return (X & Y) | (~X & Z);
    case 2:
        return (X | ~Y) ^ Z;
    default:
        return (X & Z) | (Y & ~Z);
    }
}

} // namespace

THash_RipeMD256::THash_RipeMD256(std::shared_ptr<TProtection> AProtection) : THash(std::move(AProtection))
{
    Init();
}

THash_RipeMD256::~THash_RipeMD256()
{
    std::memset(FDigest, 0, sizeof(FDigest));
    std::memset(FState, 0, sizeof(FState));
}

void THash_RipeMD256::Init()
{
    // The first four words start the left line and the last four the right. FDigest is left alone,
    // so the previous result can still be read after Init().
    static constexpr uint32_t IV[8] = {0x67452301, 0xEFCDAB89, 0x98BADCFE, 0x10325476,
                                       0x76543210, 0xFEDCBA98, 0x89ABCDEF, 0x01234567};
    std::memcpy(FState, IV, sizeof(FState));
    std::memset(FBuffer, 0, sizeof(FBuffer));
    FCount = 0;
}

void THash_RipeMD256::Transform(const uint8_t* Block)
{
    uint32_t X[16];
    // Words are put together byte by byte in little-endian order, so neither the alignment of
    // Block nor the machine's byte order matters.
    for (int I = 0; I < 16; ++I)
        X[I] = uint32_t(Block[4 * I]) | uint32_t(Block[4 * I + 1]) << 8 | uint32_t(Block[4 * I + 2]) << 16 |
               uint32_t(Block[4 * I + 3]) << 24;
    uint32_t L[4] = {FState[0], FState[1], FState[2], FState[3]};
    uint32_t R[4] = {FState[4], FState[5], FState[6], FState[7]};
    for (int Round = 0; Round < 4; ++Round) {
        for (int J = 16 * Round; J < 16 * Round + 16; ++J) {
            // T uses the old L[0], which the next line overwrites; the registers then move one
            // place along and T lands in L[1]. The order of those assignments matters, since each
            // one reads a register that the next replaces.
            uint32_t T = ROL(L[0] + F(Round, L[1], L[2], L[3]) + X[RL[J]] + KL[Round], SL[J]);
            L[0] = L[3], L[3] = L[2], L[2] = L[1], L[1] = T;
            T = ROL(R[0] + F(3 - Round, R[1], R[2], R[3]) + X[RR[J]] + KR[Round], SR[J]);
            R[0] = R[3], R[3] = R[2], R[2] = R[1], R[1] = T;
        }
        // The two lines trade one register after every round: A, then B, C and D.
        std::swap(L[Round], R[Round]);
    }
    // Each line is added to its own half of the state. The halves are never folded together, which
    // is what gives eight words of digest instead of four.
    for (int I = 0; I < 4; ++I) {
        FState[I] += L[I];
        FState[4 + I] += R[I];
    }
}

void THash_RipeMD256::Calc(const void* Data, int32_t Size)
{
    const uint8_t* P = static_cast<const uint8_t*>(Data);
    while (Size > 0) {
        // FCount is the message length in bytes, and its remainder modulo 64 is the fill level of
        // FBuffer. With 10 bytes waiting, a call with 100 takes 54 to complete and transform a
        // block, then leaves 46 in the buffer. A size of zero or less does nothing.
        size_t Used = size_t(FCount % 64);
        size_t Take = std::min<size_t>(64 - Used, size_t(Size));
        std::memcpy(FBuffer + Used, P, Take);
        FCount += Take;
        P += Take;
        Size -= int32_t(Take);
        if (Used + Take == 64)
            Transform(FBuffer);
    }
}

void THash_RipeMD256::Done()
{
    // The bit length is taken before padding, because the padding also goes through Calc() and
    // raises FCount.
    uint64_t Bits = FCount * 8;
    uint8_t Pad[72] = {0x80};
    size_t Used = size_t(FCount % 64);
    // Padding stops 8 bytes short of a block boundary to leave room for the length. With 3 bytes
    // used it is 53 long (3 + 53 + 8 = 64); with 60 used it is also 60 long and runs into a second
    // block (60 + 60 + 8 = 128). It ranges from 1 to 64 bytes, so Pad is large enough.
    size_t PadLen = (Used < 56 ? 56 : 120) - Used;
    Calc(Pad, int32_t(PadLen));
    uint8_t Length[8];
    for (int I = 0; I < 8; ++I)
        Length[I] = uint8_t(Bits >> (8 * I));
    // These 8 bytes complete the last block, so Transform() has run on everything before FState is
    // read.
    Calc(Length, 8);
    for (int I = 0; I < 8; ++I) {
        uint8_t* D = reinterpret_cast<uint8_t*>(&FDigest[I]);
        for (int B = 0; B < 4; ++B)
            D[B] = uint8_t(FState[I] >> (8 * B));
    }
    Init();
}

std::shared_ptr<THash> THash_RipeMD256::NewInstance(std::shared_ptr<TProtection> AProtection) const
{
    return std::make_shared<THash_RipeMD256>(std::move(AProtection));
}

// --- TCipher ---------------------------------------------------------------------------------------------

TCipher::TCipher(int32_t BlockSize, int32_t KeySize, int32_t UserSize,
                 std::shared_ptr<TProtection> AProtection)
    : TProtection(std::move(AProtection)), FKeySize(KeySize), FBufSize(BlockSize), FUserSize(UserSize)
{
    // The default hash for text keys; its 32-byte digest is as long as the longest Rijndael key.
    // SetHashClass() replaces it.
    FHashClass = [] { return std::make_shared<THash_RipeMD256>(); };
    FBuffer.resize(size_t(FBufSize));
    FVector.resize(size_t(FBufSize));
    FFeedback.resize(size_t(FBufSize));
    FUser.resize(size_t(FUserSize));
    ctrMode_EncryptionBlock.resize(size_t(FBufSize));
    ctrMode_Nonce.resize(size_t(FBufSize));
    // The buffers have their final size by now, which Protect() relies on to fill them. It also
    // sets the start state that StartVector() and counter mode expect.
    TCipher::Protect();
    ctrMode_Position = FBufSize;
}

TCipher::~TCipher()
{
    // Wipe the key material before the buffers go back to the heap.
    TCipher::Protect();
}

std::shared_ptr<THash> TCipher::Hash()
{
    // The hash object is made once and kept, so SetHashClass() has to be called before the first
    // text key to have an effect.
    if (!FHash)
        FHash = FHashClass();
    return FHash;
}

void TCipher::InitKey(const RawByteString& Key, const void* IVector)
{
    std::shared_ptr<THash> H = Hash();
    H->Init();
    H->Calc(Key.data(), int32_t(Key.size()));
    H->Done();
    std::vector<uint8_t> Digest = H->Digest();
    Init(Digest.data(), std::min<int32_t>(int32_t(Digest.size()), FKeySize), IVector);
    // The digest is encrypted over itself in the current mode, then cleared. This moves the
    // feedback on, and Done() below takes it back to the vector. Counter mode is not rewound: a
    // 32-byte digest encrypted in cmCTR uses up counters 1 and 2, so data would begin at 3. With
    // the mode set after the key, data begins at 1.
    EncodeBuffer(Digest.data(), Digest.data(), int32_t(Digest.size()));
    std::fill(Digest.begin(), Digest.end(), 0);
    Done();
    SetCipherFlag(0, true);
}

void TCipher::InitKey(std::vector<uint8_t>& Key, const void* IVector)
{
    Init(Key.data(), std::min<int32_t>(FKeySize, int32_t(Key.size())), IVector);
    // The encryption goes to a separate buffer so that the caller's plain key bytes can be
    // overwritten before the swap. Afterwards Key holds ciphertext and cannot be used to key a
    // second cipher. The counter moves on here in cmCTR just as with a text key.
    std::vector<uint8_t> Encrypted(Key.size());
    EncodeBuffer(Key.data(), Encrypted.data(), int32_t(Key.size()));
    std::fill(Key.begin(), Key.end(), 0);
    Key.swap(Encrypted);
    Done();
    SetCipherFlag(0, true);
}

void TCipher::SetCipherFlag(int Index, bool Value)
{
    if (Value)
        FFlags |= 1u << Index;
    else
        FFlags &= ~(1u << Index);
}

int32_t TCipher::CheckKeySize(int32_t Size)
{
    SetCipherFlag(1, false);
    // Protect() is virtual, so for Rijndael this also releases the engine. Init() must therefore
    // call CheckKeySize() before it builds a new one. If the length is then refused, the cipher
    // stays uninitialized.
    Protect();
    if (Size < 0)
        Size = 0;
    if (Size > FKeySize) {
        if (StrictKeySize)
            throw ECipherException(
                Format(L"Length from Encryptionkey is invalid.\r\nKeysize for %s must be to "
                       L"%d-%d bytes",
                       {ClassName(), 0, FKeySize}),
                2);
        Size = FKeySize;
    }
    return Size;
}

void TCipher::StartVector(const void* IVector)
{
    if (IVector)
        std::memcpy(FVector.data(), IVector, FVector.size());
    else
        EncryptBlock(FVector.data());
    FFeedback = FVector;
    // Flag 1 is the bit that Initialized() tests, so it is set last. Counter mode does not use the
    // vector; its nonce starts from the zeros written by Protect().
    SetCipherFlag(1, true);
}

void TCipher::Done()
{
    // The last chaining value is kept in FBuffer, which is where the result of a MAC mode ends up,
    // and the next message starts from the vector again.
    if (FFeedback != FVector) {
        FBuffer = FFeedback;
        FFeedback = FVector;
    }
}

void TCipher::Protect()
{
    SetCipherFlag(0, false);
    SetCipherFlag(1, false);
    for (uint8_t Fill : {uint8_t(0xAA), uint8_t(0x55)})
        for (std::vector<uint8_t>* B : {&FVector, &FFeedback, &FBuffer, &FUser})
            std::fill(B->begin(), B->end(), Fill);
    // The final values matter: StartVector() encrypts this 0xFF block when it gets no vector, and
    // a counter position equal to the block size means that no key stream is left over.
    std::fill(FVector.begin(), FVector.end(), 0xFF);
    std::fill(FFeedback.begin(), FFeedback.end(), 0xFF);
    std::fill(FBuffer.begin(), FBuffer.end(), 0);
    std::fill(FUser.begin(), FUser.end(), 0);
    std::fill(ctrMode_Nonce.begin(), ctrMode_Nonce.end(), 0);
    std::fill(ctrMode_KeyStream.begin(), ctrMode_KeyStream.end(), 0);
    std::fill(ctrMode_EncryptionBlock.begin(), ctrMode_EncryptionBlock.end(), 0);
    ctrMode_Position = FBufSize;
}

void TCipher::CheckInitialized()
{
    if (!Initialized())
        throw ECipherException(
            Format(L"%s is not initialized call Init() or InitKey() before.", {ClassName()}), 3);
}

void TCipher::NextCounter()
{
    // Little-endian counter in the first 8 bytes; the rest of the block stays as it is.
    for (int K = 0; K < 8 && ++ctrMode_Nonce[size_t(K)] == 0; ++K) {
    }
}

void TCipher::EncryptBlocks(void* Data, int32_t Count)
{
    uint8_t* P = static_cast<uint8_t*>(Data);
    for (int32_t K = 0; K < Count; ++K)
        EncryptBlock(P + size_t(K) * size_t(FBufSize));
}

void TCipher::EncodeBuffer(const void* Source, void* Dest, int32_t Size)
{
    CheckInitialized();
    const uint8_t* In = static_cast<const uint8_t*>(Source);
    uint8_t* Out = static_cast<uint8_t*>(Dest);
    const int32_t N = FBufSize;
    uint8_t* Fb = FFeedback.data();
    uint8_t* B = FBuffer.data();
    int32_t I = 0;
    // Encrypts a tail shorter than a block by XORing it with the encrypted feedback, so the output
    // keeps the input's length. The feedback moves on by a full block even so. In cmCTS and cmCBC
    // a message split over several calls therefore needs whole blocks in all but the last, or the
    // same split when decoding.
    auto FinalPartial = [&] {
        if (I < Size) {
            std::memcpy(B, Fb, size_t(N));
            EncryptBlock(B);
            XORBuffers(In + I, B, size_t(Size - I), Out + I);
            XORBuffers(B, Fb, size_t(N), Fb);
        }
    };
    switch (FMode) {
    case cmCTS:
        // The feedback gathers the XOR of all ciphertext blocks so far; in cmCBC below it is just
        // the last ciphertext block.
        for (; I + N <= Size; I += N) {
            XORBuffers(In + I, Fb, size_t(N), Out + I);
            EncryptBlock(Out + I);
            XORBuffers(Out + I, Fb, size_t(N), Fb);
        }
        FinalPartial();
        break;
    case cmCBC:
        for (; I + N <= Size; I += N) {
            XORBuffers(In + I, Fb, size_t(N), Out + I);
            EncryptBlock(Out + I);
            std::memcpy(Fb, Out + I, size_t(N));
        }
        FinalPartial();
        break;
    case cmCFB:
    case cmOFB:
        // One block encryption per byte: the first byte of the result is the key byte, and the
        // feedback shifts left by one to take in the ciphertext byte (cmCFB) or the key byte
        // (cmOFB). Calls may be split at any byte.
        for (; I < Size; ++I) {
            std::memcpy(B, Fb, size_t(N));
            EncryptBlock(B);
            Out[I] = In[I] ^ B[0];
            std::memmove(Fb, Fb + 1, size_t(N - 1));
            Fb[N - 1] = FMode == cmCFB ? Out[I] : B[0];
        }
        break;
    case cmCTR: {
        // Separate buffers are XORed from source to target in one pass; only a target that overlaps the
        // source at another address takes a copy first.
        if (Out != In && Out < In + Size && In < Out + Size) {
            std::memmove(Out, In, size_t(Size));
            In = Out;
        }
        // What is left of the last key block serves first.
        for (; I < Size && ctrMode_Position < N; ++I)
            Out[I] = In[I] ^ ctrMode_EncryptionBlock[size_t(ctrMode_Position++)];
        // Whole blocks go by runs: the counter blocks of a run are laid out and encrypted in one call, and
        // the run is XORed at once, instead of a call and a byte loop per 16 bytes.
        if (N == 16 && Size - I >= N) {
            // Nonce bytes are read as machine integers, which matches the byte-wise NextCounter()
            // on little-endian processors. The nonce holds the last counter used, hence Counter +
            // 1. It is written back only on success; on false the loop below starts from the same
            // counter.
            uint64_t Counter, High;
            std::memcpy(&Counter, ctrMode_Nonce.data(), 8);
            std::memcpy(&High, ctrMode_Nonce.data() + 8, 8);
            const int32_t Blocks = (Size - I) / N;
            if (CounterBlocks(In + I, Out + I, Blocks, Counter + 1, High)) {
                Counter += uint64_t(Blocks);
                std::memcpy(ctrMode_Nonce.data(), &Counter, 8);
                I += Blocks * N;
            }
        }
        // Reached with whole blocks left only if CounterBlocks() declined. A run is at most 4096
        // blocks, 64 KiB for 16-byte blocks. The block size must be a multiple of 8 because the
        // XOR below goes in 8-byte steps; other sizes are left to the last loop.
        while (N >= 8 && N % 8 == 0 && Size - I >= N) {
            const int32_t Blocks = std::min((Size - I) / N, CtrRunBlocks);
            ctrMode_KeyStream.resize(size_t(CtrRunBlocks) * size_t(N));
            uint8_t* Keys = ctrMode_KeyStream.data();
            // The counter is the block's first 8 bytes read as a little-endian number.
            uint64_t Counter;
            std::memcpy(&Counter, ctrMode_Nonce.data(), 8);
            for (int32_t K = 0; K < Blocks; ++K) {
                uint8_t* Block = Keys + size_t(K) * size_t(N);
                ++Counter;
                std::memcpy(Block, &Counter, 8);
                std::memcpy(Block + 8, ctrMode_Nonce.data() + 8, size_t(N - 8));
            }
            std::memcpy(ctrMode_Nonce.data(), &Counter, 8);
            EncryptBlocks(Keys, Blocks);
            const size_t Bytes = size_t(Blocks) * size_t(N);
            const uint8_t* From = In + I;
            uint8_t* Target = Out + I;
            for (size_t K = 0; K < Bytes; K += 8) {
                uint64_t A, B;
                std::memcpy(&A, From + K, 8);
                std::memcpy(&B, Keys + K, 8);
                A ^= B;
                std::memcpy(Target + K, &A, 8);
            }
            I += Blocks * N;
        }
        // Handles the tail and keeps its unused key bytes for the next call. From a fresh key, 40
        // bytes take counters 1 and 2 as whole blocks and 8 bytes of block 3; ctrMode_Position is
        // then 8, and the next call goes on from there. This is what lets calls be split at any
        // byte.
        while (I < Size) {
            NextCounter();
            ctrMode_EncryptionBlock = ctrMode_Nonce;
            EncryptBlock(ctrMode_EncryptionBlock.data());
            ctrMode_Position = 0;
            for (; I < Size && ctrMode_Position < N; ++I)
                Out[I] = In[I] ^ ctrMode_EncryptionBlock[size_t(ctrMode_Position++)];
        }
        break;
    }
    case cmECB:
        // The whole input is copied first and then encrypted in place, so bytes after the last
        // whole block come out unchanged.
        if (Out != In)
            std::memmove(Out, In, size_t(Size));
        for (; I + N <= Size; I += N)
            EncryptBlock(Out + I);
        break;
    case cmCTSMAC:
    case cmCBCMAC:
        // Dest is not written in the MAC modes; the result builds up in the feedback. Here bytes
        // after the last whole block do not enter it.
        for (; I + N <= Size; I += N) {
            XORBuffers(In + I, Fb, size_t(N), B);
            EncryptBlock(B);
            if (FMode == cmCTSMAC)
                XORBuffers(B, Fb, size_t(N), Fb);
            else
                std::memcpy(Fb, B, size_t(N));
        }
        break;
    case cmCFBMAC:
        // The same chain as cmCFB, with the ciphertext byte going into the feedback instead of to
        // Dest, so all bytes count.
        for (; I < Size; ++I) {
            std::memcpy(B, Fb, size_t(N));
            EncryptBlock(B);
            std::memmove(Fb, Fb + 1, size_t(N - 1));
            Fb[N - 1] = In[I] ^ B[0];
        }
        break;
    }
}

void TCipher::DecodeBuffer(const void* Source, void* Dest, int32_t Size)
{
    CheckInitialized();
    const uint8_t* In = static_cast<const uint8_t*>(Source);
    uint8_t* Out = static_cast<uint8_t*>(Dest);
    const int32_t N = FBufSize;
    uint8_t* Fb = FFeedback.data();
    uint8_t* B = FBuffer.data();
    std::vector<uint8_t> Cipher(static_cast<size_t>(N));
    int32_t I = 0;
    // The same steps as in EncodeBuffer(), with EncryptBlock() too: the feedback depends only on
    // the key stream, not on the data, so both directions stay in step.
    auto FinalPartial = [&] {
        if (I < Size) {
            std::memcpy(B, Fb, size_t(N));
            EncryptBlock(B);
            XORBuffers(In + I, B, size_t(Size - I), Out + I);
            XORBuffers(B, Fb, size_t(N), Fb);
        }
    };
    switch (FMode) {
    case cmCTS:
    case cmCBC:
        for (; I + N <= Size; I += N) {
            // The ciphertext is saved because Out may be the same buffer as In, and the feedback
            // still needs it once the block has been decrypted in place.
            std::memcpy(Cipher.data(), In + I, size_t(N));
            std::memcpy(Out + I, Cipher.data(), size_t(N));
            DecryptBlock(Out + I);
            XORBuffers(Out + I, Fb, size_t(N), Out + I);
            if (FMode == cmCTS)
                XORBuffers(Cipher.data(), Fb, size_t(N), Fb);
            else
                std::memcpy(Fb, Cipher.data(), size_t(N));
        }
        FinalPartial();
        break;
    case cmCFB:
    case cmOFB:
        for (; I < Size; ++I) {
            std::memcpy(B, Fb, size_t(N));
            // These modes decrypt with the forward cipher, since only the key stream has to be
            // made again. The input byte is held in C because writing Out[I] may overwrite it.
            EncryptBlock(B);
            uint8_t C = In[I];
            Out[I] = C ^ B[0];
            std::memmove(Fb, Fb + 1, size_t(N - 1));
            Fb[N - 1] = FMode == cmCFB ? C : B[0];
        }
        break;
    case cmCTR:
        // Applying the same key stream twice restores the data. Decoding moves the same counter as
        // encoding, so the object has to be keyed again to decode what it has just encoded.
        EncodeBuffer(Source, Dest, Size);
        break;
    case cmECB:
        if (Out != In)
            std::memmove(Out, In, size_t(Size));
        for (; I + N <= Size; I += N)
            DecryptBlock(Out + I);
        break;
    case cmCTSMAC:
    case cmCBCMAC:
    case cmCFBMAC:
        // A MAC is computed the same way in both directions, and Dest stays unwritten.
        EncodeBuffer(Source, Dest, Size);
        break;
    }
}

void TCipher::BeginCoding(TPAction Action)
{
    CheckInitialized();
    if (Action == paWipe)
        RaiseNotImplemented(L"Not implemented 12");
    // Each pass starts from the vector, except paCalc, which continues from the current feedback
    // and leaves it in place in EndCoding().
    if (Action != paCalc)
        Done();
    TProtection::BeginCoding(Action);
}

void TCipher::EndCoding(TPAction Action)
{
    TProtection::EndCoding(Action);
    if (Action == paWipe)
        RaiseNotImplemented(L"Not implemented 12");
    if (Action != paCalc)
        Done();
}

void TCipher::CodeBlock(void* Buffer, int32_t Size, TPAction Action)
{
    if (Action == paDecode) {
        // Decoding runs before the base step and encoding after it, so the stages are undone in
        // the reverse of the order in which they were applied. An action missing from FActions
        // gets only the base step.
        if (FActions & PActionBit(paDecode))
            DecodeBuffer(Buffer, Buffer, Size);
        TProtection::CodeBlock(Buffer, Size, Action);
    } else {
        TProtection::CodeBlock(Buffer, Size, Action);
        if (FActions & PActionBit(Action))
            EncodeBuffer(Buffer, Buffer, Size);
    }
}

// --- TCipher_Rijndael ------------------------------------------------------------------------------------

namespace {
constexpr int32_t RijndaelBlock = 16, RijndaelMaxKey = 32, RijndaelUser = 480;
}

TCipher_Rijndael::TCipher_Rijndael(const RawByteString& Password, std::shared_ptr<TProtection> AProtection)
    : TCipher(RijndaelBlock, RijndaelMaxKey, RijndaelUser, std::move(AProtection))
{
    // An empty password leaves the cipher without a key, and coding throws until Init() or
    // InitKey() is called.
    if (!Password.empty())
        InitKey(Password, nullptr);
}

TCipher_Rijndael::TCipher_Rijndael(std::vector<uint8_t>& Key, uint16_t KeyLength)
    : TCipher(RijndaelBlock, RijndaelMaxKey, RijndaelUser, nullptr)
{
    if (!Key.empty()) {
        // This shortens the caller's own vector and never lengthens it: 64 bytes with KeyLength 32
        // become 32, a shorter key stays as it is. The mode is still cmCTS during InitKey(), so
        // the counter remains at its start for a later SetMode(cmCTR).
        Key.resize(std::min<size_t>(Key.size(), KeyLength));
        InitKey(Key, nullptr);
    }
}

TCipher_Rijndael::~TCipher_Rijndael()
{
    // The base destructor calls only TCipher::Protect(), which knows nothing of the engine, so it
    // has to be released here.
    ReleaseEngine();
}

void TCipher_Rijndael::ReleaseEngine()
{
    if (FEngine)
        gcry_cipher_close(static_cast<gcry_cipher_hd_t>(FEngine));
    FEngine = nullptr;
    if (FSchedule) {
        // The writes go through a volatile pointer so that the compiler cannot drop them as stores
        // to memory about to be freed.
        volatile uint8_t* P = &FSchedule->RoundKeys[0][0];
        for (size_t I = 0; I < sizeof(FSchedule->RoundKeys); ++I)
            P[I] = 0;
        FSchedule.reset();
    }
}

void TCipher_Rijndael::Protect()
{
    TCipher::Protect();
    ReleaseEngine();
}

void TCipher_Rijndael::Init(const void* Key, int32_t Size, const void* IVector)
{
    ReleaseEngine();
    Size = CheckKeySize(Size);
    // The key length picks the AES variant, and short keys are filled up with zeros: 20 bytes give
    // 12 rounds and a 24-byte AES-192 key whose last 4 bytes are zero.
    FRounds = Size <= 16 ? 10 : Size <= 24 ? 12 : 14;
    uint8_t Padded[RijndaelMaxKey] = {};
    if (Size > 0)
        std::memcpy(Padded, Key, size_t(Size));
    EnsureZFGcrypt();
    int Algo = FRounds == 10 ? GCRY_CIPHER_AES128 : FRounds == 12 ? GCRY_CIPHER_AES192 : GCRY_CIPHER_AES256;
    size_t KeyBytes = FRounds == 10 ? 16 : FRounds == 12 ? 24 : 32;
    gcry_cipher_hd_t H = nullptr;
    if (gcry_cipher_open(&H, Algo, GCRY_CIPHER_MODE_ECB, 0))
        throw ECipherException(L"AES is not available", 1);
    FEngine = H;
    gcry_error_t Err = gcry_cipher_setkey(H, Padded, KeyBytes);
    // The schedule is an addition to the library handle, not a replacement: DecryptBlock() always
    // goes through FEngine.
    if (!Err && ZFProcessorAes()) {
        FSchedule = std::make_unique<TZFAesSchedule>();
        ZFAesExpandKey(Padded, int(KeyBytes), *FSchedule);
    }
    std::memset(Padded, 0, sizeof(Padded));
    if (Err)
        throw ECipherException(L"Length from Encryptionkey is invalid.", 2);
    // Comes last because without a vector it already encrypts a block with the new key.
    StartVector(IVector);
}

void TCipher_Rijndael::EncryptBlock(void* Data)
{
    EncryptBlocks(Data, 1);
}

void TCipher_Rijndael::EncryptBlocks(void* Data, int32_t Count)
{
    if (Count <= 0)
        return;
    if (FSchedule)
        ZFAesEncryptBlocks(*FSchedule, static_cast<uint8_t*>(Data), size_t(Count));
    else if (FEngine)
        gcry_cipher_encrypt(static_cast<gcry_cipher_hd_t>(FEngine), Data, size_t(Count) * RijndaelBlock,
                            nullptr, 0);
}

bool TCipher_Rijndael::CounterBlocks(const uint8_t* In, uint8_t* Out, int32_t Count, uint64_t First,
                                     uint64_t High)
{
    // Without processor AES the caller builds the counter blocks itself and passes them to
    // EncryptBlocks().
    if (!FSchedule)
        return false;
    ZFAesCounterBlocks(*FSchedule, First, High, In, Out, size_t(Count));
    return true;
}

void TCipher_Rijndael::DecryptBlock(void* Data)
{
    if (FEngine)
        gcry_cipher_decrypt(static_cast<gcry_cipher_hd_t>(FEngine), Data, RijndaelBlock, nullptr, 0);
}

// --- registry --------------------------------------------------------------------------------------------

std::vector<TCipherRegistration>& CipherRegistry()
{
    // Built on the first call, so registrations made during static initialization elsewhere
    // already find the built-in entry.
    static std::vector<TCipherRegistration> Registry = [] {
        std::vector<TCipherRegistration> R;
        R.push_back(
            {L"Rijndael", L"", L"TCipher_Rijndael", [] { return std::make_shared<TCipher_Rijndael>(); }});
        return R;
    }();
    return Registry;
}

void RegisterCipher(const String& ClassName, std::function<std::shared_ptr<TCipher>()> Create,
                    const String& Name, const String& Description)
{
    String Entry = Name;
    if (Entry.empty()) {
        // For example, "TCipher_Rijndael" with a blank name becomes "Cipher". Without an
        // underscore, find() returns npos and the rest of the name is kept whole.
        Entry = ClassName.substr(ClassName.empty() || ClassName[0] != L'T' ? 0 : 1);
        Entry = Entry.substr(0, Entry.find(L'_'));
    }
    std::vector<TCipherRegistration>& Registry = CipherRegistry();
    auto Same = std::find_if(Registry.begin(), Registry.end(),
                             [&](const TCipherRegistration& R) { return R.ClassName == ClassName; });
    TCipherRegistration Reg{Entry, Description, ClassName, std::move(Create)};
    // Entries are matched by class name, not by display name, so two classes may share a name.
    // Adding an entry can move the others in memory, so references to single entries should not be
    // kept across a registration.
    if (Same != Registry.end())
        *Same = std::move(Reg);
    else
        Registry.push_back(std::move(Reg));
}
