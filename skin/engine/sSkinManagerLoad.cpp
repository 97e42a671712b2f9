// sSkinManager, loading: reads a skin's options text into the section, image and pattern arrays and the
// skin-wide values. Runs inside a load started by sSkinManager.cpp, which keeps the previous skin until
// this has succeeded.

#include <charconv>
#include <set>

#include "framework/Exceptions.h"
#include "framework/Files.h"
#include "framework/Imaging.h"
#include "framework/Strings.h"
#include "skin/engine/acPNG.h"
#include "skin/engine/acPixels.h"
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

// Reads a key of a section, following PARENTCLASS while the value is absent. A chain that comes back to a
// section already visited ends the search.
bool ReadInheritedRaw(const TacSkinOptions& Ini, const String& Section, const String& Key, bool Integer,
                      String& Value, bool& FromParent)
{
    std::set<String> visited;
    String current = Section;
    FromParent = false;
    while (visited.insert(current).second) {
        if (Ini.ValueExists(current, Key)) {
            String v = Ini.ReadString(current, Key, String());
            bool absent = Integer ? OptionToIntDef(v, -1) == -1 : v == L"?";
            if (!absent) {
                Value = v;
                return true;
            }
        }
        String parent = Ini.ReadString(current, L"PARENTCLASS", String());
        if (parent.empty() || parent == L"?")
            return false;
        current = parent;
        FromParent = true;
    }
    return false;
}

String ReadInheritedString(const TacSkinOptions& Ini, const String& Section, const String& Key,
                           const String& Default)
{
    String v;
    bool parent;
    return ReadInheritedRaw(Ini, Section, Key, false, v, parent) ? v : Default;
}

int ReadInheritedInteger(const TacSkinOptions& Ini, const String& Section, const String& Key, int Default)
{
    String v;
    bool parent;
    if (!ReadInheritedRaw(Ini, Section, Key, true, v, parent))
        return Default;
    int n = OptionToIntDef(v, Default);
    return parent ? SystemColorToRGB(n) : n;
}

