// sSkinManager, loading: reads a skin's options text into the section, image and pattern arrays and the
// skin-wide values. Runs inside a load started by sSkinManager.cpp, which keeps the previous skin until
// this has succeeded.

#include <algorithm>
#include <charconv>
#include <cstring>
#include <unordered_map>
#include <unordered_set>

#include "framework/Exceptions.h"
#include "framework/Files.h"
#include "framework/Imaging.h"
#include "framework/Strings.h"
#include "skin/engine/acPNG.h"
#include "skin/engine/acPixels.h"
#include "skin/engine/acSkinFiles.h"
#include "skin/engine/acSkinPack.h"
#include "skin/engine/acntUtils.h"
#include "skin/engine/sConst.h"
#include "skin/engine/sSkinManager.h"
#include "skin/engine/sSkinOptions.h"

namespace {

const String GlobalInfo = L"GLOBALINFO";

TColor SystemColorToRGB(int Value)
{
    return Value < 0 ? TColor(ColorToRGB(TColor(Value)) & 0xFFFFFF) : TColor(Value);
}

// Reads one key of every section at a time, following PARENTCLASS while a value is absent; a chain that
// comes back to a section already visited ends the search. What each section gives for the key is kept
// while the key is read, so each chain is walked once however many sections hang on it: reading a skin
// stays linear in its size, and the answers of one key at a time cost four bytes a section.
class TInheritedReader {
public:
    explicit TInheritedReader(const TacSkinOptions& Ini) : FIni(Ini)
    {
        const auto& sections = Ini.Sections();
        FParent.resize(sections.size());
        for (size_t i = 0; i < sections.size(); ++i) {
            const TacSkinOptions::TKey* p = Ini.FindKey(sections[i], L"PARENTCLASS");
            FParent[i] = !p || p->Value.empty() || p->Value == L"?" ? -1 : Ini.SectionIndex(p->Value);
        }
        FOnPath.assign(sections.size(), 0);
    }

    // Visit(section, value, found in a parent) for every section, in order; the value is null when the key
    // is absent from the section and its parents. Integer keys count a value of -1 (or no number) as
    // absent, text keys a value of "?".
    template <class F> void ForEach(std::wstring_view Key, bool Integer, F&& Visit)
    {
        const auto& sections = FIni.Sections();
        FOwner.assign(sections.size(), Unknown);
        for (size_t i = 0; i < sections.size(); ++i) {
            const int32_t owner = Owner(int(i), Key, Integer);
            Visit(i, owner < 0 ? nullptr : &FIni.FindKey(sections[size_t(owner)], Key)->Value,
                  owner != int(i));
        }
    }

private:
    // The section that holds the key for Start (-1: none): not yet known, absent, or the holder.
    static constexpr int32_t Unknown = -2;
    static constexpr int32_t Absent = -1;

    int32_t Owner(int Start, std::wstring_view Key, bool Integer)
    {
        FPath.clear();
        int32_t owner = Absent;
        for (int cur = Start; cur >= 0; cur = FParent[size_t(cur)]) {
            if (FOwner[size_t(cur)] != Unknown) {
                owner = FOwner[size_t(cur)];
                break;
            }
            if (FOnPath[size_t(cur)])
                break; // a cycle: absent for every section on it
            FOnPath[size_t(cur)] = 1;
            FPath.push_back(cur);
            if (const TacSkinOptions::TKey* k = FIni.FindKey(FIni.Sections()[size_t(cur)], Key)) {
                const bool absent = Integer ? OptionToIntDef(k->Value, -1) == -1 : k->Value == L"?";
                if (!absent) {
                    owner = cur;
                    break;
                }
            }
        }
        for (int i : FPath) {
            FOwner[size_t(i)] = owner;
            FOnPath[size_t(i)] = 0;
        }
        return owner;
    }

    const TacSkinOptions& FIni;
    std::vector<int32_t> FParent; // the first section PARENTCLASS names; -1 for none
    std::vector<int32_t> FOwner;
    std::vector<int> FPath;
    std::vector<char> FOnPath;
};

// A number of a fixed-column reference: columns From to To (1-based), decimal digits only.
int Columns(const String& V, size_t From, size_t To)
{
    if (To > V.size())
        throw EConvertError(L"Image reference \"" + V + L"\" is too short");
    int n = 0;
    for (size_t i = From - 1; i < To; ++i) {
        if (V[i] < L'0' || V[i] > L'9')
            throw EConvertError(L"Image reference \"" + V + L"\" has no digit in column " +
                                std::to_wstring(i + 1));
        n = n * 10 + (V[i] - L'0');
    }
    return n;
}

// A division that a reference asks for; a zero divisor makes the reference (and the load) fail instead of
// crashing the program.
int CheckedDiv(int A, int B, std::wstring_view Section, const String& Key)
{
    if (B == 0)
        throw EConvertError(L"Image " + String(Section) + L"." + Key + L" divides by zero");
    return A / B;
}

void MakeOpaque32(TBitmap* Bmp)
{
    if (Bmp->PixelFormat() == pf32bit)
        return;
    Bmp->SetPixelFormat(pf32bit);
    TacRows rows(Bmp);
    if (!rows)
        return;
    for (int y = 0; y < rows.H; ++y)
        for (int x = 0; x < rows.W; ++x) {
            uint32_t& p = rows.At(x, y);
            if ((p & 0xFFFFFF) != 0xFF00FF)
                p |= 0xFF000000u;
        }
}

std::vector<String> SplitGroupNumbers(const String& Group)
{
    std::vector<String> result;
    String cur;
    for (wchar_t c : Group + L" ") {
        if (c == L' ' || c == L',' || c == L'\t') {
            if (!cur.empty())
                result.push_back(cur);
            cur.clear();
        } else {
            cur += c;
        }
    }
    return result;
}

// A picture's name as a path inside the skin, its "." and ".." steps taken and its separators backslashes
// (SUB\..\PIC.PNG is PIC.PNG); false for a name that leaves the skin: a drive, a root, a network
// path or a step above the skin's top would let a skin read any file on the machine. Windows drops the
// trailing dots and blanks of a name, so a name of nothing else ("...", ".. ") could step up too and is
// refused as well.
bool PathInsideSkin(std::wstring_view F, String& Path)
{
    Path.clear();
    if (F.empty() || F.find(L':') != F.npos || F[0] == L'\\' || F[0] == L'/')
        return false;
    for (size_t start = 0; start < F.size();) {
        const size_t end = std::min(F.find_first_of(L"\\/", start), F.size());
        const std::wstring_view part = F.substr(start, end - start);
        start = end + 1;
        if (part.empty() || part == L".")
            continue;
        if (part == L"..") {
            if (Path.empty())
                return false;
            const size_t cut = Path.rfind(L'\\');
            Path.resize(cut == Path.npos ? 0 : cut);
        } else if (part.find_first_not_of(L". ") == part.npos) {
            return false;
        } else {
            if (!Path.empty())
                Path += L'\\';
            Path += part;
        }
    }
    return !Path.empty();
}

// Pictures a skin may hold: one at most 16 Mi pixels, all of them together 48 Mi pixels (real skins hold a
// few million), and a compressed picture no more pixels than its bytes can honestly describe. Checked from
// the picture's header before anything is decoded.
constexpr int64_t MaxPicturePixels = 16ll << 20;
constexpr int64_t MaxSkinPicturePixels = 48ll << 20;
constexpr int64_t PixelsPerCompressedByte = 128;
constexpr int64_t SmallPicturePixels = 1ll << 20;

uint32_t Le32(const uint8_t* P)
{
    return uint32_t(P[0]) | (uint32_t(P[1]) << 8) | (uint32_t(P[2]) << 16) | (uint32_t(P[3]) << 24);
}

uint32_t Be32(const uint8_t* P)
{
    return (uint32_t(P[0]) << 24) | (uint32_t(P[1]) << 16) | (uint32_t(P[2]) << 8) | uint32_t(P[3]);
}

// Reads a stream a byte at a time through a small buffer, for a parser that steps over most of what it
// reads: a skipped run is a seek, not a read.
class TByteReader {
public:
    explicit TByteReader(TStream& Stream) : FStream(Stream), FSize(Stream.GetSize())
    {
        Stream.SetPosition(0);
    }
    // The next byte, or -1 at the end.
    int Byte()
    {
        if (FAt == FEnd && !Fill())
            return -1;
        return FBuf[FAt++];
    }
    int Word()
    {
        const int hi = Byte(), lo = Byte();
        return hi < 0 || lo < 0 ? -1 : hi << 8 | lo;
    }
    // False when the stream ends first.
    bool Skip(int64_t N)
    {
        if (N <= int64_t(FEnd - FAt)) {
            FAt += size_t(N);
            return true;
        }
        const int64_t to = FBase + int64_t(FAt) + N;
        if (to > FSize)
            return false;
        FBase = to;
        FAt = FEnd = 0;
        FStream.SetPosition(to);
        return true;
    }

private:
    bool Fill()
    {
        FBase += int64_t(FEnd);
        FAt = 0;
        FEnd = size_t(std::max(0, FStream.Read(FBuf, int32_t(sizeof FBuf))));
        return FEnd > 0;
    }

    TStream& FStream;
    const int64_t FSize;
    int64_t FBase = 0; // the stream position of FBuf[0]
    size_t FAt = 0, FEnd = 0;
    uint8_t FBuf[4096];
};

// A JPEG file's frame header wherever it lies: markers are 0xFF and a code, after any number of 0xFF fill
// bytes; TEM and the restart markers stand alone, and every other marker opens a segment whose length
// counts its own two bytes. The first start-of-frame marker gives the size the decoder will allocate, so
// anything that reads differently from a decoder (a scan, an end, a second start or stray bytes before the
// frame, a length too short) leaves the size unknown: -1.
int64_t JpegClaimedPixels(TStream& Stream)
{
    TByteReader in(Stream);
    if (in.Byte() != 0xFF || in.Byte() != 0xD8)
        return -1;
    for (;;) {
        if (in.Byte() != 0xFF)
            return -1;
        int m = in.Byte();
        while (m == 0xFF)
            m = in.Byte();
        if (m == 0x01 || (m >= 0xD0 && m <= 0xD7))
            continue;
        if (m < 0 || m == 0x00 || m == 0xD8 || m == 0xD9 || m == 0xDA)
            return -1;
        const int length = in.Word();
        if (length < 2)
            return -1;
        const bool frame = m >= 0xC0 && m <= 0xCF && m != 0xC4 && m != 0xC8 && m != 0xCC;
        if (frame) {
            if (length < 8 || in.Byte() < 0)
                return -1;
            const int height = in.Word(), width = in.Word();
            return height > 0 && width > 0 ? int64_t(width) * height : -1;
        }
        if (!in.Skip(length - 2))
            return -1;
    }
}

// The pixels a picture's header claims, and whether they are stored compressed; -1 for a header we do not
// know.
int64_t ClaimedPixels(TStream& Stream, bool& Compressed)
{
    // The size is in the first bytes of a bitmap or PNG file; a JPEG file's is read from its markers.
    uint8_t h[34] = {};
    Stream.SetPosition(0);
    const size_t n = size_t(std::max(0, Stream.Read(h, int32_t(sizeof h))));
    Stream.SetPosition(0);
    Compressed = true;
    if (n >= 24 && std::memcmp(h, "\x89PNG", 4) == 0)
        return int64_t(Be32(h + 16)) * Be32(h + 20);
    if (n >= 26 && h[0] == 'B' && h[1] == 'M') {
        const uint32_t headerSize = Le32(h + 14);
        if (headerSize == 12) { // the old core header: 16-bit sizes, never compressed
            Compressed = false;
            return int64_t(uint16_t(h[18] | h[19] << 8)) * uint16_t(h[20] | h[21] << 8);
        }
        if (n < 34)
            return -1;
        const int64_t w = int32_t(Le32(h + 18)), hgt = int32_t(Le32(h + 22));
        const uint32_t compression = Le32(h + 30);
        Compressed = compression == 1 || compression == 2 || compression == 4 || compression == 5;
        return std::abs(w) * std::abs(hgt);
    }
    if (n >= 2 && h[0] == 0xFF && h[1] == 0xD8) {
        const int64_t pixels = JpegClaimedPixels(Stream);
        Stream.SetPosition(0);
        return pixels;
    }
    return -1;
}

// Refuses a picture whose header claims more pixels than a skin may hold or than its bytes can describe.
// The system's decoder (JPEG pictures) is given only pictures whose size is known; our own decoders judge
// a header they read themselves.
void CheckClaimedSize(TStream& Stream, const String& Name, bool SystemDecoder)
{
    bool compressed = false;
    const int64_t claimed = ClaimedPixels(Stream, compressed);
    if (claimed < 0 && SystemDecoder)
        throw EReadError(L"The skin's picture \"" + Name + L"\" has no size that can be read");
    if (claimed > MaxPicturePixels ||
        (compressed && claimed > std::max(SmallPicturePixels, Stream.GetSize() * PixelsPerCompressedByte)))
        throw EReadError(L"The skin's picture \"" + Name + L"\" is too large");
    Stream.SetPosition(0);
}

int StrictOrDefault(const std::vector<String>& Words, size_t Index, int Default)
{
    return Index < Words.size() ? OptionToInt(Words[Index]) : Default;
}

// The image fields are 16 bits wide: a number that does not fit would wrap (65536 frames becoming none), so
// it makes the load fail instead.
int16_t Field16(int V, std::wstring_view Section, const String& Key)
{
    if (V < INT16_MIN || V > INT16_MAX)
        throw EConvertError(L"Image " + String(Section) + L"." + Key + L" has the number " +
                            std::to_wstring(V) + L", which is out of range");
    return int16_t(V);
}

// Checks an image once where it is read, so that painting may divide by its mask rows and stay inside its
// picture: a negative mask type makes the load fail, and the rectangle is cut to the picture it names.
void CheckImage(TsMaskData& M, const TBitmap* Source)
{
    if (M.MaskType < 0)
        throw EConvertError(L"Image " + M.ClassName.Text() + L"." + M.PropertyName +
                            L" has a negative mask type");
    const int w = Source ? Source->Width() : 0, h = Source ? Source->Height() : 0;
    TRect r = M.R;
    r.left = std::clamp<int>(r.left, 0, w);
    r.top = std::clamp<int>(r.top, 0, h);
    r.right = std::clamp<int>(r.right, r.left, w);
    r.bottom = std::clamp<int>(r.bottom, r.top, h);
    M.R = r;
}

} // namespace