bool ReadInheritedBool(const TacSkinOptions& Ini, const String& Section, const String& Key,
                       const String& Default)
{
    String v = UpperCase(ReadInheritedString(Ini, Section, Key, Default));
    return v == L"1" || v == L"TRUE";
}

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
int CheckedDiv(int A, int B, const String& Section, const String& Key)
{
    if (B == 0)
        throw EConvertError(L"Image " + Section + L"." + Key + L" divides by zero");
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

int StrictOrDefault(const std::vector<String>& Words, size_t Index, int Default)
{
    return Index < Words.size() ? OptionToInt(Words[Index]) : Default;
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

// Finds the picture named F in the packed skin or the skin folder and reads it as a 32-bit bitmap (PNG
// pictures by our decoder) or, with Jpg, as a JPEG picture. False when there is no such picture.
bool TsSkinManager::LoadPicture(const String& F, bool Png, bool Jpeg, std::unique_ptr<TBitmap>& Bmp,
                                std::unique_ptr<TJPEGImage>* Jpg)
{
    std::unique_ptr<TStream> owned;
    TStream* stream = nullptr;
    if (SkinIsPacked && CurrentSkinConvertor) {
        int n = std::min<int>(CurrentSkinConvertor->ImageCount, int(CurrentSkinConvertor->Files.size()));
        for (int i = 0; i < n; ++i)
            if (UpperCase(CurrentSkinConvertor->Files[size_t(i)].FileName) == F) {
                stream = CurrentSkinConvertor->Files[size_t(i)].FileStream.get();
                break;
            }
    } else {
        String path = F.find(L':') != String::npos ? F : SkinData->SkinPath + F;
        if (!F.empty() && FileExists(path)) {
            owned = std::make_unique<TFileStream>(path, fmOpenRead | fmShareDenyWrite);
            stream = owned.get();
        }
    }
    if (!stream)
        return false;
    stream->SetPosition(0);
    if (Jpeg) {
        auto jpg = std::make_unique<TJPEGImage>();
        jpg->LoadFromStream(*stream);
        if (jpg->Width() == 0)
            return false;
        *Jpg = std::move(jpg);
        return true;
    }
    std::unique_ptr<TBitmap> bmp;
    if (Png) {
        TPNGGraphic png;
        png.LoadFromStream(*stream);
        bmp = std::make_unique<TBitmap>();
        bmp->Assign(&png);
        if (bmp->PixelFormat() == pf32bit)
            ClearWhiteTransparentPixels(bmp.get());
    } else {
        bmp = std::make_unique<TBitmap>();
        bmp->LoadFromStream(*stream);
    }
    if (bmp->Width() == 0 || bmp->Height() == 0)
        return false;
    MakeOpaque32(bmp.get());
    Bmp = std::move(bmp);
    return true;
}

void TsSkinManager::FreeSkinImages()
{
    for (auto it = ma.rbegin(); it != ma.rend(); ++it)
        delete it->Bmp;
    ma.clear();
    MasterBitmap.reset();
}

void TsSkinManager::FreeSkinPatterns()
{
    pa.clear();
}

// Reads one key's value as an image reference and appends the image it names; -1 when it names none.
int TsSkinManager::AddImageFromReference(const String& S, const String& K, const String& V)
{
    TsMaskData m;
    m.ClassName = S;
    m.PropertyName = K;
    m.Manager = this;
    const wchar_t first = V[0];
    if (first == L'!') {
        static const TacCharSet bang = {'!'};
        int words = CountWords(V, bang);
        String f = ExtractWord(1, V, bang);
        if (f.find(L".BMP") == String::npos && f.find(L".PNG") == String::npos)
            return -1;
        auto word = [&](int n) { return OptionToIntDef(ExtractWord(n, V, bang), 0); };
        m.ImageCount = int16_t(word(2));
        m.MaskType = int16_t(word(3));
        int type = word(4);
        if (type < 0)
            return -1; // not a kind of image the painting knows
        m.ImgType = TacImgType(std::min(type, 4));
        std::unique_ptr<TBitmap> bmp;
        if (!LoadPicture(f, f.find(L".BMP") == String::npos, false, bmp, nullptr))
            return -1;
        m.R = TRect(0, 0, bmp->Width(), bmp->Height());
        if (words < 5) {
            m.WL = int16_t(CheckedDiv(bmp->Width(), m.ImageCount * 3, S, K));
            m.WT = int16_t(CheckedDiv(bmp->Height(), (m.MaskType + 1) * 3, S, K));
            m.WR = m.WL;
            m.WB = m.WT;
        } else {
            m.WL = int16_t(word(5));
            m.WT = int16_t(word(6));
            m.WR = int16_t(word(7));
            m.WB = int16_t(word(8));
        }
        m.DrawMode = int16_t(words >= 9 ? word(9) : 1);
        m.Bmp = bmp.release();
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
    } else if (V.find(L'#') == String::npos) {
        String u = AnsiUpperCase(V);
        if (u.find(L".BMP") == String::npos)
            return -1;
        std::unique_ptr<TBitmap> bmp;
        if (!LoadPicture(u, false, false, bmp, nullptr))
            return -1;
        m.ClassName = UpperCase(S);
        m.PropertyName = UpperCase(K);
        m.ImageCount = 3;
        m.MaskType = 1;
        m.R = TRect(0, 0, bmp->Width(), bmp->Height());
        m.WL = int16_t(bmp->Width() / 9);
        m.WT = int16_t(bmp->Height() / 6);
        m.WR = m.WL;
        m.WB = m.WT;
        m.Bmp = bmp.release();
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
        m.ClassName = UpperCase(S);
        m.PropertyName = UpperCase(K);
        m.R = TRect(lenient(rect, 0), lenient(rect, 1), lenient(rect, 2), lenient(rect, 3));
        m.ImageCount = int16_t(std::max(1, lenient(counts, 0)));
        m.MaskType = int16_t(std::max(0, lenient(counts, 1)));
        m.BorderWidth = int16_t(std::max(0, StrictOrDefault(counts, 2, 0)));
        m.DrawMode = int16_t(StrictOrDefault(counts, 3, 1));
        if (m.BorderWidth != 0) {
            m.WL = m.WT = m.WR = m.WB = m.BorderWidth;
        } else {
            m.WL = int16_t(m.R.Width() / (m.ImageCount * 3));
            m.WT = int16_t(m.R.Height() / (m.MaskType * 3 + 3));
            m.WR = m.WL;
            m.WB = m.WT;
        }
    } else {
        return -1;
    }
    ma.push_back(std::move(m));
    return int(ma.size()) - 1;
}

void TsSkinManager::LoadSkinImages()
{
    FreeSkinImages();
    if (!CurrentSkinOptions)
        return;
    const TacSkinOptions& ini = *CurrentSkinOptions;
    MasterBitmap = std::make_unique<TBitmap>();
    std::unique_ptr<TBitmap> master;
    if (LoadPicture(ini.ReadString(GlobalInfo, L"MASTERBITMAP", String()), false, false, master, nullptr))
        MasterBitmap = std::move(master);
    MasterBitmap->SetTransparentColor(TColor(0xFF00FF));

    for (const TacSkinOptions::TSection& s : ini.Sections())
        for (const TacSkinOptions::TKey& k : s.Keys) {
            if (s.Name == GlobalInfo && k.Name == L"MASTERBITMAP")
                continue;
            // Lookups read the first of two equal sections or keys, the loader every line in file order.
            if (!k.Value.empty())
                AddImageFromReference(s.Name, k.Name, k.Value);
        }

    if (FCommonSections->Count() > 0) {
        TacSkinOptions common;
        std::vector<String> lines;
        for (int i = 0; i < FCommonSections->Count(); ++i)
            lines.push_back(FCommonSections->Get(i));
        common.SetText(lines);
        for (const TacSkinOptions::TSection& s : common.Sections()) {
            if (UpperCase(s.Name) == GlobalInfo)
                continue;
            for (const TacSkinOptions::TKey& k : s.Keys) {
                String v = common.ReadString(s.Name, k.Name, L"-");
                if (v.empty())
                    continue;
                if (MasterBitmap->Empty() || v.find(L'#') == String::npos) {
                    String u = AnsiUpperCase(v);
                    if (u.find(L".BMP") == String::npos)
                        continue;
                    String path = u.find(L':') != String::npos ? u : SkinData->SkinPath + u;
                    if (!FileExists(path))
                        continue;
                    auto bmp = std::make_unique<TBitmap>();
                    TFileStream f(path, fmOpenRead | fmShareDenyWrite);
                    bmp->LoadFromStream(f);
                    if (bmp->Width() == 0)
                        continue;
                    MakeOpaque32(bmp.get());
                    // Filled as a bitmap file named in the options file, so painting can use it.
                    TsMaskData m;
                    m.ClassName = UpperCase(s.Name);
                    m.PropertyName = UpperCase(k.Name);
                    m.Manager = this;
                    m.ImageCount = 3;
                    m.MaskType = 1;
                    m.R = TRect(0, 0, bmp->Width(), bmp->Height());
                    m.WL = m.WR = int16_t(bmp->Width() / 9);
                    m.WT = m.WB = int16_t(bmp->Height() / 6);
                    m.Bmp = bmp.release();
                    ma.push_back(std::move(m));
                } else if (v != L"#") {
                    AddImageFromReference(s.Name, k.Name, v);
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
    for (const TacSkinOptions::TSection& s : CurrentSkinOptions->Sections())
        for (const TacSkinOptions::TKey& k : s.Keys) {
            String v = AnsiUpperCase(k.Value.empty() ? String(L"-") : k.Value);
            if (v.find(L".JPG") == String::npos && v.find(L".JPEG") == String::npos)
                continue;
            std::unique_ptr<TJPEGImage> jpg;
            std::unique_ptr<TBitmap> none;
            if (!LoadPicture(v, false, true, none, &jpg))
                continue;
            if (int64_t(jpg->Width()) * jpg->Height() > 899999) {
                TsPatternData p;
                p.Img = std::move(jpg);
                p.ClassName = UpperCase(s.Name);
                p.PropertyName = UpperCase(k.Name);
                pa.push_back(std::move(p));
            } else {
                auto bmp = std::make_unique<TBitmap>(jpg->Width(), jpg->Height(), pf24bit);
                bmp->Canvas()->Draw(0, 0, jpg.get());
                MakeOpaque32(bmp.get());
                TsMaskData m;
                m.Bmp = bmp.release();
                m.ClassName = UpperCase(s.Name);
                m.PropertyName = UpperCase(k.Name);
                m.ImgType = itisaTexture;
                m.ImageCount = 1;
                m.Manager = this;
                ma.push_back(std::move(m));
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
        String path = v.find(L':') != String::npos ? v : SkinData->SkinPath + v;
        if (!FileExists(path))
            continue;
        TsPatternData p;
        p.Img = std::make_unique<TJPEGImage>();
        p.Img->LoadFromFile(path);
        if (p.Img->Width() == 0)
            continue;
        pa.push_back(std::move(p));
    }
}

namespace {

void ReadGeneralData(const TacSkinOptions& Ini, const String& S, TsGeneralData& G)
{
    G.ClassName = S;
    G.ParentClass = Ini.ReadString(S, L"PARENTCLASS", String());
    G.Color = SystemColorToRGB(ReadInheritedInteger(Ini, S, L"COLOR", 0xFFFFFF));
    G.ReservedBoolean = ReadInheritedBool(Ini, S, L"RESERVEDBOOLEAN", L"0");
    G.GiveOwnFont = ReadInheritedBool(Ini, S, L"GIVEOWNFONT", L"0");
    G.GlowCount = ReadInheritedInteger(Ini, S, L"GLOW", 0);
    G.GlowMargin = ReadInheritedInteger(Ini, S, L"GLOWMARGIN", 0);
    G.FontColor.Color = ReadInheritedInteger(Ini, S, L"FONTCOLOR", 0);
    G.FontColor.Left = ReadInheritedInteger(Ini, S, L"TCLEFT", -1);
    G.FontColor.Top = ReadInheritedInteger(Ini, S, L"TCTOP", -1);
    G.FontColor.Right = ReadInheritedInteger(Ini, S, L"TCRIGHT", -1);
    G.FontColor.Bottom = ReadInheritedInteger(Ini, S, L"TCBOTTOM", -1);
    G.Transparency = ReadInheritedInteger(Ini, S, L"TRANSPARENCY", 0);
    G.GradientPercent = ReadInheritedInteger(Ini, S, L"GRADIENTPERCENT", 0);
    G.ImagePercent = ReadInheritedInteger(Ini, S, L"IMAGEPERCENT", 0);
    G.GradientData = ReadInheritedString(Ini, S, L"GRADIENTDATA", L" ");
    if (G.GradientData.size() < 2)
        G.GradientPercent = 0;
    else
        ParseGradientData(G.GradientData, G.GradientArray);
    G.ShowFocus = ReadInheritedBool(Ini, S, L"SHOWFOCUS", L"0");
    G.FadingEnabled = ReadInheritedBool(Ini, S, L"FADINGENABLED", L"0");
    G.FadingIterations = ReadInheritedInteger(Ini, S, L"FADINGITERATIONS", 5);
    G.GlowColor = SystemColorToRGB(ReadInheritedInteger(Ini, S, L"GCOL", 0xFFFFFF));
    G.GlowSize = uint8_t(ReadInheritedInteger(Ini, S, L"GSIZE", 0));
    G.States = ReadInheritedInteger(Ini, S, L"STATES", 4);
    if (G.States >= 2) {
        G.HotFontColor.Color = ReadInheritedInteger(Ini, S, L"HOTFONTCOLOR", 0);
        G.HotFontColor.Left = ReadInheritedInteger(Ini, S, L"HOTTCLEFT", -1);
        G.HotFontColor.Top = ReadInheritedInteger(Ini, S, L"HOTTCTOP", -1);
        G.HotFontColor.Right = ReadInheritedInteger(Ini, S, L"HOTTCRIGHT", -1);
        G.HotFontColor.Bottom = ReadInheritedInteger(Ini, S, L"HOTTCBOTTOM", -1);
        G.HotGlowColor = SystemColorToRGB(ReadInheritedInteger(Ini, S, L"HGCOL", 0xFFFFFF));
        G.HotGlowSize = uint8_t(ReadInheritedInteger(Ini, S, L"HGSIZE", 0));
        G.HotColor = ReadInheritedInteger(Ini, S, L"HOTCOLOR", 0xFFFFFF);
        G.HotTransparency = ReadInheritedInteger(Ini, S, L"HOTTRANSPARENCY", 0);
        G.HotGradientPercent = ReadInheritedInteger(Ini, S, L"HOTGRADIENTPERCENT", 0);
        G.HotGradientData = ReadInheritedString(Ini, S, L"HOTGRADIENTDATA", String());
        if (G.HotGradientData.size() < 2)
            G.HotGradientPercent = 0;
        else
            ParseGradientData(G.HotGradientData, G.HotGradientArray);
        G.HotImagePercent = ReadInheritedInteger(Ini, S, L"HOTIMAGEPERCENT", 0);
    } else {
        G.HotFontColor = TsFontColor{0, 0, 0, 0, 0};
    }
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
    if (CurrentSkinOptions)
        for (const TacSkinOptions::TSection& s : CurrentSkinOptions->Sections()) {
            TsGeneralData g;
            ReadGeneralData(*CurrentSkinOptions, s.Name, g);
            CopyStates(g);
            gd.push_back(std::move(g));
        }
    MergeCommonSections();
    InitMaskIndexes();
    ChangeSkinHue(FHueOffset);
    ChangeSkinSaturation(FSaturation);
}

void TsSkinManager::MergeCommonSections()
{
    if (FCommonSections->Count() == 0)
        return;
    TacSkinOptions common;
    std::vector<String> lines;
    for (int i = 0; i < FCommonSections->Count(); ++i)
        lines.push_back(FCommonSections->Get(i));
    common.SetText(lines);
    for (const TacSkinOptions::TSection& s : common.Sections()) {
        const String& n = s.Name;
        if (GetSkinIndex(n) >= 0)
            continue;
        String parentName = UpperCase(common.ReadString(n, L"PARENTCLASS", String()));
        const TsGeneralData* parent = nullptr;
        for (const TsGeneralData& g : gd)
            if (!parentName.empty() && UpperCase(g.ClassName) == parentName) {
                parent = &g;
                break;
            }
        TsGeneralData base;
        if (parent)
            base = *parent;
        else
            ReadGeneralData(TacSkinOptions(), n, base);
        TsGeneralData g = base;
        g.ClassName = n;
        g.ParentClass = common.ReadString(n, L"PARENTCLASS", String());
        auto integer = [&](const wchar_t* Key, int Inherited) {
            String v = common.ReadString(n, Key, String());
            int x;
            return TryOptionToInt(v, x) && x != -1 ? x : Inherited;
        };
        // Glow values are 0 when missing; only an explicit -1 takes the parent's value.
        auto glow = [&](const wchar_t* Key, int Inherited) {
            if (!common.ValueExists(n, Key))
                return 0;
            int x = OptionToIntDef(common.ReadString(n, Key, String()), 0);
            return x == -1 ? Inherited : x;
        };
        auto boolean = [&](const wchar_t* Key, bool Inherited) {
            if (!common.ValueExists(n, Key))
                return Inherited;
            String v = UpperCase(common.ReadString(n, Key, String()));
            return v == L"1" || v == L"TRUE";
        };
        auto text = [&](const wchar_t* Key, const String& Inherited) {
            String v = common.ReadString(n, Key, L"?");
            return v == L"?" ? Inherited : v;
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
        g.GradientArray.clear();
        g.HotGradientArray.clear();
        if (g.GradientData.size() > 1)
            ParseGradientData(g.GradientData, g.GradientArray);
        if (g.HotGradientData.size() > 1)
            ParseGradientData(g.HotGradientData, g.HotGradientArray);
        g.States = std::max(g.States, 2); // the hot state is always filled from the hot values
        CopyStates(g);
        gd.push_back(std::move(g));
    }
}