int MaskFrameWidth(const TsMaskData& Mask)
{
    if (Mask.ImageCount <= 0)
        return 0;
    return Mask.R.Width() / Mask.ImageCount;
}

int MaskFrameHeight(const TsMaskData& Mask)
{
    if (Mask.MaskType < 0)
        return 0;
    return Mask.R.Height() / (Mask.MaskType + 1);
}

TsPatternData::TsPatternData() = default;
TsPatternData::TsPatternData(TsPatternData&&) noexcept = default;
TsPatternData& TsPatternData::operator=(TsPatternData&&) noexcept = default;
TsPatternData::~TsPatternData() = default;

namespace {

// A picture of the skin from its folder. One the system cannot place stops the load with its own message:
// left out, it would leave the skin without it and nobody told why.
std::unique_ptr<THandleStream> OpenPicture(const TSkinFolder& Folder, const String& Name)
{
    TSkinFileWhere where;
    std::unique_ptr<THandleStream> file = Folder.Open(Name, &where);
    if (where == TSkinFileWhere::CannotTell)
        throw EFOpenError(L"The system cannot tell where the skin's picture \"" + Name + L"\" lies");
    return file;
}

} // namespace

TStream* TsSkinManager::FindSkinFile(const String& F, std::unique_ptr<TStream>& Owned, String& Id)
{
    Id.clear();
    TStream* stream = nullptr;
    String path;
    const bool inside = PathInsideSkin(F, path);
    if (inside && SkinIsPacked && CurrentSkinConvertor) {
        // Entry names are paths too: SUB\..\PIC.PNG names the entry PIC.PNG, and the other way round.
        int n = std::min<int>(CurrentSkinConvertor->ImageCount, int(CurrentSkinConvertor->Files.size()));
        String entry;
        for (int i = 0; i < n && !stream; ++i)
            if (PathInsideSkin(UpperCase(CurrentSkinConvertor->Files[size_t(i)].FileName), entry) &&
                entry == path) {
                Id = L"*" + std::to_wstring(i);
                stream = CurrentSkinConvertor->Files[size_t(i)].FileStream.get();
            }
    } else if (inside) {
        // A name inside the skin may be a symbolic link, or pass through a linked folder, to any file of the
        // machine: the skin's folder opens only files that lie inside it.
        Owned = OpenPicture(SkinFolder(), path);
        path.insert(0, SkinData->SkinPath);
        if (Owned) {
            // The system's full path in capitals: "a.png", "A.PNG" and ".\\a.png" are one file.
            wchar_t full[MAX_PATH * 4];
            const DWORD n = GetFullPathNameW(path.c_str(), DWORD(std::size(full)), full, nullptr);
            Id = n > 0 && n < std::size(full) ? UpperCase(String(full, n)) : UpperCase(path);
            stream = Owned.get();
        }
    }
    FFileIds[F] = Id;
    return stream;
}

bool TsSkinManager::FindPicture(const String& F, const wchar_t* Way, std::unique_ptr<TStream>& Owned,
                                String& Id, TStream*& Stream)
{
    Stream = nullptr;
    if (const auto known = FFileIds.find(F); known != FFileIds.end()) {
        if (known->second.empty())
            return false;
        Id = known->second + Way;
        if (FReadPictures.count(Id))
            return true;
    }
    Stream = FindSkinFile(F, Owned, Id);
    if (!Stream)
        return false;
    Id += Way;
    return true;
}

namespace {

void CountPicturePixels(int64_t& Total, int64_t Pixels)
{
    Total += Pixels;
    if (Total > MaxSkinPicturePixels)
        throw EReadError(L"The skin's pictures are too large together");
}

} // namespace

TBitmap* TsSkinManager::ImagePicture(const String& F, bool Png, std::unique_ptr<TBitmap>& Fresh, String& Id)
{
    std::unique_ptr<TStream> owned;
    TStream* stream;
    if (!FindPicture(F, Png ? L"|png" : L"|bmp", owned, Id, stream))
        return nullptr;
    if (auto it = FReadPictures.find(Id); it != FReadPictures.end()) {
        if (it->second.Bmp != MasterBitmap.get())
            return it->second.Bmp;
        // The master bitmap is a picture of its own, recoloured and freed apart from the images.
        Fresh = std::make_unique<TBitmap>();
        Fresh->Assign(MasterBitmap.get());
        return Fresh.get();
    }
    CheckClaimedSize(*stream, F, false);
    auto bmp = std::make_unique<TBitmap>();
    if (Png) {
        TPNGGraphic png;
        png.LoadFromStream(*stream);
        bmp->Assign(&png);
        if (bmp->PixelFormat() == pf32bit)
            ClearWhiteTransparentPixels(bmp.get());
    } else {
        bmp->LoadFromStream(*stream);
    }
    if (bmp->Width() == 0 || bmp->Height() == 0) {
        FReadPictures[Id] = {};
        return nullptr;
    }
    CountPicturePixels(FPicturePixels, int64_t(bmp->Width()) * bmp->Height());
    MakeOpaque32(bmp.get());
    Fresh = std::move(bmp);
    return Fresh.get();
}

void FreeImagePictures(std::vector<TsMaskData>& Images)
{
    std::unordered_set<TBitmap*> freed;
    for (auto it = Images.rbegin(); it != Images.rend(); ++it)
        if (it->Bmp && freed.insert(it->Bmp).second)
            delete it->Bmp;
}

void TsSkinManager::FreeSkinImages()
{
    FreeImagePictures(ma);
    ma.clear();
    MasterBitmap.reset();
}

void TsSkinManager::FreeSkinPatterns()
{
    pa.clear();
}

const TsSharedText& TsSkinManager::HeldName(String Name)
{
    if (const auto it = FHeldNames.find(Name); it != FHeldNames.end())
        return it->second;
    const TsSharedText held(std::move(Name));
    return FHeldNames.emplace(held.Text(), held).first->second;
}

const TsSharedText& TsSkinManager::SectionName(TImageSection& Section, bool Capitals)
{
    const TsSharedText*& held = Capitals ? Section.Capitals : Section.Written;
    if (!held)
        held = &HeldName(Capitals ? UpperCase(String(Section.Name)) : String(Section.Name));
    return *held;
}

bool TsSkinManager::NameFirstSeen(std::unordered_map<const String*, std::unordered_set<String>>& Names,
                                  const TsSharedText& Section, const String& Key)
{
    return Names[&Section.Text()].insert(Key).second;
}

void TsSkinManager::ForgetLoadProgress()
{
    FReadPictures.clear();
    FImageNames.clear();
    FHeldNames.clear();
    FFileIds.clear();
}

const TSkinFolder& TsSkinManager::SkinFolder()
{
    if (!FSkinFolder)
        FSkinFolder = std::make_unique<TSkinFolder>(SkinData->SkinPath);
    return *FSkinFolder;
}

// Reads one key's value as an image reference and appends the image it names; -1 when it names none (or
// when an image of that section and key exists already: lookups find the first).
int TsSkinManager::AddImageFromReference(TImageSection& Section, const String& K, const String& V)
{
    // The section's name as written, for what an error says.
    const std::wstring_view S = Section.Name;
    TsMaskData m;
    m.PropertyName = K;
    m.Manager = this;
    // Names the image after its section, in capitals for the values read the older ways; false when the
    // section has an image of this key already.
    auto named = [&](bool Capitals) {
        m.ClassName = SectionName(Section, Capitals);
        return NameFirstSeen(FImageNames, m.ClassName, m.PropertyName);
    };
    std::unique_ptr<TBitmap> fresh;
    String pictureId;
    const wchar_t first = V[0];
    if (first == L'!') {
        static const TacCharSet bang = {'!'};
        int words = CountWords(V, bang);
        String f = ExtractWord(1, V, bang);
        if (f.find(L".BMP") == String::npos && f.find(L".PNG") == String::npos)
            return -1;
        auto word = [&](int n) { return OptionToIntDef(ExtractWord(n, V, bang), 0); };
        auto field = [&](int n) { return Field16(word(n), S, K); };
        m.ImageCount = field(2);
        m.MaskType = field(3);
        int type = word(4);
        if (type < 0)
            return -1; // not a kind of image the painting knows
        m.ImgType = TacImgType(std::min(type, 4));
        if (!named(false))
            return -1;
        TBitmap* bmp = ImagePicture(f, f.find(L".BMP") == String::npos, fresh, pictureId);
        if (!bmp)
            return -1;
        m.Bmp = bmp;
        m.R = TRect(0, 0, bmp->Width(), bmp->Height());
        if (words < 5) {
            m.WL = int16_t(CheckedDiv(bmp->Width(), m.ImageCount * 3, S, K));
            m.WT = int16_t(CheckedDiv(bmp->Height(), (m.MaskType + 1) * 3, S, K));
            m.WR = m.WL;
            m.WB = m.WT;
        } else {
            m.WL = field(5);
            m.WT = field(6);
            m.WR = field(7);
            m.WB = field(8);
        }
        m.DrawMode = words >= 9 ? field(9) : int16_t(1);
    } else if (first == L'@' || first == L'^' || first == L'~') {
        m.R = TRect(Columns(V, 2, 5), Columns(V, 7, 10), Columns(V, 12, 15), Columns(V, 17, 20));
        if (first == L'@') {
            m.ImgType = itisaGlyph;
            m.ImageCount = int16_t(Columns(V, 22, 22));
            m.MaskType = int16_t(Columns(V, 24, 24));
        } else if (first == L'~') {
            m.ImgType = itisaTexture;
            m.DrawMode = int16_t(Columns(V, 22, 23));
            m.MaskType = int16_t(V.size() >= 25 ? Columns(V, 25, 25) : 0);
            m.ImageCount = 1;
        } else {
            m.ImgType = itisaBorder;
            m.WL = int16_t(Columns(V, 22, 25));
            m.WT = int16_t(Columns(V, 27, 30));
            m.WR = int16_t(Columns(V, 32, 35));
            m.WB = int16_t(Columns(V, 37, 40));
            m.ImageCount = int16_t(Columns(V, 42, 42));
            m.MaskType = int16_t(Columns(V, 44, 44));
            m.DrawMode = int16_t(Columns(V, 46, 46));
            m.BorderWidth = int16_t(Columns(V, 48, 48));
            if (m.WL + m.WT + m.WR + m.WB == 0) {
                if (m.BorderWidth != 0) {
                    m.WL = m.WT = m.WR = m.WB = m.BorderWidth;
                } else {
                    m.WL = int16_t(CheckedDiv(m.R.Width(), m.ImageCount * 3, S, K));
                    m.WT = int16_t(CheckedDiv(m.R.Height(), (m.MaskType + 1) * 3, S, K));
                    m.WR = m.WL;
                    m.WB = m.WT;
                }
            }
        }
        if (!named(false))
            return -1;
    } else if (V.find(L'#') == String::npos) {
        // Most values are numbers and colours: only one with a dot can name a bitmap, and upper-casing
        // through the system for every line of a large skin costs more than the rest of its reading.
        if (V.find(L'.') == String::npos)
            return -1;
        String u = AnsiUpperCase(V);
        if (u.find(L".BMP") == String::npos)
            return -1;
        m.PropertyName = UpperCase(K);
        if (!named(true))
            return -1;
        TBitmap* bmp = ImagePicture(u, false, fresh, pictureId);
        if (!bmp)
            return -1;
        m.Bmp = bmp;
        m.ImageCount = 3;
        m.MaskType = 1;
        m.R = TRect(0, 0, bmp->Width(), bmp->Height());
        m.WL = int16_t(bmp->Width() / 9);
        m.WT = int16_t(bmp->Height() / 6);
        m.WR = m.WL;
        m.WB = m.WT;
    } else if (V != L"#") {
        // The older free syntax: a leading word, "(L, T, R, B)" and "(count, mask type, border, mode)".
        std::vector<std::vector<String>> groups;
        String cur;
        for (wchar_t c : V + L"(") {
            if (c == L'(' || c == L')') {
                auto nums = SplitGroupNumbers(cur);
                if (!nums.empty())
                    groups.push_back(nums);
                cur.clear();
            } else {
                cur += c;
            }
        }
        std::vector<String> rect = groups.size() > 1 ? groups[1] : std::vector<String>();
        std::vector<String> counts = groups.size() > 2 ? groups[2] : std::vector<String>();
        auto lenient = [](const std::vector<String>& W, size_t I) {
            return I < W.size() ? OptionToIntDef(W[I], 0) : 0;
        };
        m.ClassName = SectionName(Section, true);
        m.PropertyName = UpperCase(K);
        m.R = TRect(lenient(rect, 0), lenient(rect, 1), lenient(rect, 2), lenient(rect, 3));
        CheckImage(m, MasterBitmap.get());
        m.ImageCount = Field16(std::max(1, lenient(counts, 0)), S, K);
        m.MaskType = Field16(std::max(0, lenient(counts, 1)), S, K);
        m.BorderWidth = Field16(std::max(0, StrictOrDefault(counts, 2, 0)), S, K);
        m.DrawMode = Field16(StrictOrDefault(counts, 3, 1), S, K);
        if (m.BorderWidth != 0) {
            m.WL = m.WT = m.WR = m.WB = m.BorderWidth;
        } else {
            m.WL = int16_t(m.R.Width() / (m.ImageCount * 3));
            m.WT = int16_t(m.R.Height() / (m.MaskType * 3 + 3));
            m.WR = m.WL;
            m.WB = m.WT;
        }
        if (!named(true))
            return -1;
    } else {
        return -1;
    }
    CheckImage(m, m.Bmp ? m.Bmp : MasterBitmap.get());
    ma.push_back(std::move(m));
    // Held by the image from here on, and shared with every later image of the same file.
    if (fresh)
        FReadPictures[pictureId].Bmp = fresh.release();
    return int(ma.size()) - 1;
}

void TsSkinManager::LoadSkinImages()
{
    FreeSkinImages();
    FPicturePixels = 0;
    ForgetLoadProgress();
    if (!CurrentSkinOptions)
        return;
    const TacSkinOptions& ini = *CurrentSkinOptions;
    MasterBitmap = std::make_unique<TBitmap>();
    std::unique_ptr<TBitmap> master;
    String masterId;
    if (ImagePicture(ini.ReadString(GlobalInfo, L"MASTERBITMAP", String()), false, master, masterId)) {
        MasterBitmap = std::move(master);
        FReadPictures[masterId].Bmp = MasterBitmap.get();
    }
    MasterBitmap->SetTransparentColor(TColor(0xFF00FF));

    for (const TacSkinOptions::TSection& s : ini.Sections()) {
        TImageSection section{s.Name};
        for (const TacSkinOptions::TKey& k : ini.Keys(s)) {
            // Most values are numbers and colours, which name no image: only a reference ("!", "@", "^",
            // "~"), a file name (a dot) or the free syntax ("#") is taken apart.
            const std::wstring_view v = k.Value;
            const bool reference =
                !v.empty() && std::wstring_view(L"!@^~").find(v[0]) != std::wstring_view::npos;
            if (!reference && v.find_first_of(L".#") == std::wstring_view::npos)
                continue;
            if (s.Name == GlobalInfo && k.Name == L"MASTERBITMAP")
                continue;
            AddImageFromReference(section, String(k.Name), String(k.Value));
        }
    }

    if (FCommonSections->Count() > 0) {
        TacSkinOptions common;
        std::vector<String> lines;
        for (int i = 0; i < FCommonSections->Count(); ++i)
            lines.push_back(FCommonSections->Get(i));
        common.SetText(lines);
        for (const TacSkinOptions::TSection& s : common.Sections()) {
            if (UpperCase(String(s.Name)) == GlobalInfo)
                continue;
            TImageSection section{s.Name};
            for (const TacSkinOptions::TKey& k : common.Keys(s)) {
                String v = common.ReadString(s.Name, k.Name, L"-");
                if (v.empty())
                    continue;
                if (MasterBitmap->Empty() || v.find(L'#') == String::npos) {
                    String u = AnsiUpperCase(v);
                    if (u.find(L".BMP") == String::npos)
                        continue;
                    std::unique_ptr<THandleStream> f = OpenPicture(SkinFolder(), u);
                    if (!f)
                        continue;
                    auto bmp = std::make_unique<TBitmap>();
                    bmp->LoadFromStream(*f);
                    if (bmp->Width() == 0)
                        continue;
                    MakeOpaque32(bmp.get());
                    // Filled as a bitmap file named in the options file, so painting can use it.
                    TsMaskData m;
                    m.ClassName = SectionName(section, true);
                    m.PropertyName = UpperCase(String(k.Name));
                    m.Manager = this;
                    m.ImageCount = 3;
                    m.MaskType = 1;
                    m.R = TRect(0, 0, bmp->Width(), bmp->Height());
                    m.WL = m.WR = int16_t(bmp->Width() / 9);
                    m.WT = m.WB = int16_t(bmp->Height() / 6);
                    m.Bmp = bmp.release();
                    ma.push_back(std::move(m));
                } else if (v != L"#") {
                    AddImageFromReference(section, String(k.Name), v);
                }
            }
        }
    }
}

void TsSkinManager::LoadSkinPatterns()
{
    FreeSkinPatterns();
    if (!CurrentSkinOptions)
        return;
    const TacSkinOptions& ini = *CurrentSkinOptions;
    std::unordered_map<const String*, std::unordered_set<String>> named;
    for (const TacSkinOptions::TSection& s : ini.Sections()) {
        TImageSection names{s.Name};
        for (const TacSkinOptions::TKey& k : ini.Keys(s)) {
            // Only a value with a dot can name a JPEG picture: the system's upper-casing is kept for those.
            if (k.Value.find(L'.') == std::wstring_view::npos)
                continue;
            const String v = AnsiUpperCase(String(k.Value));
            if (v.find(L".JPG") == String::npos && v.find(L".JPEG") == String::npos)
                continue;
            const TsSharedText& section = SectionName(names, true);
            const String key = UpperCase(String(k.Name));
            if (!NameFirstSeen(named, section, key))
                continue; // a repeated key adds nothing: lookups find the first
            std::unique_ptr<TStream> owned;
            String id;
            TStream* stream;
            if (!FindPicture(v, L"|jpg", owned, id, stream))
                continue;
            auto [at, first] = FReadPictures.try_emplace(id);
            TReadPicture& read = at->second;
            if (first) {
                CheckClaimedSize(*stream, v, true);
                auto jpg = std::make_unique<TJPEGImage>();
                jpg->LoadFromStream(*stream);
                if (jpg->Width() == 0)
                    continue;
                CountPicturePixels(FPicturePixels, int64_t(jpg->Width()) * jpg->Height());
                if (int64_t(jpg->Width()) * jpg->Height() > 899999) {
                    read.Pattern = int(pa.size());
                    TsPatternData p;
                    p.Img = std::move(jpg);
                    p.ClassName = section;
                    p.PropertyName = key;
                    pa.push_back(std::move(p));
                    continue;
                }
                auto bmp = std::make_unique<TBitmap>(jpg->Width(), jpg->Height(), pf24bit);
                bmp->Canvas()->Draw(0, 0, jpg.get());
                MakeOpaque32(bmp.get());
                // The image made below owns it, as every image naming the file shares it.
                read.Bmp = bmp.release();
            }
            if (read.Pattern >= 0) {
                // The copy shares the decoded pixels.
                TsPatternData p;
                p.Img = std::make_unique<TJPEGImage>();
                p.Img->Assign(pa[size_t(read.Pattern)].Img.get());
                p.ClassName = section;
                p.PropertyName = key;
                pa.push_back(std::move(p));
            } else if (read.Bmp) {
                TsMaskData m;
                m.Bmp = read.Bmp;
                m.ClassName = section;
                m.PropertyName = key;
                m.ImgType = itisaTexture;
                m.ImageCount = 1;
                m.Manager = this;
                ma.push_back(std::move(m));
            }
        }
    }
    for (int i = 0; i < FCommonSections->Count(); ++i) {
        String line = FCommonSections->Get(i);
        size_t eq = line.find(L'=');
        if (eq == String::npos)
            continue;
        String v = AnsiUpperCase(Trim(line.substr(eq + 1)));
        if (v.find(L".JPG") == String::npos && v.find(L".JPEG") == String::npos)
            continue;
        std::unique_ptr<THandleStream> file = OpenPicture(SkinFolder(), v);
        if (!file)
            continue;
        TsPatternData p;
        p.Img = std::make_unique<TJPEGImage>();
        CheckClaimedSize(*file, v, true);
        p.Img->LoadFromStream(*file);
        if (p.Img->Width() == 0)
            continue;
        pa.push_back(std::move(p));
    }
    ForgetLoadProgress();
}

namespace {

// A skin's gradient texts together, each counted once however many sections share it: a real skin holds a
// few kilobytes.
constexpr size_t MaxGradientTextPerSkin = 4u << 20;

// Gradients parsed once per text, within the budget of one load: the sections that share a text share
// its segments.
struct TGradientReader {
    std::unordered_map<const String*, TsGradArray> Parsed;
    size_t Text = 0;

    void Read(const TsSharedText& Data, TsGradArray& Arr)
    {
        auto [it, fresh] = Parsed.try_emplace(&Data.Text());
        if (fresh) {
            Text += Data.size();
            if (Text > MaxGradientTextPerSkin)
                throw EReadError(L"The skin's gradients are too large");
            ParseGradientData(Data, it->second);
        }
        Arr = it->second;
    }
};

void CopyStates(TsGeneralData& G);

// Reads every section of Ini into G, one record a section in file order, one key at a time for all the
// sections (see TInheritedReader). A section whose name came before reads as the first of that name.
void ReadSections(const TacSkinOptions& Ini, TsGeneralData* G)
{
    TInheritedReader reader(Ini);
    // A value found in a parent, at any depth, is taken as a colour: a system colour becomes its RGB value.
    auto integer = [&](const wchar_t* Key, int Default, auto Store) {
        reader.ForEach(Key, true, [&](size_t I, const std::wstring_view* V, bool FromParent) {
            const int n = V ? OptionToIntDef(*V, Default) : Default;
            Store(G[I], V && FromParent ? SystemColorToRGB(n) : n);
        });
    };
    auto text = [&](const wchar_t* Key, const wchar_t* Default, auto Store) {
        reader.ForEach(Key, false, [&](size_t I, const std::wstring_view* V, bool) {
            Store(G[I], V ? *V : std::wstring_view(Default));
        });
    };
    auto boolean = [&](const wchar_t* Key, bool TsGeneralData::*Field) {
        text(Key, L"0", [Field](TsGeneralData& g, std::wstring_view V) { g.*Field = OptionIsTrue(V); });
    };
    // A text kept as it is: one copy of each key line's value, shared by every section that takes it.
    std::unordered_map<const wchar_t*, TsSharedText> held;
    auto shared = [&](const wchar_t* Key, const wchar_t* Default, auto Store) {
        text(Key, Default, [&](TsGeneralData& g, std::wstring_view V) {
            auto [it, fresh] = held.try_emplace(V.data());
            if (fresh)
                it->second = TsSharedText(V);
            Store(g, it->second);
        });
    };
    // The hot state is read only for sections with two states or more.
    auto hot = [](auto Store) {
        return [Store](TsGeneralData& g, auto V) {
            if (g.States >= 2)
                Store(g, V);
        };
    };
    integer(L"COLOR", 0xFFFFFF, [](TsGeneralData& g, int v) { g.Color = SystemColorToRGB(v); });
    boolean(L"RESERVEDBOOLEAN", &TsGeneralData::ReservedBoolean);
    boolean(L"GIVEOWNFONT", &TsGeneralData::GiveOwnFont);
    integer(L"GLOW", 0, [](TsGeneralData& g, int v) { g.GlowCount = v; });
    integer(L"GLOWMARGIN", 0, [](TsGeneralData& g, int v) { g.GlowMargin = v; });
    integer(L"FONTCOLOR", 0, [](TsGeneralData& g, int v) { g.FontColor.Color = v; });
    integer(L"TCLEFT", -1, [](TsGeneralData& g, int v) { g.FontColor.Left = v; });
    integer(L"TCTOP", -1, [](TsGeneralData& g, int v) { g.FontColor.Top = v; });
    integer(L"TCRIGHT", -1, [](TsGeneralData& g, int v) { g.FontColor.Right = v; });
    integer(L"TCBOTTOM", -1, [](TsGeneralData& g, int v) { g.FontColor.Bottom = v; });
    integer(L"TRANSPARENCY", 0, [](TsGeneralData& g, int v) { g.Transparency = v; });
    integer(L"GRADIENTPERCENT", 0, [](TsGeneralData& g, int v) { g.GradientPercent = v; });
    integer(L"IMAGEPERCENT", 0, [](TsGeneralData& g, int v) { g.ImagePercent = v; });
    shared(L"GRADIENTDATA", L" ", [](TsGeneralData& g, const TsSharedText& v) { g.GradientData = v; });
    boolean(L"SHOWFOCUS", &TsGeneralData::ShowFocus);
    boolean(L"FADINGENABLED", &TsGeneralData::FadingEnabled);
    integer(L"FADINGITERATIONS", 5, [](TsGeneralData& g, int v) { g.FadingIterations = v; });
    integer(L"GCOL", 0xFFFFFF, [](TsGeneralData& g, int v) { g.GlowColor = SystemColorToRGB(v); });
    integer(L"GSIZE", 0, [](TsGeneralData& g, int v) { g.GlowSize = uint8_t(v); });
    integer(L"STATES", 4, [](TsGeneralData& g, int v) { g.States = v; });
    integer(L"HOTFONTCOLOR", 0, hot([](TsGeneralData& g, int v) { g.HotFontColor.Color = v; }));
    integer(L"HOTTCLEFT", -1, hot([](TsGeneralData& g, int v) { g.HotFontColor.Left = v; }));
    integer(L"HOTTCTOP", -1, hot([](TsGeneralData& g, int v) { g.HotFontColor.Top = v; }));
    integer(L"HOTTCRIGHT", -1, hot([](TsGeneralData& g, int v) { g.HotFontColor.Right = v; }));
    integer(L"HOTTCBOTTOM", -1, hot([](TsGeneralData& g, int v) { g.HotFontColor.Bottom = v; }));
    integer(L"HGCOL", 0xFFFFFF, hot([](TsGeneralData& g, int v) { g.HotGlowColor = SystemColorToRGB(v); }));
    integer(L"HGSIZE", 0, hot([](TsGeneralData& g, int v) { g.HotGlowSize = uint8_t(v); }));
    integer(L"HOTCOLOR", 0xFFFFFF, hot([](TsGeneralData& g, int v) { g.HotColor = v; }));
    integer(L"HOTTRANSPARENCY", 0, hot([](TsGeneralData& g, int v) { g.HotTransparency = v; }));
    integer(L"HOTGRADIENTPERCENT", 0, hot([](TsGeneralData& g, int v) { g.HotGradientPercent = v; }));
    shared(L"HOTGRADIENTDATA", L"",
           hot([](TsGeneralData& g, const TsSharedText& v) { g.HotGradientData = v; }));
    integer(L"HOTIMAGEPERCENT", 0, hot([](TsGeneralData& g, int v) { g.HotImagePercent = v; }));

    const auto& sections = Ini.Sections();
    TGradientReader gradients;
    for (size_t i = 0; i < sections.size(); ++i) {
        TsGeneralData& g = G[i];
        if (const int first = Ini.SectionIndex(sections[i].Name); first != int(i)) {
            g = G[first];
            continue;
        }
        g.ClassName = sections[i].Name;
        if (const TacSkinOptions::TKey* p = Ini.FindKey(sections[i], L"PARENTCLASS"))
            g.ParentClass = p->Value;
        if (g.GradientData.size() < 2)
            g.GradientPercent = 0;
        else
            gradients.Read(g.GradientData, g.GradientArray);
        if (g.States >= 2) {
            if (g.HotGradientData.size() < 2)
                g.HotGradientPercent = 0;
            else
                gradients.Read(g.HotGradientData, g.HotGradientArray);
        } else {
            g.HotFontColor = TsFontColor{0, 0, 0, 0, 0};
        }
        CopyStates(g);
    }
}

// The record of a section that gives none of its values: every key at its default.
TsGeneralData DefaultSection(const String& Name)
{
    TacSkinOptions one;
    one.SetText(L"[" + Name + L"]");
    TsGeneralData g;
    if (one.Sections().size() == 1)
        ReadSections(one, &g);
    g.ClassName = Name;
    return g;
}

void CopyStates(TsGeneralData& G)
{
    TsGenState& n = G.Props[0];
    n.Color = G.Color;
    n.FontColor = G.FontColor;
    n.GlowColor = G.GlowColor;
    n.GlowSize = G.GlowSize;
    n.GradientPercent = G.GradientPercent;
    n.GradientData = G.GradientData;
    n.GradientArray = G.GradientArray;
    n.ImagePercent = G.ImagePercent;
    n.Transparency = G.Transparency;
    if (G.States < 2) {
        G.Props[1] = n;
        return;
    }
    TsGenState& h = G.Props[1];
    h.Color = G.HotColor;
    h.FontColor = G.HotFontColor;
    h.GlowColor = G.HotGlowColor;
    h.GlowSize = G.HotGlowSize;
    h.GradientPercent = G.HotGradientPercent;
    h.GradientData = G.HotGradientData;
    h.GradientArray = G.HotGradientArray;
    h.ImagePercent = G.HotImagePercent;
    h.Transparency = G.HotTransparency;
}

double ReadVersion(const String& Text)
{
    std::string s = WideToAnsi(Trim(Text));
    double v = 0;
    auto r = std::from_chars(s.data(), s.data() + s.size(), v);
    return r.ec == std::errc() ? v : 0;
}

} // namespace

void TsSkinManager::LoadAllGeneralData()
{
    if (CurrentSkinOptions) {
        const TacSkinOptions& ini = *CurrentSkinOptions;
        TsSkinData& d = *SkinData;
        auto i16 = [&](const wchar_t* Key, int Default) {
            return int16_t(ini.ReadInteger(GlobalInfo, Key, Default));
        };
        auto strict = [&](const wchar_t* Key, const wchar_t* Default) {
            return int16_t(OptionToInt(ini.ReadString(GlobalInfo, Key, Default)));
        };
        d.Version = ReadVersion(ini.ReadString(GlobalInfo, L"VERSION", L"0"));
        d.Author = ini.ReadString(GlobalInfo, L"AUTHOR", String());
        d.Description = ini.ReadString(GlobalInfo, L"DESCRIPTION", String());
        d.ExBorderWidth = i16(L"BORDERWIDTH", 4);
        d.ExTitleHeight = i16(L"TITLEHEIGHT", 30);
        d.ExMaxHeight = i16(L"MAXHEIGHT", 0);
        if (d.ExMaxHeight == 0)
            d.ExMaxHeight = d.ExTitleHeight;
        d.ExContentOffs = i16(L"FORMOFFSET", GetSystemMetrics(SM_CXFRAME));
        d.ExShadowOffs = i16(L"ALIGNOFFSET", 0);
        d.ExCenterOffs = i16(L"CENTEROFFSET", 0);
        d.ExDrawMode = i16(L"BORDERMODE", 0);
        d.Shadow1Color = ini.ReadInteger(GlobalInfo, L"SHADOW1COLOR", 0);
        d.Shadow1Offset = strict(L"SHADOW1OFFSET", L"0");
        d.Shadow1Blur = strict(L"SHADOW1BLUR", L"-1");
        d.Shadow1Transparency = strict(L"SHADOW1TRANSPARENCY", L"0");
        d.BISpacing = i16(L"BISPACE", 0);
        d.BIVAlign = i16(L"BIVALIGN", 0);
        d.BIRightMargin = i16(L"BIRIGHT", 0);
        d.BILeftMargin = i16(L"BILEFT", 0);
        d.BITopMargin = i16(L"BITOP", 0);
        d.BorderColor = ini.ReadInteger(GlobalInfo, L"BORDERCOLOR", 0);
        d.BIKeepHUE = i16(L"BIKEEPHUE", 0);
        d.BICloseGlow = strict(L"BICONCLOSEGLOW", L"0");
        d.BICloseGlowMargin = strict(L"BICONCLOSEGLOWMARGIN", L"0");
        d.BIMaxGlow = strict(L"BICONMAXGLOW", L"0");
        d.BIMaxGlowMargin = strict(L"BICONMAXGLOWMARGIN", L"0");
        d.BIMinGlow = strict(L"BICONMINGLOW", L"0");
        d.BIMinGlowMargin = strict(L"BICONMINGLOWMARGIN", L"0");
        CheckVersion();
    }
    gd.clear();
    TacSkinOptions common;
    if (FCommonSections->Count() > 0) {
        std::vector<String> lines;
        for (int i = 0; i < FCommonSections->Count(); ++i)
            lines.push_back(FCommonSections->Get(i));
        common.SetText(lines);
    }
    // Made once at its final size: the records are large, and moving them as the array grows would cost
    // the load its time and twice their memory.
    const size_t sections = CurrentSkinOptions ? CurrentSkinOptions->Sections().size() : 0;
    gd.reserve(sections + common.Sections().size());
    gd.resize(sections);
    if (sections > 0)
        ReadSections(*CurrentSkinOptions, gd.data());
    MergeCommonSections(common);
    // The records hold all the options text gave them: it goes before the indexes over the records are
    // built, so a load never holds the text, the records and the indexes at once.
    CurrentSkinOptions.reset();
    InitMaskIndexes();
    ChangeSkinHue(FHueOffset);
    ChangeSkinSaturation(FSaturation);
}

void TsSkinManager::MergeCommonSections(const TacSkinOptions& Common)
{
    // Sections by their names in capitals, made when a common section first names a parent.
    std::unordered_map<String, int> upper;
    std::unordered_set<String> merged;
    for (const TacSkinOptions::TSection& s : Common.Sections()) {
        const String n(s.Name);
        if ((CurrentSkinOptions && CurrentSkinOptions->SectionIndex(n) >= 0) || !merged.insert(n).second)
            continue;
        const String parentName = UpperCase(Common.ReadString(n, L"PARENTCLASS", String()));
        if (!parentName.empty() && upper.empty())
            for (size_t i = gd.size(); i-- > 0;)
                upper[UpperCase(gd[i].ClassName)] = int(i); // the first of equal names wins
        const auto parent = parentName.empty() ? upper.end() : upper.find(parentName);
        const TsGeneralData base = parent != upper.end() ? gd[size_t(parent->second)] : DefaultSection(n);
        TsGeneralData g = base;
        g.ClassName = n;
        g.ParentClass = Common.ReadString(n, L"PARENTCLASS", String());
        auto integer = [&](const wchar_t* Key, int Inherited) {
            String v = Common.ReadString(n, Key, String());
            int x;
            return TryOptionToInt(v, x) && x != -1 ? x : Inherited;
        };
        // Glow values are 0 when missing; only an explicit -1 takes the parent's value.
        auto glow = [&](const wchar_t* Key, int Inherited) {
            if (!Common.ValueExists(n, Key))
                return 0;
            int x = OptionToIntDef(Common.ReadString(n, Key, String()), 0);
            return x == -1 ? Inherited : x;
        };
        auto boolean = [&](const wchar_t* Key, bool Inherited) {
            if (!Common.ValueExists(n, Key))
                return Inherited;
            String v = UpperCase(Common.ReadString(n, Key, String()));
            return v == L"1" || v == L"TRUE";
        };
        // An inherited text is the parent's own, segments and all.
        auto text = [&](const wchar_t* Key, const TsSharedText& Inherited) {
            String v = Common.ReadString(n, Key, L"?");
            return v == L"?" ? Inherited : TsSharedText(v);
        };
        g.Color = SystemColorToRGB(integer(L"COLOR", base.Color));
        g.HotColor = SystemColorToRGB(integer(L"HOTCOLOR", base.HotColor));
        g.FontColor.Color = integer(L"FONTCOLOR", base.FontColor.Color);
        g.HotFontColor.Color = integer(L"HOTFONTCOLOR", base.HotFontColor.Color);
        g.Transparency = integer(L"TRANSPARENCY", base.Transparency);
        g.HotTransparency = integer(L"HOTTRANSPARENCY", base.HotTransparency);
        g.GradientPercent = integer(L"GRADIENTPERCENT", base.GradientPercent);
        g.HotGradientPercent = integer(L"HOTGRADIENTPERCENT", base.HotGradientPercent);
        g.ImagePercent = integer(L"IMAGEPERCENT", base.ImagePercent);
        g.HotImagePercent = integer(L"HOTIMAGEPERCENT", base.HotImagePercent);
        g.GlowCount = glow(L"GLOW", base.GlowCount);
        g.GlowMargin = glow(L"GLOWMARGIN", base.GlowMargin);
        g.GlowSize = uint8_t(glow(L"GSIZE", base.GlowSize));
        g.HotGlowSize = uint8_t(glow(L"HGSIZE", base.HotGlowSize));
        g.GiveOwnFont = boolean(L"GIVEOWNFONT", base.GiveOwnFont);
        g.ShowFocus = boolean(L"SHOWFOCUS", base.ShowFocus);
        g.GradientData = text(L"GRADIENTDATA", base.GradientData);
        g.HotGradientData = text(L"HOTGRADIENTDATA", base.HotGradientData);
        auto parse = [](const TsSharedText& Data, const TsSharedText& Inherited, TsGradArray& Arr) {
            if (Data.size() < 2)
                Arr.clear();
            else if (&Data.Text() != &Inherited.Text() || Arr.empty())
                ParseGradientData(Data, Arr);
        };
        parse(g.GradientData, base.GradientData, g.GradientArray);
        parse(g.HotGradientData, base.HotGradientData, g.HotGradientArray);
        g.States = std::max(g.States, 2); // the hot state is always filled from the hot values
        CopyStates(g);
        if (!upper.empty())
            upper.emplace(UpperCase(n), int(gd.size()));
        gd.push_back(std::move(g));
    }
}
