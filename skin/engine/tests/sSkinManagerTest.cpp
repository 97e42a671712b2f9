// Tests of the skin manager: where a skin comes from, the options keys and their defaults, image references,
// lookups with parent sections, recolouring, announcements to forms, and what a failed load leaves.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <memory>

#include "framework/ExtCtrls.h"
#include "framework/Forms.h"
#include "framework/Imaging.h"
#include "framework/testing/HeapPeak.h"
#include "framework/testing/HostLinks.h"
#include "skin/engine/acSkinFiles.h"
#include "skin/engine/acntUtils.h"
#include "skin/engine/sCommonData.h"
#include "skin/engine/sGraphUtils.h"
#include "skin/engine/sMessages.h"
#include "skin/engine/sSkinManager.h"
#include "skin/engine/sSkinOptions.h"
#include "skin/engine/tests/SkinTestKit.h"
#include "skin/window_skinning/sSkinProvider.h"

namespace {

// Every skin here that does not bring its own picture uses this 64 x 32 master bitmap. Its size is
// behind the numbers checked further down, such as the rectangle (0, 0, 64, 32) and the widths 64
// / 6 and 64 / 3.
const std::vector<uint8_t>& Master()
{
    static const std::vector<uint8_t> m = MasterBmpBytes(64, 32, 0x336699);
    return m;
}

// A hidden form that counts the skin commands the manager broadcasts.
struct TSkinWatcher {
    std::unique_ptr<TForm> Form = std::make_unique<TForm>(nullptr);
    // Commands received, by number. Reading a command that never came adds it with 0, so a check
    // for "none" needs no lookup first.
    std::map<int, int> Count;
    // Runs inside the manager's broadcast, after the command is counted; a test uses it to act as
    // the skinned control on the form would.
    std::function<void(uint16_t)> OnCommand;
    TSkinWatcher()
    {
        Form->SetBounds(-2000, -2000, 100, 100);
        auto old = Form->WindowProc;
        // Skin commands end here with result 0 and never reach the form's own handling, so the
        // form stays a plain listener. Everything else goes to the old procedure, which the lambda
        // holds by value.
        Form->WindowProc = [this, old](TMessage& M) {
            if (M.Msg == SM_ALPHACMD) {
                uint16_t c = SkinCommandOf(M.WParam);
                ++Count[c];
                if (OnCommand)
                    OnCommand(c);
                M.Result = 0;
                return;
            }
            old(M);
        };
        // The window is made before any load, since a windowed control without a handle is passed
        // over by the skin commands.
        Form->HandleNeeded();
    }
};

// A manager over a temporary skin directory, with its messages caught.
struct TManagerFixture : ::testing::Test {
    // Declared before the manager, so the folder exists for as long as the manager may read from
    // it.
    TTempSkinDir Skins;
    std::vector<String> Messages;
    std::unique_ptr<TsSkinManager> M;
    void SetUp() override
    {
        // Refusals and notices land in Messages instead of opening a box that would halt the run.
        // Most tests read this list: empty means the load had nothing to say, one entry means one
        // refusal.
        SkinMessageBox = [this](const String& T) { Messages.push_back(T); };
        M = std::make_unique<TsSkinManager>(nullptr);
        // The manager stays off while the directory and the name are set, so the first load
        // happens in Load() and is announced once.
        M->SetActive(false);
        M->SetSkinDirectory(Skins.Dir);
    }
    void TearDown() override
    {
        // The manager goes while the message hook is still in place; only then is the hook taken
        // away, because it points at this fixture and the fixture is about to end.
        M.reset();
        SkinMessageBox = nullptr;
    }
    void Load(const String& Name)
    {
        // With the manager off, the name is only noted and SetActive(true) reads the skin. With
        // the manager already on, SetSkinName reads it by itself, which is why later steps of the
        // tests call only that, even to read the same name again.
        M->SetSkinName(Name);
        M->SetActive(true);
    }
    const TsGeneralData& Section(const String& Name)
    {
        // Returns a reference into the manager's own array, so it holds only until the next load
        // replaces that array.
        int i = M->GetSkinIndex(Name);
        EXPECT_GE(i, 0) << "no section";
        // EXPECT_GE does not leave the function, so a missing section still needs something to
        // refer to; a static object outlives the call.
        static TsGeneralData none;
        return i >= 0 ? M->gd[size_t(i)] : none;
    }
    void AddStored(const String& Name, const std::string& Options)
    {
        TsStoredSkin* s = M->InternalSkins()->Add();
        s->Name = Name;
        // A stored skin takes the same bytes as a packed file, so one builder serves both.
        auto b = TTempSkinDir::PackedBytes(Options, Master());
        s->ReadData(b.data(), b.size());
    }
};

std::string Colour(const std::string& Section, int C)
{
    // Gives a section one recognisable number; tests use it to tell which of several equally named
    // skins was really read.
    return "[" + Section + "]\r\nCOLOR=" + std::to_string(C) + "\r\n";
}

TEST_F(TManagerFixture, SkinIsTakenFromPackedFileThenFolderThenStoredSkin)
{
    // Four sources carry the marks 1 to 4, three of them under the same name. Each step below
    // removes the source that won, so the mark shows which one is next in line.
    Skins.Packed(L"Blue", SkinOptions("", Colour("MARK", 1)), Master());
    Skins.Folder(L"Blue", SkinOptions("", Colour("MARK", 2)), Master());
    AddStored(L"Blue", SkinOptions("", Colour("MARK", 3)));
    AddStored(L"Other", SkinOptions("", Colour("MARK", 4)));
    TSkinWatcher w;
    Load(L"Blue");
    EXPECT_EQ(Section(L"MARK").Color, 1);
    EXPECT_TRUE(M->SkinIsPacked);
    EXPECT_EQ(w.Count[scSkinChanged], 1);
    EXPECT_TRUE(M->SkinData->Active);

    DeleteFileW((Skins.Dir + L"\\Blue.asz").c_str());
    // Setting the name it already has reads the skin again; without that, the deletion of the
    // packed file would go unnoticed.
    M->SetSkinName(L"Blue");
    EXPECT_EQ(Section(L"MARK").Color, 2);
    EXPECT_FALSE(M->SkinIsPacked);
    EXPECT_EQ(M->SkinData->SkinPath, Skins.Dir + L"\\Blue\\");

    TTempSkinDir::RemoveTree(Skins.Dir + L"\\Blue");
    M->SetSkinName(L"Blue");
    EXPECT_EQ(Section(L"MARK").Color, 3);
    EXPECT_TRUE(M->SkinIsPacked);
    EXPECT_TRUE(M->SkinData->SkinPath.empty());

    // No source has this name, so the first stored skin is taken and the name changes with it.
    // "Blue" was added before "Other", hence mark 3 and not 4.
    M->SetSkinName(L"Nowhere");
    EXPECT_EQ(M->SkinName(), L"Blue") << "the first stored skin";
    EXPECT_EQ(Section(L"MARK").Color, 3);
    // One announcement for each of the four loads, the fallback included.
    EXPECT_EQ(w.Count[scSkinChanged], 4);
    EXPECT_TRUE(Messages.empty());
}

TEST_F(TManagerFixture, NoSkinAnywhereSwitchesTheManagerOffAndRemovesTheSkin)
{
    TSkinWatcher w;
    Load(L"Missing");
    // With no stored skin to fall back on, the manager switches itself off. The forms hear one
    // removal and no change, so they drop their skin instead of looking for sections in an empty
    // array.
    EXPECT_FALSE(M->Active());
    EXPECT_FALSE(M->SkinData->Active);
    EXPECT_TRUE(M->gd.empty());
    EXPECT_EQ(w.Count[scSkinChanged], 0);
    EXPECT_EQ(w.Count[scSkinRemoved], 1);
}

TEST_F(TManagerFixture, FailedLoadKeepsThePreviousSkinAndAnnouncesNothing)
{
    // BOXCHECKED is this skin's only image, so its index is 0. That gives the checks after each
    // refusal a derived value to compare as well as the raw arrays.
    Skins.Folder(L"Good", SkinOptions("BOXCHECKED=@0000@0000@0010@0010@1@0", Colour("MARK", 7)), Master());
    struct TCase {
        const char* Name;
        // A string and not a char pointer, because the binary case holds zero bytes; its length is
        // given explicitly so that it is not cut at the first one.
        std::string Options;
        const wchar_t* MessagePart;
    } cases[] = {
        {"strict", SkinOptions("SHADOW1OFFSET=abc"), L"abc"},
        {"column", SkinOptions("", "[X]\r\nM=@00x0@0000@0010@0010@1@0\r\n"), L"column"},
        {"short", SkinOptions("", "[X]\r\nM=@0000@0000\r\n"), L"too short"},
        {"bang zero count", SkinOptions("", "[X]\r\nM=!MASTER.BMP!0!0!0\r\n"), L"divides by zero"},
        {"bang mask -1", SkinOptions("", "[X]\r\nM=!MASTER.BMP!1!-1!0\r\n"), L"divides by zero"},
        {"border zero count",
         SkinOptions("", "[X]\r\nM=^0000^0000^0009^0009^0000^0000^0000^0000^0^0^0^0\r\n"),
         L"divides by zero"},
        // Numbers that would wrap in the 16-bit image fields: no frames, or mask type -1.
        {"free count wraps", SkinOptions("", "[X]\r\nM=a (0,0,12,12) (65536,0,0,1) #\r\n"), L"out of range"},
        {"free mask wraps", SkinOptions("", "[X]\r\nM=a (0,0,12,12) (1,65535,2,1) #\r\n"), L"out of range"},
        {"bang mask -1 with widths",
         SkinOptions("", "[FORM]\r\nBORDERSMASK=!MASTER.BMP!1!-1!0!2!2!2!2!1\r\n"), L"negative mask type"},
        {"bang mask wraps", SkinOptions("", "[FORM]\r\nBORDERSMASK=!MASTER.BMP!1!65535!0!2!2!2!2!1\r\n"),
         L"out of range"},
        {"empty", "", L"no sections"},
        {"binary", std::string("\x89PNG\x00\x01\xFF\xFE\x00garbage=1\r\n\x00", 22), L"no sections"},
    };
    for (const TCase& c : cases) {
        // The case's position in the array names its folder, here and in the loop below, so Bad0
        // belongs to "strict".
        String name = L"Bad" + std::to_wstring(&c - cases);
        Skins.Folder(name, c.Options, Master());
    }
    TSkinWatcher w;
    Load(L"Good");
    ASSERT_EQ(w.Count[scSkinChanged], 1);
    // The number of images before the first refusal; a refused load that left even one image
    // behind would change it.
    const int images = int(M->ma.size());
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        Messages.clear();
        M->SetSkinName(L"Bad" + std::to_wstring(&c - cases));
        EXPECT_EQ(M->SkinName(), L"Good");
        // Exactly one message per refusal, and the skin in use is untouched in each of its parts:
        // name, sections, images, derived indexes and master bitmap.
        ASSERT_EQ(Messages.size(), 1u);
        EXPECT_NE(Messages[0].find(c.MessagePart), String::npos) << WideToAnsi(Messages[0]);
        EXPECT_EQ(Section(L"MARK").Color, 7);
        EXPECT_EQ(int(M->ma.size()), images);
        EXPECT_EQ(M->ConstData.CheckBoxChecked, 0);
        EXPECT_TRUE(M->SkinData->Active);
        EXPECT_FALSE(M->MasterBitmap->Empty());
        // The flag that marks a running load has to fall on the refused path too, or the program
        // would go on believing that a load is under way.
        EXPECT_FALSE(SkinLoading);
    }
    // Still the one announcement of the good skin, after all the refusals: forms are not told to
    // repaint when nothing has changed.
    EXPECT_EQ(w.Count[scSkinChanged], 1);
}

TEST_F(TManagerFixture, GlobalInfoKeysAndTheirDefaults)
{
    struct TCase {
        const char* Key;
        const char* Value;
        // Returns double so that one table can hold the fractional version next to the
        // whole-number fields; the whole numbers used here are exact in a double.
        std::function<double(const TsSkinData&)> Get;
        // Default is what a skin without the key gives, Read what the text in Value becomes.
        // Hexadecimal is accepted: TITLEHEIGHT 0x14 reads as 20.
        double Default, Read;
    } cases[] = {
        {"VERSION", "7.57", [](auto& d) { return d.Version; }, 0, 7.57},
        {"BORDERWIDTH", "6", [](auto& d) { return d.ExBorderWidth; }, 4, 6},
        {"TITLEHEIGHT", "0x14", [](auto& d) { return d.ExTitleHeight; }, 30, 20},
        {"MAXHEIGHT", "22", [](auto& d) { return d.ExMaxHeight; }, 30, 22},
        {"FORMOFFSET", "3", [](auto& d) { return d.ExContentOffs; }, double(GetSystemMetrics(SM_CXFRAME)), 3},
        {"ALIGNOFFSET", "2", [](auto& d) { return d.ExShadowOffs; }, 0, 2},
        {"CENTEROFFSET", "2", [](auto& d) { return d.ExCenterOffs; }, 0, 2},
        {"BORDERMODE", "1", [](auto& d) { return d.ExDrawMode; }, 0, 1},
        {"SHADOW1COLOR", "255", [](auto& d) { return d.Shadow1Color; }, 0, 255},
        {"SHADOW1OFFSET", "3", [](auto& d) { return d.Shadow1Offset; }, 0, 3},
        {"SHADOW1BLUR", "5", [](auto& d) { return d.Shadow1Blur; }, -1, 5},
        {"SHADOW1TRANSPARENCY", "40", [](auto& d) { return d.Shadow1Transparency; }, 0, 40},
        {"BISPACE", "1", [](auto& d) { return d.BISpacing; }, 0, 1},
        {"BIVALIGN", "1", [](auto& d) { return d.BIVAlign; }, 0, 1},
        {"BIRIGHT", "1", [](auto& d) { return d.BIRightMargin; }, 0, 1},
        {"BILEFT", "1", [](auto& d) { return d.BILeftMargin; }, 0, 1},
        {"BITOP", "1", [](auto& d) { return d.BITopMargin; }, 0, 1},
        {"BORDERCOLOR", "0xFF", [](auto& d) { return d.BorderColor; }, 0, 255},
        {"BIKEEPHUE", "2", [](auto& d) { return d.BIKeepHUE; }, 0, 2},
        {"BICONCLOSEGLOW", "1", [](auto& d) { return d.BICloseGlow; }, 0, 1},
        {"BICONCLOSEGLOWMARGIN", "1", [](auto& d) { return d.BICloseGlowMargin; }, 0, 1},
        {"BICONMAXGLOW", "1", [](auto& d) { return d.BIMaxGlow; }, 0, 1},
        {"BICONMAXGLOWMARGIN", "1", [](auto& d) { return d.BIMaxGlowMargin; }, 0, 1},
        {"BICONMINGLOW", "1", [](auto& d) { return d.BIMinGlow; }, 0, 1},
        {"BICONMINGLOWMARGIN", "1", [](auto& d) { return d.BIMinGlowMargin; }, 0, 1},
    };
    // One skin sets all the keys together, so a key stored in another key's field would show as a
    // wrong value there.
    std::string all;
    for (const TCase& c : cases)
        all += std::string(c.Key) + "=" + c.Value + "\r\n";
    Skins.Folder(L"Set", "[GLOBALINFO]\r\nMASTERBITMAP=MASTER.BMP\r\n" + all, Master());
    Skins.Folder(L"Empty", "[GLOBALINFO]\r\n", Master());
    // The skin without keys comes first and is checked against the defaults, then the full one is
    // loaded over it.
    Load(L"Empty");
    for (const TCase& c : cases)
        EXPECT_DOUBLE_EQ(c.Get(*M->SkinData), c.Default) << c.Key;
    M->SetSkinName(L"Set");
    for (const TCase& c : cases)
        EXPECT_DOUBLE_EQ(c.Get(*M->SkinData), c.Read) << c.Key;
    // A missing version, read as 0, and 7.57 both load without a notice.
    EXPECT_EQ(Messages.size(), 0u);
}

TEST_F(TManagerFixture, SectionKeysTheirDefaultsAndInheritance)
{
    struct TCase {
        const char* Key;
        const char* Value;
        // Takes the value from wherever the load puts it: some hot keys are read back from
        // Props[1], the copy for the hot state. GSIZE keeps only the low byte, so 0x105 becomes 5.
        std::function<int(const TsGeneralData&)> Get;
        int Default, Read;
    } cases[] = {
        {"COLOR", "255", [](auto& g) { return g.Color; }, 0xFFFFFF, 255},
        {"RESERVEDBOOLEAN", "TRUE", [](auto& g) { return int(g.ReservedBoolean); }, 0, 1},
        {"GIVEOWNFONT", "1", [](auto& g) { return int(g.GiveOwnFont); }, 0, 1},
        {"GLOW", "3", [](auto& g) { return g.GlowCount; }, 0, 3},
        {"GLOWMARGIN", "2", [](auto& g) { return g.GlowMargin; }, 0, 2},
        {"FONTCOLOR", "0x102030", [](auto& g) { return g.FontColor.Color; }, 0, 0x102030},
        {"TCLEFT", "5", [](auto& g) { return g.FontColor.Left; }, -1, 5},
        {"TCTOP", "5", [](auto& g) { return g.FontColor.Top; }, -1, 5},
        {"TCRIGHT", "5", [](auto& g) { return g.FontColor.Right; }, -1, 5},
        {"TCBOTTOM", "5", [](auto& g) { return g.FontColor.Bottom; }, -1, 5},
        {"TRANSPARENCY", "30", [](auto& g) { return g.Transparency; }, 0, 30},
        {"GRADIENTPERCENT", "50", [](auto& g) { return g.GradientPercent; }, 0, 50},
        {"IMAGEPERCENT", "20", [](auto& g) { return g.ImagePercent; }, 0, 20},
        {"GRADIENTDATA", "255;65280;100;0;0", [](auto& g) { return int(g.GradientArray.size()); }, 0, 1},
        {"SHOWFOCUS", "1", [](auto& g) { return int(g.ShowFocus); }, 0, 1},
        {"FADINGENABLED", "1", [](auto& g) { return int(g.FadingEnabled); }, 0, 1},
        {"FADINGITERATIONS", "9", [](auto& g) { return g.FadingIterations; }, 5, 9},
        {"GCOL", "7", [](auto& g) { return g.GlowColor; }, 0xFFFFFF, 7},
        {"GSIZE", "0x105", [](auto& g) { return int(g.GlowSize); }, 0, 5},
        {"STATES", "3", [](auto& g) { return g.States; }, 4, 3},
        {"HOTFONTCOLOR", "9", [](auto& g) { return g.HotFontColor.Color; }, 0, 9},
        {"HOTTCLEFT", "9", [](auto& g) { return g.HotFontColor.Left; }, -1, 9},
        {"HOTTCBOTTOM", "9", [](auto& g) { return g.HotFontColor.Bottom; }, -1, 9},
        {"HGCOL", "9", [](auto& g) { return g.HotGlowColor; }, 0xFFFFFF, 9},
        {"HGSIZE", "9", [](auto& g) { return int(g.HotGlowSize); }, 0, 9},
        {"HOTCOLOR", "9", [](auto& g) { return g.Props[1].Color; }, 0xFFFFFF, 9},
        {"HOTTRANSPARENCY", "9", [](auto& g) { return g.Props[1].Transparency; }, 0, 9},
        {"HOTIMAGEPERCENT", "9", [](auto& g) { return g.HotImagePercent; }, 0, 9},
    };
    // CHILD names SET as its parent and writes TCLEFT=-1. For that key -1 means "not given", so
    // the child must still end with the parent's 5.
    std::string set = "[SET]\r\n", child = "[CHILD]\r\nPARENTCLASS=SET\r\nTCLEFT=-1\r\n";
    for (const TCase& c : cases)
        set += std::string(c.Key) + "=" + c.Value + "\r\n";
    Skins.Folder(L"S",
                 SkinOptions("", set + child +
                                     "[EMPTY]\r\n[SELF]\r\nPARENTCLASS=SELF\r\n"
                                     "[A]\r\nPARENTCLASS=B\r\n[B]\r\nPARENTCLASS=A\r\n"
                                     "[ONE]\r\nSTATES=1\r\nCOLOR=44\r\nHOTCOLOR=55\r\n"
                                     "[SHORTGRAD]\r\nGRADIENTPERCENT=50\r\nGRADIENTDATA=1\r\n"),
                 Master());
    // One load covers the defaults, the direct values, the inherited ones, and the two loops: a
    // section that is its own parent, and the pair A and B.
    Load(L"S");
    for (const TCase& c : cases) {
        EXPECT_EQ(c.Get(Section(L"EMPTY")), c.Default) << c.Key;
        EXPECT_EQ(c.Get(Section(L"SET")), c.Read) << c.Key;
        EXPECT_EQ(c.Get(Section(L"CHILD")), c.Read) << "inherited " << c.Key;
        // A section that leads back to itself has nothing to inherit; it ends with the defaults,
        // and the load comes to an end.
        EXPECT_EQ(c.Get(Section(L"SELF")), c.Default) << c.Key;
        EXPECT_EQ(c.Get(Section(L"A")), c.Default) << c.Key;
    }
    const TsGeneralData& one = Section(L"ONE");
    // With a single state there is no hot look. The given HOTCOLOR 55 is dropped, and the hot copy
    // repeats the normal colour 44, so painting state 1 looks like state 0.
    EXPECT_EQ(one.HotColor, 0);
    EXPECT_EQ(one.Props[1].Color, 44);
    // A gradient piece is five numbers, as in 255;65280;100;0;0. One number makes no piece, and
    // the percentage falls to 0 with it, so nobody paints a gradient that has no data.
    EXPECT_EQ(Section(L"SHORTGRAD").GradientPercent, 0);
    // The parent's name stays readable after its values have been taken over.
    EXPECT_EQ(Section(L"CHILD").ParentClass, L"SET");
}

TEST_F(TManagerFixture, ImageReferencesOfEveryForm)
{
    Skins.Folder(L"S",
                 SkinOptions("", "[X]\r\n"
                                 "GLYPH=@0001@0002@0031@0012@3@1\r\n"
                                 "BORDER=^0000^0000^0003^0003^0000^0000^0000^0000^1^0^1^0\r\n"
                                 "BORDER2=^0000^0000^0003^0003^0000^0000^0000^0000^1^0^1^2\r\n"
                                 "TEX=~0000~0000~0008~0008~02~1\r\n"
                                 "FILE=!MASTER.BMP!2!1!7\r\n"
                                 "LOWER=!master.bmp!1!0!0\r\n"
                                 "OWN=master.bmp\r\n"
                                 "FREE=#x (0, 0, 30, 12) (3, 1, 2, 0)\r\n"
                                 "NEGATIVE=!MASTER.BMP!1!0!-2\r\n"
                                 "NOTHING=#\r\n"
                                 "TEXT=hello\r\n"),
                 Master());
    Load(L"S");
    ASSERT_TRUE(Messages.empty()) << WideToAnsi(Messages[0]);
    // Returns a pointer into the image array, or null when the section has no image under that
    // key. It is good until the next load.
    auto mask = [&](const wchar_t* Section, const wchar_t* Key) -> const TsMaskData* {
        int i = M->GetMaskIndex(Section, Key);
        return i >= 0 ? &M->ma[size_t(i)] : nullptr;
    };
    const TsMaskData* g = mask(L"X", L"GLYPH");
    ASSERT_TRUE(g);
    EXPECT_EQ(g->ImgType, itisaGlyph);
    EXPECT_EQ(g->R, TRect(1, 2, 31, 12));
    // The rectangle is 30 pixels wide and holds 3 frames, so a frame is 10 wide. It is 10 high,
    // and mask type 1 puts a mask below the picture, so a frame is 5 high.
    EXPECT_EQ(MaskFrameWidth(*g), 10);
    EXPECT_EQ(MaskFrameHeight(*g), 5);
    const TsMaskData* b = mask(L"X", L"BORDER");
    ASSERT_TRUE(b);
    // The four border widths are written as 0 and so come from the picture: 3 pixels wide and one
    // frame gives 3 / 3 = 1.
    EXPECT_EQ(b->WL, 1);
    EXPECT_EQ(b->WT, 1);
    // Same picture as BORDER, but the last number is 2, and that becomes the width.
    EXPECT_EQ(mask(L"X", L"BORDER2")->WL, 2);
    const TsMaskData* t = mask(L"X", L"TEX");
    ASSERT_TRUE(t);
    EXPECT_EQ(t->ImgType, itisaTexture);
    // The two numbers after the rectangle, 02 and 1, are the draw mode and the mask type.
    EXPECT_EQ(t->DrawMode, 2);
    EXPECT_EQ(t->MaskType, 1);
    const TsMaskData* f = mask(L"X", L"FILE");
    ASSERT_TRUE(f && f->Bmp);
    EXPECT_EQ(f->ImgType, itisaPngGlyph) << "image types above 4 are 4";
    EXPECT_EQ(f->R, TRect(0, 0, 64, 32));
    // Two frames share 64 pixels and the border is a third of a frame: 64 / (3 * 2) = 10.
    EXPECT_EQ(f->WL, 64 / 6);
    EXPECT_EQ(f->Bmp->PixelFormat(), pf32bit);
    // The file's colour arrives with full alpha, whatever format the file was in.
    EXPECT_EQ(Px(*f->Bmp, 3, 3), 0xFF336699u);
    EXPECT_FALSE(mask(L"X", L"LOWER")) << "a lower-case file name of a ! reference adds nothing";
    const TsMaskData* own = mask(L"X", L"OWN");
    ASSERT_TRUE(own && own->Bmp);
    // A bare file name says nothing about frames; three are assumed.
    EXPECT_EQ(own->ImageCount, 3);
    const TsMaskData* free = mask(L"X", L"FREE");
    ASSERT_TRUE(free);
    EXPECT_EQ(free->R, TRect(0, 0, 30, 12));
    // From the second pair of brackets, (3, 1, 2, 0): three frames, mask type 1 and a left width
    // of 2.
    EXPECT_EQ(free->ImageCount, 3);
    EXPECT_EQ(free->MaskType, 1);
    EXPECT_EQ(free->WL, 2);
    EXPECT_FALSE(mask(L"X", L"NEGATIVE")) << "no image type of that number";
    EXPECT_FALSE(mask(L"X", L"NOTHING"));
    EXPECT_FALSE(mask(L"X", L"TEXT"));
}

TEST_F(TManagerFixture, LookupsFollowParentSectionsWithoutLooping)
{
    // A border mask of 9 x 9 with widths of 3, given to ALPHAEDIT and to TABBOTTOM. EDIT has none
    // of its own and must find its parent's.
    const std::string m = "BORDERSMASK=^0000^0000^0009^0009^0003^0003^0003^0003^1^0^1^0\r\n";
    Skins.Folder(
        L"S",
        SkinOptions("BOXCHECKED=@0000@0000@0010@0010@1@0",
                    "[ALPHAEDIT]\r\n" + m + "[EDIT]\r\nPARENTCLASS=ALPHAEDIT\r\nFONTCOLOR=66\r\n" +
                        "[SELF]\r\nPARENTCLASS=SELF\r\n[A]\r\nPARENTCLASS=B\r\n[B]\r\nPARENTCLASS=A\r\n"
                        "[TABBOTTOM]\r\n" +
                        m +
                        "[SELECTION]\r\nSTATES=1\r\nCOLOR=77\r\nHOTCOLOR=88\r\n"
                        "[COMBOBTN]\r\nPATTERN=~0000~0000~0008~0008~00\r\n"),
        Master());
    Load(L"S");
    const int edit = M->GetSkinIndex(L"EDIT");
    const int alpha = M->GetMaskIndex(L"ALPHAEDIT", L"BORDERSMASK");
    ASSERT_GE(alpha, 0);
    // Resolved during the load, so painting EDIT can use the index without a search.
    EXPECT_EQ(M->gd[size_t(edit)].BorderIndex, alpha);
    // The overload that takes a section index follows the parents. The one with only names, two
    // checks below, looks at exactly the named section and so finds nothing for EDIT.
    EXPECT_EQ(M->GetMaskIndex(edit, L"EDIT", L"BORDERSMASK"), alpha);
    EXPECT_EQ(M->GetMaskIndex(-1, L"EDIT", L"BORDERSMASK"), -1);
    EXPECT_EQ(M->GetMaskIndex(L"EDIT", L"BORDERSMASK"), -1);
    EXPECT_EQ(M->GetMaskIndex(M->GetSkinIndex(L"SELF"), L"SELF", L"BORDERSMASK"), -1);
    // A and B name each other as parent; the search has to end with "not found" and not run in a
    // circle.
    EXPECT_EQ(M->GetMaskIndex(M->GetSkinIndex(L"A"), L"A", L"BORDERSMASK"), -1);
    EXPECT_EQ(M->GetTextureIndex(M->GetSkinIndex(L"A"), L"A", L"PATTERN"), -1);
    // Section names are compared with their case.
    EXPECT_EQ(M->GetSkinIndex(L"edit"), -1);
    // The skin has a TABBOTTOM section and no top one, so the indexes worked out ahead for the top
    // tab are -1 while those for the bottom are real.
    EXPECT_EQ(M->ConstData.IndexTabTop, -1);
    EXPECT_GE(M->ConstData.MaskTabBottom, 0);
    EXPECT_EQ(M->ConstData.MaskArrowTop, -1);
    EXPECT_GE(M->ConstData.ComboBtnBG, 0);
    EXPECT_EQ(M->ConstData.CheckBoxChecked, M->GetMaskIndex(L"GLOBALINFO", L"BOXCHECKED"));
    EXPECT_EQ(M->GetHighLightColor(true), 77) << "one state: the normal colour";
    EXPECT_EQ(M->GetActiveEditFontColor(), 66);
    EXPECT_EQ(M->MaskWidthLeft(alpha), 3);
    // A bad index gives a width of 0, so a caller can ask without checking first.
    EXPECT_EQ(M->MaskWidthLeft(-5), 0);
    // The array's size is one past its last valid index.
    EXPECT_FALSE(M->IsValidImgIndex(int(M->ma.size())));
}

// Sections the program paints that keep nothing of their own and hang under a long chain: the chain's
// images are found through it, and found from what the load resolved, not by walking the chain again.
TEST_F(TManagerFixture, LongParentChainsAreResolvedOncePerLoad)
{
    // Deep enough that walking the chain for every section would take about 20000 * 20000 / 2 =
    // 200 million steps, and a recursion of this depth would strain the stack.
    const int depth = 20000;
    std::string t = "[ROOT]\r\nPATTERN=~0000~0000~0008~0008~00\r\nHOTPATTERN=~0008~0000~0016~0008~00\r\n"
                    "BORDERSMASK=^0000^0000^0009^0009^0003^0003^0003^0003^1^0^1^0\r\n";
    for (int i = 0; i < depth; ++i) {
        // C0 hangs under ROOT and each later section under the one before it, so C19999 reaches
        // ROOT only through all the others.
        t += "[C" + std::to_string(i) + "]\r\nPARENTCLASS=" + (i ? "C" + std::to_string(i - 1) : "ROOT") +
             "\r\n";
        // True for 500, 1500 and so on up to 19500: twenty further names that the sections below
        // them must inherit along with ROOT's images.
        if (i % 1000 == 500) // images of other names on the way
            t += "GLYPH" + std::to_string(i) + "=@0000@0000@0004@0004@1@0\r\n";
    }
    const std::string bottom = "C" + std::to_string(depth - 1);
    t += "[EDIT]\r\nPARENTCLASS=" + bottom + "\r\n[PANEL]\r\nPARENTCLASS=" + bottom + "\r\n";
    // A tail into a cycle that holds an image, and a cycle that holds none.
    t += "[TAIL]\r\nPARENTCLASS=CA\r\n[CA]\r\nPARENTCLASS=CB\r\n[CB]\r\nPARENTCLASS=CA\r\n"
         "GLYPHMASK=@0000@0000@0004@0004@1@0\r\n[NA]\r\nPARENTCLASS=NB\r\n[NB]\r\nPARENTCLASS=NA\r\n"
         "[LOST]\r\nPARENTCLASS=NOWHERE\r\n";
    Skins.Folder(L"S", SkinOptions("", t), Master());
    Load(L"S");
    ASSERT_TRUE(Messages.empty()) << WideToAnsi(Messages[0]);
    const int edit = M->GetSkinIndex(L"EDIT");
    // The expected indexes come from the name-only lookup, which does not follow parents and so
    // cannot share a mistake with the lookup being checked.
    const int pattern = M->GetMaskIndex(L"ROOT", L"PATTERN"), glyph = M->GetMaskIndex(L"CB", L"GLYPHMASK");
    ASSERT_GE(pattern, 0);
    ASSERT_GE(glyph, 0);
    struct TCase {
        const wchar_t* Section;
        const wchar_t* Image;
        int Expected;
    } cases[] = {
        {L"EDIT", L"PATTERN", pattern},
        {L"PANEL", L"HOTPATTERN", M->GetMaskIndex(L"ROOT", L"HOTPATTERN")},
        {L"EDIT", L"GLYPH500", M->GetMaskIndex(L"C500", L"GLYPH500")},
        {L"EDIT", L"GLYPHMASK", -1},
        {L"TAIL", L"GLYPHMASK", glyph},
        {L"CA", L"GLYPHMASK", glyph},
        {L"CB", L"GLYPHMASK", glyph},
        {L"CA", L"PATTERN", -1},
        {L"NA", L"PATTERN", -1},
        {L"LOST", L"PATTERN", -1},
    };
    // Run twice, right after the load and once more after the parents have been altered, with the
    // same expected answers.
    auto check = [&] {
        for (const TCase& c : cases) {
            SCOPED_TRACE(WideToAnsi(String(c.Section) + L"." + c.Image));
            EXPECT_EQ(M->GetMaskIndex(M->GetSkinIndex(c.Section), c.Section, c.Image), c.Expected);
        }
        EXPECT_EQ(M->GetTextureIndex(edit, L"EDIT", L"PATTERN"), pattern);
        EXPECT_EQ(M->gd[size_t(edit)].BorderIndex, M->GetMaskIndex(L"ROOT", L"BORDERSMASK"));
    };
    check();
    // The chain cut in the arrays after the load: lookups still answer from what the load resolved.
    M->gd[size_t(M->GetSkinIndex(L"C100"))].ParentClass.clear();
    // Walked anew, this parent would lead CA to ROOT's PATTERN, and the cut at C100 would hide it
    // from EDIT. Both must answer as before.
    M->gd[size_t(M->GetSkinIndex(L"CB"))].ParentClass = L"ROOT";
    check();
}

TEST_F(TManagerFixture, PackedFileAndFolderComeFromTheSameRelativeSkinDirectory)
{
    // A relative directory is the program's folder's: the packed file must be looked for there too, not in
    // the current directory.
    String rel = L"zvskinrel" + std::to_wstring(GetCurrentProcessId());
    // The process number in the name keeps test processes that run side by side out of each
    // other's folder, since this one lies beside the program and not in a temporary place.
    String full = AppFolder() + rel;
    CreateDirectoryW(full.c_str(), nullptr);
    TTempSkinDir cwd;
    wchar_t old[MAX_PATH];
    GetCurrentDirectoryW(MAX_PATH, old);
    // The current directory gets a folder of the same relative name with its own R.asz, marked 5.
    // The one beside the program is marked 6, so the mark tells which base was used.
    SetCurrentDirectoryW(cwd.Dir.c_str());
    CreateDirectoryW((cwd.Dir + L"\\" + rel).c_str(), nullptr);
    cwd.WriteFile(cwd.Dir + L"\\" + rel + L"\\R.asz",
                  TTempSkinDir::PackedBytes(SkinOptions("", Colour("MARK", 5)), Master()));
    Skins.WriteFile(full + L"\\R.asz",
                    TTempSkinDir::PackedBytes(SkinOptions("", Colour("MARK", 6)), Master()));
    M->SetSkinDirectory(rel);
    Load(L"R");
    EXPECT_EQ(M->GetFullSkinDirectory(), full);
    EXPECT_EQ(Section(L"MARK").Color, 6);
    // The current directory belongs to the whole process. It is put back before the temporary
    // folder it points into goes away.
    SetCurrentDirectoryW(old);
    TTempSkinDir::RemoveTree(full);
}

TEST(TsSkinManager, FullSkinDirectoryOfRelativeAbsoluteAndNetworkPaths)
{
    TsSkinManager m(nullptr);
    m.SetActive(false);
    String app = AppFolder();
    String parent = app.substr(0, app.size() - 1);
    parent = parent.substr(0, parent.find_last_of(L'\\') + 1);
    struct {
        const wchar_t* Dir;
        String Full;
    } cases[] = {
        {L"Skins", app + L"Skins"},   {L".\\Skins", app + L"Skins"},
        {L"./Skins", app + L"Skins"}, {L"..\\Skins", parent + L"Skins"},
        {L"c:\\Skins", L"c:\\Skins"}, {L"\\\\host\\share", L"\\\\host\\share"},
    };
    for (auto& c : cases) {
        // Only the text of the path matters here; the manager is off, so the folders need not
        // exist.
        m.SetSkinDirectory(c.Dir);
        EXPECT_EQ(m.GetFullSkinDirectory(), c.Full) << WideToAnsi(c.Dir);
    }
}

TEST_F(TManagerFixture, UpdatesNestAndOnlyTheOutermostEndAnnounces)
{
    Skins.Folder(L"S", SkinOptions(""), Master());
    TSkinWatcher w;
    M->BeginUpdate();
    M->BeginUpdate();
    // The skin is read at once although two updates are open; just the announcement waits.
    Load(L"S");
    EXPECT_EQ(w.Count[scSkinChanged], 0) << "no announcement while updating";
    M->EndUpdate(true, false);
    EXPECT_EQ(w.Count[scSkinChanged], 0);
    // The flag stays up until the last open update ends, so one inner end cannot let the
    // announcement out early.
    EXPECT_TRUE(M->NonAutoUpdate);
    M->EndUpdate(true, false);
    EXPECT_EQ(w.Count[scSkinChanged], 1);
    // The outermost end was asked to repaint, and that gives one refresh, not one for each nested
    // level.
    EXPECT_EQ(w.Count[scRefresh], 1);
    EXPECT_FALSE(M->NonAutoUpdate);
    EXPECT_TRUE(M->AnimEffects()->SkinChanging.Active) << "the animation setting is given back";
}

TEST_F(TManagerFixture, ControlStateFollowsNewSkinRemovedSkinAndFreedManager)
{
    Skins.Folder(L"One", SkinOptions("", "[A]\r\n[EDIT]\r\nCOLOR=1\r\n"), Master());
    Skins.Folder(L"Two", SkinOptions("", "[EDIT]\r\nCOLOR=2\r\n"), Master());
    TSkinWatcher w;
    // Has no owner control, so nothing forwards commands to it; the watcher's handler below does
    // that in the owner's place.
    TsCommonData state(nullptr, true);
    state.SetSkinSection(L"edit");
    EXPECT_EQ(state.SkinSection(), L"EDIT");
    // The form hands each command to its control's state, as skinned controls do.
    w.OnCommand = [&](uint16_t C) {
        if (C == scSkinChanged)
            state.UpdateIndexes();
        else if (C == scSkinRemoved)
            state.SkinIndex = -1;
    };
    Load(L"One");
    // The options file's own GLOBALINFO section takes index 0, A takes 1 and EDIT 2. In the second
    // skin EDIT moves to 1, so an index kept from the first would point at the wrong section.
    EXPECT_EQ(state.SkinIndex, 2);
    EXPECT_TRUE(state.Skinned(true));
    M->SetSkinName(L"Two");
    EXPECT_EQ(state.SkinIndex, 1);
    EXPECT_EQ(M->gd[size_t(state.SkinIndex)].Color, 2);
    // Switching off removes the skin but keeps its name: switching on again below finds EDIT at 1
    // without the name being set a second time.
    M->SetActive(false);
    EXPECT_EQ(state.SkinIndex, -1);
    EXPECT_FALSE(state.Skinned());
    M->SetActive(true);
    EXPECT_EQ(state.SkinIndex, 1);
    // Freeing the manager has to send the removal while the form and the state still exist, or the
    // state would keep an index into arrays that are gone.
    M.reset();
    EXPECT_EQ(state.SkinIndex, -1) << "a freed manager removes its skin";
    EXPECT_EQ(state.SkinManager(), nullptr);
    EXPECT_FALSE(state.Skinned());
}

TEST_F(TManagerFixture, VersionChecksShowTheirNoticeAndStillLoad)
{
    Skins.Folder(L"New", "[GLOBALINFO]\r\nVERSION=8.1\r\n", Master());
    Skins.Folder(L"Old", "[GLOBALINFO]\r\nVERSION=6.5\r\n", Master());
    Load(L"New");
    // A version that is too new is a notice, not a refusal: there is one message, and the skin is
    // active all the same.
    EXPECT_EQ(Messages.size(), 1u);
    EXPECT_TRUE(M->SkinData->Active);
    EXPECT_EQ(M->SkinInfo(), L"8.1");
    M->SetSkinName(L"Old");
    EXPECT_EQ(Messages.size(), 1u) << "an old skin says nothing at run time";
    EXPECT_EQ(M->SkinName(), L"Old");
}

TEST_F(TManagerFixture, HueAndSaturationRecolourTheSkinAndKeepTheTitleIcons)
{
    // Pixel (0,0) is under the close icon, (40,0) under a maximize icon, (60,20) under no icon.
    auto master = MasterBmpBytes(64, 32, 0x2040C0, {{0, 0, 0xC02020}, {40, 0, 0xC02020}, {60, 20, 0xC02020}});
    // The close icon covers columns 0 to 9 and the maximize icon columns 40 to 49, both in the top
    // ten rows, so each of the first two marked pixels lies under one icon and the third under
    // neither.
    std::string icons = "BICONCLOSE=@0000@0000@0010@0010@1@0\r\nBICONMAX=@0040@0000@0050@0010@1@0\r\n";
    // BIKEEPHUE 1 spares all title icons, 2 only the close icon. The expected colour at (40, 0) is
    // where the two differ.
    for (int keep : {1, 2}) {
        SCOPED_TRACE(keep);
        Skins.Folder(
            L"K" + std::to_wstring(keep),
            SkinOptions(icons + "BIKEEPHUE=" + std::to_string(keep) + "\r\nBORDERCOLOR=255",
                        "[X]\r\nCOLOR=255\r\nTCLEFT=-1\r\nSTATES=2\r\nGRADIENTDATA=255;65280;100;0;0\r\n"
                        "HOTGRADIENTDATA=65280;255;100;0;0\r\n[Y]\r\nPARENTCLASS=X\r\n[Z]\r\n"
                        "PARENTCLASS=Y\r\n[Y]\r\n[ONE]\r\nSTATES=1\r\nGRADIENTDATA=255;65280;100;0;0\r\n"),
            master);
        // Switched off first, so the new offset is not applied to the skin of the previous round;
        // Load then reads and recolours once.
        M->SetActive(false);
        M->SetHueOffset(120);
        Load(L"K" + std::to_wstring(keep));
        const uint32_t red = 0xFFC02020u, turned = ChangeColorHue(120, red);
        // The alpha byte is forced to 0xFF on the bitmap's side, so the comparison is about colour
        // only.
        EXPECT_EQ(Px(*M->MasterBitmap, 0, 0) | 0xFF000000u, red);
        EXPECT_EQ(Px(*M->MasterBitmap, 40, 0) | 0xFF000000u, keep == 1 ? red : turned);
        EXPECT_EQ(Px(*M->MasterBitmap, 60, 20) | 0xFF000000u, turned);
        EXPECT_EQ(Section(L"X").Color, ChangeTColorHue(120, 255));
        // Here -1 stands for "no colour". Turning its hue would make it a real colour and switch
        // on an outline the skin never asked for.
        EXPECT_EQ(Section(L"X").FontColor.Left, -1);
        EXPECT_EQ(M->SkinData->BorderColor, ChangeTColorHue(120, 255));
        // A gradient shared by its heirs and by a repeated section is turned once for all of them, and
        // each state's copy, which painting reads, turns with it.
        for (const TsGeneralData& g : M->gd) {
            if (g.ClassName == L"GLOBALINFO")
                continue;
            SCOPED_TRACE(WideToAnsi(g.ClassName));
            // ONE has a single state and therefore no hot gradient; every other section here gets
            // X's, directly or through its parents.
            const bool hot = g.ClassName != L"ONE";
            ASSERT_EQ(g.GradientArray.size(), 1u);
            ASSERT_EQ(g.HotGradientArray.size(), hot ? 1u : 0u);
            EXPECT_EQ(g.GradientArray[0].Color1, ChangeTColorHue(120, 255));
            EXPECT_EQ(g.GradientArray[0].Color2, ChangeTColorHue(120, 65280));
            if (hot)
                EXPECT_EQ(g.HotGradientArray[0].Color1, ChangeTColorHue(120, 65280));
            for (int state = 0; state < 2; ++state) {
                const TsGradArray& a = g.Props[state].GradientArray;
                ASSERT_EQ(a.size(), 1u) << "state " << state;
                // In state 1 the hot gradient counts, whose first colour is 65280. ONE repeats its
                // normal gradient there, so it expects 255 in both states. Had a shared gradient
                // been turned once per heir, the value would be off by a multiple of 120 degrees.
                EXPECT_EQ(a[0].Color1, ChangeTColorHue(120, state && hot ? 65280 : 255)) << "state " << state;
                EXPECT_EQ(a[0].Color2, ChangeTColorHue(120, state && hot ? 255 : 65280)) << "state " << state;
            }
        }
    }
    // The offset goes back to 0 with the manager on. The colours have to come from the skin again,
    // as turning a turned colour back would collect rounding errors.
    M->SetHueOffset(0);
    EXPECT_EQ(Section(L"X").Color, 255) << "back to the skin's own colours";
    EXPECT_EQ(Section(L"Z").GradientArray[0].Color1, 255);
    // The saturation is taken as a remainder of 101 that keeps its sign: 150 gives 49, -150 gives
    // -49 and 101 gives 0. Each step is measured from the skin's own 255, so the settings do not
    // pile up.
    for (auto [given, used] : {std::pair{150, 49}, {-150, -49}, {101, 0}}) {
        M->SetSaturation(given);
        EXPECT_EQ(Section(L"X").Color, ChangeTColorSaturation(255, used)) << given;
        EXPECT_EQ(Section(L"Z").Props[0].GradientArray[0].Color1, ChangeTColorSaturation(255, used)) << given;
        EXPECT_EQ(Section(L"Z").Props[1].GradientArray[0].Color1, ChangeTColorSaturation(65280, used))
            << given;
    }
}

TEST_F(TManagerFixture, CyrillicSectionNamesFromAUnicodeOptionsFile)
{
    // The text starts with the UTF-8 byte order mark, and the section name is six Cyrillic letters
    // of two bytes each. Read in the system's code page it would become twelve other characters,
    // and the lookup below would fail.
    const std::string text = "\xEF\xBB\xBF[GLOBALINFO]\r\nMASTERBITMAP=MASTER.BMP\r\n["
                             "\xD0\x9F\xD0\x90\xD0\x9D\xD0\x95\xD0\x9B\xD0\xAC]\r\nCOLOR=12\r\n";
    Skins.Folder(L"U", text, Master());
    Load(L"U");
    int i = M->GetSkinIndex(L"\x041F\x0410\x041D\x0415\x041B\x042C");
    ASSERT_GE(i, 0);
    EXPECT_EQ(M->gd[size_t(i)].Color, 12);
}

TEST_F(TManagerFixture, SkinNameListsAndStoredSkins)
{
    Skins.Folder(L"Dark", SkinOptions(""), Master());
    Skins.Packed(L"Light", SkinOptions(""), Master());
    // A single byte is no skin, yet the name is listed: making the list does not open the files.
    // The name ends at its first dot, which turns Blue.Night.asz into Blue.
    Skins.WriteFile(Skins.Dir + L"\\Blue.Night.asz", {1});
    Skins.WriteFile(Skins.Dir + L"\\Upper.ASZ", {1});
    // A folder without an options file is not a skin and is missing from the lists below, as is
    // the packed file whose extension is in capitals.
    CreateDirectoryW((Skins.Dir + L"\\NoOptions").c_str(), nullptr);
    AddStored(L"FwSkin1 (internal)", SkinOptions(""));
    TStringList names;
    M->GetExternalSkinNames(names, stAllSkins);
    EXPECT_EQ(names.Text(), L"Blue\r\nDark\r\nLight\r\n");
    M->GetExternalSkinNames(names, stPacked);
    EXPECT_EQ(names.Text(), L"Blue\r\nLight\r\n");
    // GetSkinNames puts the stored skins ahead of those on disk and returns the first name, while
    // GetExternalSkinNames leaves the stored ones out.
    EXPECT_EQ(M->GetSkinNames(names, stUnpacked), L"FwSkin1 (internal)");
    EXPECT_EQ(names.Text(), L"FwSkin1 (internal)\r\nDark\r\n");
    // Stored skins are searched with their case.
    EXPECT_EQ(M->InternalSkins()->IndexOf(L"fwskin1 (internal)"), -1);
    EXPECT_EQ(M->ThirdParty()->ThirdButtons(), L"TButton");
    EXPECT_EQ(M->ThirdLists[tpButton]->Text(), L"TButton\r\n");
    // One past the last list, 17; the answer is an empty string and no exception.
    EXPECT_EQ(M->ThirdParty()->GetString(18), L"");
}

TEST_F(TManagerFixture, PushedTextWithoutSectionsIsRefusedAndThePreviousSkinKept)
{
    Skins.Folder(L"Good", SkinOptions("", Colour("MARK", 7)), Master());
    Load(L"Good");
    // While this global holds text, a load takes its options from it and not from the skin's own
    // file. That is why setting a perfectly good name is refused below.
    PushedOptions = std::make_unique<TStringList>();
    PushedOptions->Add(L"; nothing but a comment");
    PushedOptions->Add(L"KEY=VALUE");
    M->SetSkinName(L"Good");
    // Cleared at once, since every later load in the process would otherwise use it too.
    PushedOptions.reset();
    EXPECT_EQ(Section(L"MARK").Color, 7);
    ASSERT_EQ(Messages.size(), 1u);
    EXPECT_NE(Messages[0].find(L"no sections"), String::npos);
}

TEST_F(TManagerFixture, PictureNamesStayInsideTheSkinFolder)
{
    // A master bitmap beside the skin folder, and names that reach it or the drive's root.
    Skins.WriteFile(Skins.Dir + L"\\MASTER2.BMP", MasterBmpBytes(8, 8, 0x112233));
    const char* names[] = {"..\\MASTER2.BMP", "../MASTER2.BMP", "...\\MASTER2.BMP",
                           "SUB\\..\\..\\MASTER2.BMP"};
    for (const char* n : names) {
        SCOPED_TRACE(n);
        // The same name is tried in two places, as the master bitmap and as a "!" reference,
        // because both end in opening a file.
        std::string opts = "[GLOBALINFO]\r\nVERSION=7.50\r\nMASTERBITMAP=" + std::string(n) +
                           "\r\n[X]\r\nA=!" + n + "!1!0!0\r\n";
        Skins.Folder(L"Out", opts, Master());
        // SUB has to exist, or the path that goes through it could fail for that reason alone.
        CreateDirectoryW((Skins.Dir + L"\\Out\\SUB").c_str(), nullptr);
        Load(L"Out");
        // A name that leads out is treated as a picture that is not there: the skin loads without
        // it, and no message is shown.
        EXPECT_TRUE(M->MasterBitmap->Empty());
        EXPECT_EQ(M->GetMaskIndex(L"X", L"A"), -1);
    }
    String abs = AnsiUpperCase(Skins.Dir + L"\\MASTER2.BMP");
    Skins.Folder(L"Abs", "[GLOBALINFO]\r\nVERSION=7.50\r\nMASTERBITMAP=" + WideToAnsi(abs) + "\r\n",
                 Master());
    Load(L"Abs");
    EXPECT_TRUE(M->MasterBitmap->Empty());
    EXPECT_TRUE(Messages.empty());
}

// A name that steps into a folder and back, or through ".", finds the picture it ends at in the skin,
// whether the skin is a folder or a packed file, and whichever way the packed entry itself is named.
TEST_F(TManagerFixture, PictureNamesThroughDotStepsFindThePictureInsideTheSkin)
{
    // The pictures differ in width, 6 and 9 against the master's 64, so the width alone says which
    // file was opened.
    const std::vector<uint8_t> pic = MasterBmpBytes(6, 4, 0xC02020), inner = MasterBmpBytes(9, 3, 0x20C020);
    struct TCase {
        const char* Name;
        int Width;
    } cases[] = {
        {"SUB\\..\\PIC.BMP", 6},         {".\\PIC.BMP", 6},
        {"SUB/./../PIC.BMP", 6},         {"SUB\\DEEP\\..\\..\\PIC.BMP", 6},
        {"SUB\\\\..\\PIC.BMP", 6},       {"SUB\\INNER.BMP", 9},
        {"SUB\\DEEP\\..\\INNER.BMP", 9}, {"DEEP\\..\\SUB\\INNER.BMP", 9},
    };
    std::string x = "[X]\r\n";
    for (const TCase& c : cases)
        x += "K" + std::to_string(&c - cases) + "=!" + c.Name + "!1!0!0\r\n";
    const std::string options = "[GLOBALINFO]\r\nVERSION=7.50\r\nMASTERBITMAP=SUB\\..\\MASTER.BMP\r\n" + x;
    Skins.Folder(L"Dots", options, Master());
    // SUB is made but DEEP is not. Names that step into DEEP and back must work all the same, so
    // the steps are resolved in the text of the name and not by visiting the folders.
    CreateDirectoryW((Skins.Dir + L"\\Dots\\SUB").c_str(), nullptr);
    Skins.WriteFile(Skins.Dir + L"\\Dots\\PIC.BMP", pic);
    Skins.WriteFile(Skins.Dir + L"\\Dots\\SUB\\INNER.BMP", inner);
    TMemoryStream packed;
    // The packed entries are written in another case, and one has steps of its own. Both the asked
    // name and the entry's name must be brought to one form before they can match.
    WritePackedSkin(packed, {{L"MASTER.BMP", Master()},
                             {L"pic.bmp", pic},
                             {L"Sub\\Deep\\..\\Inner.bmp", inner},
                             {L"Options.dat", Bytes(options)}});
    Skins.WriteFile(Skins.Dir + L"\\DotsPacked.asz",
                    std::vector<uint8_t>(static_cast<const uint8_t*>(packed.Memory()),
                                         static_cast<const uint8_t*>(packed.Memory()) + packed.GetSize()));
    for (const wchar_t* skin : {L"Dots", L"DotsPacked"}) {
        SCOPED_TRACE(WideToAnsi(skin));
        Load(skin);
        ASSERT_TRUE(Messages.empty()) << WideToAnsi(Messages[0]);
        // The master bitmap is named through SUB and back as well.
        EXPECT_EQ(M->MasterBitmap->Width(), 64);
        for (const TCase& c : cases) {
            SCOPED_TRACE(c.Name);
            const int i = M->GetMaskIndex(L"X", L"K" + std::to_wstring(&c - cases));
            ASSERT_GE(i, 0);
            ASSERT_NE(M->ma[size_t(i)].Bmp, nullptr);
            EXPECT_EQ(M->ma[size_t(i)].Bmp->Width(), c.Width);
        }
    }
}

namespace {
// A bitmap file whose header claims W x H pixels of 8 bits, run-length coded (Compression 1) or not, with
// nothing but an end-of-bitmap code after its palette.
std::vector<uint8_t> LyingBitmap(int32_t W, int32_t H, uint32_t Compression)
{
    // A file header of 14 bytes, an info header of 40, a palette of 256 entries at 4 bytes and 2
    // bytes of data: 1080 in all, whatever size is claimed.
    std::vector<uint8_t> v(14 + 40 + 1024 + 2, 0);
    // Writes a 32-bit number with its lowest byte first, as the format wants it.
    auto put = [&](size_t At, uint32_t X) {
        for (int i = 0; i < 4; ++i)
            v[At + size_t(i)] = uint8_t(X >> (8 * i));
    };
    v[0] = 'B', v[1] = 'M';
    put(2, uint32_t(v.size()));
    // The pixel data starts right after the palette, at byte 1078.
    put(10, 14 + 40 + 1024);
    put(14, 40);
    put(18, uint32_t(W));
    put(22, uint32_t(H));
    // One plane, 8 bits per pixel; the high bytes of both fields are 0 already.
    v[26] = 1, v[28] = 8;
    put(30, Compression);
    put(34, 2);
    v[v.size() - 1] = 1; // 00 01: end of bitmap
    return v;
}
} // namespace

TEST(acSkinFiles, DeviceNamesInAnyPartOfAPath)
{
    // A device is meant whatever follows the name: an extension, blanks, dots or a stream. It may
    // stand in any part of the path and in any case, and a superscript digit counts like a plain
    // one.
    for (const wchar_t* device :
         {L"COM1.BMP", L"aux.bmp", L"Com1 .x.y", L"LPT9", L"NUL.", L"con  ", L"CON . . BMP",
          L"c:\\skins\\PRN.PNG", L"\\\\.\\COM3", L"skins/LPT0.jpg", L"COM\u00B9.BMP", L"CONIN$",
          L"conout$.txt", L"AUX:stream", L"c:\\NUL\\Options.dat"})
        EXPECT_TRUE(NamesDevice(device)) << WideToAnsi(device);
    // One more letter or digit makes an ordinary name, as in COM10 or NULL, and so does something
    // in front, as in "MY CON". LPT without a digit is no device either.
    for (const wchar_t* file : {L"COM10.BMP", L"COMA.BMP", L"CONSOLE.BMP", L"AUXILIARY.BMP", L"MY CON.BMP",
                                L"NULL.BMP", L"xCOM1", L"LPT.BMP", L"c:\\skins\\Options.dat", L""})
        EXPECT_FALSE(NamesDevice(file)) << WideToAnsi(file);
}

// A skin that names devices as its pictures (also inside "!...!" references and in the common sections), or
// whose name is one, loads as if those files did not exist: nothing is opened.
TEST_F(TManagerFixture, DeviceNamesAreNeverOpened)
{
    Skins.Folder(
        L"Dev",
        "[GLOBALINFO]\r\nVERSION=7.50\r\nMASTERBITMAP=NUL.BMP\r\n[X]\r\nCOLOR=5\r\nA=!NUL.PNG!1!0!0\r\n"
        "B=!NUL .BMP!1!0!0\r\nC=nul.bmp\r\nD=NUL.JPG\r\nE=!COM1.BMP!1!0!0\r\nF=AUX.BMP\r\n",
        Master());
    TStringList common;
    // The common sections are read by a road of their own, so they get a bitmap and a JPEG name
    // too.
    common.SetText(L"[CS]\r\nIMG=NUL.BMP\r\nPIC=NUL.JPG\r\n");
    M->SetCommonSections(common);
    Load(L"Dev");
    ASSERT_TRUE(Messages.empty()) << WideToAnsi(Messages[0]);
    EXPECT_EQ(Section(L"X").Color, 5);
    EXPECT_TRUE(M->MasterBitmap->Empty());
    // No image and no pattern comes from any of these keys, yet COLOR in the same section is read:
    // the names are skipped one by one and the load goes on.
    EXPECT_TRUE(M->ma.empty());
    EXPECT_TRUE(M->pa.empty());

    Messages.clear();
    M->SetSkinName(L"NUL");
    EXPECT_TRUE(Messages.empty()) << WideToAnsi(Messages[0]);
    // The name is handled as a skin that is not found. With no stored skin to take its place, the
    // manager goes off without a message.
    EXPECT_FALSE(M->Active()) << "no such skin anywhere";
}

TEST_F(TManagerFixture, PicturesClaimingMorePixelsThanTheirBytesDescribeAreRefused)
{
    Skins.Folder(L"Good", SkinOptions("", Colour("MARK", 7)), Master());
    Load(L"Good");
    struct TCase {
        const char* Name;
        std::string Options;
    } cases[] = {
        {"run-length master", "[GLOBALINFO]\r\nVERSION=7.50\r\nMASTERBITMAP=BIG.BMP\r\n[X]\r\nCOLOR=1\r\n"},
        {"run-length picture", SkinOptions("", "[X]\r\nA=!BIG.BMP!1!0!0\r\n")},
        {"huge plain picture", SkinOptions("", "[X]\r\nA=!HUGE.BMP!1!0!0\r\n")},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        Skins.Folder(L"Lying", c.Options, Master());
        // 16384 x 16384 is 268,435,456 pixels, claimed by a file with two bytes of data.
        // Run-length data can really be far smaller than its picture, so the claim has to be
        // judged before memory is set aside for it.
        Skins.WriteFile(Skins.Dir + L"\\Lying\\BIG.BMP", LyingBitmap(16384, 16384, 1));
        // Without compression 8192 x 8192 pixels of one byte need 64 MB, which the file plainly
        // does not have.
        Skins.WriteFile(Skins.Dir + L"\\Lying\\HUGE.BMP", LyingBitmap(8192, 8192, 0));
        Messages.clear();
        M->SetSkinName(L"Lying");
        // Unlike a picture that is missing, one that claims too much refuses the whole skin.
        EXPECT_EQ(M->SkinName(), L"Good");
        ASSERT_EQ(Messages.size(), 1u);
        EXPECT_NE(Messages[0].find(L"too large"), String::npos) << WideToAnsi(Messages[0]);
        EXPECT_EQ(Section(L"MARK").Color, 7);
    }
}

TEST_F(TManagerFixture, FreeSyntaxRectanglesAreCutToTheMasterBitmap)
{
    Skins.Folder(
        L"Wide",
        SkinOptions("", "[X]\r\nIMAGEPERCENT=100\r\nPATTERN=a (0,0,2000000000,2000000000) (1,0,0,1) #\r\n"),
        Master());
    Load(L"Wide");
    int i = M->GetMaskIndex(L"X", L"PATTERN");
    ASSERT_GE(i, 0);
    // The rectangle is cut to the bitmap it refers to before the widths are worked out from it;
    // the border width is therefore 64 / 3 = 21 and not a third of two billion.
    EXPECT_EQ(M->ma[size_t(i)].R, TRect(0, 0, 64, 32));
    EXPECT_EQ(M->ma[size_t(i)].WL, 64 / 3);
}

TEST(TacSkinOptions, OversizedOptionsAreRefusedBeforeTheyAreRead)
{
    TMemoryStream m;
    // One byte over the limit. The size alone decides, before any content is looked at.
    m.SetSize(MaxSkinOptionsSize + 1);
    TacSkinOptions o;
    EXPECT_THROW(o.LoadFromStream(m), EReadError);
    const std::string text = "[GLOBALINFO]\r\nVERSION=7\r\n";
    TMemoryStream ok;
    ok.WriteBuffer(text.data(), int32_t(text.size()));
    // The stream still stands at its end after the writing, so LoadFromStream has to start from
    // the beginning by itself.
    o.LoadFromStream(ok);
    EXPECT_EQ(o.ReadInteger(L"GLOBALINFO", L"VERSION", 0), 7);
}

TEST(ThirdPartyList, EachPublishedListReachesTheIndexTheAdaptersSearch)
{
    using TSetter = void (ThirdPartyList::*)(const String&);
    using TGetter = String (ThirdPartyList::*)() const;
    struct TCase {
        TSetter Set;
        TGetter Get;
        // The position under which GetString must find what Set stored.
        int Index;
    };
    const TCase cases[] = {
        {&ThirdPartyList::SetThirdEdits, &ThirdPartyList::ThirdEdits, 0},
        {&ThirdPartyList::SetThirdButtons, &ThirdPartyList::ThirdButtons, 1},
        {&ThirdPartyList::SetThirdBitBtns, &ThirdPartyList::ThirdBitBtns, 2},
        {&ThirdPartyList::SetThirdCheckBoxes, &ThirdPartyList::ThirdCheckBoxes, 3},
        {&ThirdPartyList::SetThirdComboBoxes, &ThirdPartyList::ThirdComboBoxes, 4},
        {&ThirdPartyList::SetThirdGrids, &ThirdPartyList::ThirdGrids, 5},
        {&ThirdPartyList::SetThirdGroupBoxes, &ThirdPartyList::ThirdGroupBoxes, 6},
        {&ThirdPartyList::SetThirdListViews, &ThirdPartyList::ThirdListViews, 7},
        {&ThirdPartyList::SetThirdPanels, &ThirdPartyList::ThirdPanels, 8},
        {&ThirdPartyList::SetThirdTreeViews, &ThirdPartyList::ThirdTreeViews, 9},
        {&ThirdPartyList::SetThirdWWEdits, &ThirdPartyList::ThirdWWEdits, 10},
        {&ThirdPartyList::SetThirdGridEh, &ThirdPartyList::ThirdGridEh, 11},
        {&ThirdPartyList::SetThirdDataTrees, &ThirdPartyList::ThirdDataTrees, 12},
        {&ThirdPartyList::SetThirdPageControl, &ThirdPartyList::ThirdPageControl, 13},
        {&ThirdPartyList::SetThirdTabControl, &ThirdPartyList::ThirdTabControl, 14},
        {&ThirdPartyList::SetThirdToolBar, &ThirdPartyList::ThirdToolBar, 15},
        {&ThirdPartyList::SetThirdStatusBar, &ThirdPartyList::ThirdStatusBar, 16},
        {&ThirdPartyList::SetThirdSpeedButton, &ThirdPartyList::ThirdSpeedButton, 17},
    };
    ThirdPartyList lists;
    // All the lists are filled before any is read. If two setters shared an index, the later text
    // would replace the earlier one and the second loop would see it.
    for (const TCase& c : cases)
        (lists.*c.Set)(L"TClass" + std::to_wstring(c.Index));
    for (const TCase& c : cases) {
        EXPECT_EQ(lists.GetString(c.Index), L"TClass" + std::to_wstring(c.Index));
        EXPECT_EQ((lists.*c.Get)(), L"TClass" + std::to_wstring(c.Index));
    }
}

TEST(TsCommonData, SectionNamesAndNestedUpdates)
{
    TsCommonData s(nullptr, false);
    s.SetSkinSection(L"edit");
    EXPECT_EQ(s.SkinSection(), L"EDIT");
    // An empty name becomes UNKNOWN, so a state always has some section name to look up.
    s.SetSkinSection(L"");
    EXPECT_EQ(s.SkinSection(), L"UNKNOWN");
    EXPECT_EQ(DefaultSectionOfKind(227), L"EDIT");
    EXPECT_EQ(DefaultSectionOfKind(152), L"CHECKBOX");
    // A number with no default section gives an empty name.
    EXPECT_EQ(DefaultSectionOfKind(1000), L"");
    EXPECT_TRUE(KindHasNoGlow(93));
    EXPECT_FALSE(KindIsEditLike(19));
}

// An inner end clears the flags although an update is still open; only the outermost end tells the owner.
TEST(TsCommonData, NestedEndUpdateClearsTheFlagsAndNotifiesOnlyAtTheOutermostEnd)
{
    TPanel owner(nullptr);
    std::vector<uint16_t> heard;
    // Kept so that it can be put back at the end: the hook refers to a local list that goes before
    // the panel does.
    const TWndMethod base = owner.WindowProc;
    owner.WindowProc = [&](TMessage& Message) {
        if (Message.Msg == SM_ALPHACMD)
            heard.push_back(SkinCommandOf(Message.WParam));
        base(Message);
    };
    TsCommonData s(&owner, false);
    s.BeginUpdate();
    s.BeginUpdate();
    // Drops whatever the two begins sent, so the counts below are about the ends only.
    heard.clear();
    s.EndUpdate(false);
    EXPECT_FALSE(s.CtrlSkinState & cssInUpdate);
    EXPECT_FALSE(s.UpdatingSet());
    EXPECT_EQ(std::count(heard.begin(), heard.end(), uint16_t(scEndUpdate)), 0) << "one update is still open";
    s.EndUpdate(false);
    EXPECT_EQ(std::count(heard.begin(), heard.end(), uint16_t(scEndUpdate)), 1);
    owner.WindowProc = base;
}

} // namespace

namespace {

// Goes through the library's own encoder, so these are real files that a decoder accepts, unlike
// those of LyingJpeg.
std::vector<uint8_t> JpegBytes(int W, int H)
{
    TBitmap b(W, H, pf24bit);
    TJPEGImage j;
    j.Assign(&b);
    TMemoryStream s;
    j.SaveToStream(s);
    const auto* p = static_cast<const uint8_t*>(s.Memory());
    return std::vector<uint8_t>(p, p + s.GetSize());
}

TEST_F(TManagerFixture, LargeJpegPicturesArePatternsSmallerOnesTextures)
{
    Skins.Folder(L"S", SkinOptions("", "[PANEL]\r\nBIG=big.jpg\r\nSMALL=small.jpeg\r\nGONE=none.jpg\r\n"),
                 Master());
    // The options say big.jpg and the file is BIG.JPG: finding it does not depend on case.
    Skins.WriteFile(Skins.Dir + L"\\S\\BIG.JPG", JpegBytes(1000, 900));
    // One row fewer than the other picture, and that row decides: 1000 x 900 is kept as a pattern,
    // 1000 x 899 becomes a texture.
    Skins.WriteFile(Skins.Dir + L"\\S\\SMALL.JPEG", JpegBytes(1000, 899));
    Load(L"S");
    const int panel = M->GetSkinIndex(L"PANEL");
    EXPECT_EQ(M->pa.size(), 1u);
    EXPECT_EQ(M->GetPatternIndex(panel, L"PANEL", L"BIG"), 0);
    const int small = M->GetTextureIndex(panel, L"PANEL", L"SMALL");
    ASSERT_GE(small, 0);
    EXPECT_EQ(M->ma[size_t(small)].Bmp->Width(), 1000);
    // A texture is stored as a 32-bit bitmap like any other image, although JPEG has no alpha.
    EXPECT_EQ(M->ma[size_t(small)].Bmp->PixelFormat(), pf32bit);
    // A picture that does not exist adds no entry and does not stop the load.
    EXPECT_EQ(M->GetPatternIndex(panel, L"PANEL", L"GONE"), -1);
}

std::vector<uint8_t> PngBytes(int W, int H, uint32_t Fill)
{
    TBitmap b(W, H, pf32bit);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x)
            Px(b, x, y) = 0xFF000000u | Fill;
    TPngImage png;
    png.Assign(&b);
    TMemoryStream s;
    png.SaveToStream(s);
    return s.Bytes();
}

// Outside pictures are 7 pixels wide, inside ones 9, of every kind a skin names.
std::vector<uint8_t> KindBytes(const String& Kind, int W)
{
    // Width is the mark and not colour, because JPEG changes colours slightly. Any kind other than
    // BMP and PNG comes out as JPEG.
    return Kind == L"BMP"   ? MasterBmpBytes(W, 3, 0x123456)
           : Kind == L"PNG" ? PngBytes(W, 3, 0x123456)
                            : JpegBytes(W, 3);
}

// Every name by every kind of key: a "!" bitmap or PNG picture, a bitmap named bare, a JPEG texture.
std::string PictureKeys(const std::string& Section, const std::vector<std::string>& Names)
{
    std::string t = "[" + Section + "]\r\n";
    for (size_t i = 0; i < Names.size(); ++i) {
        const std::string n = std::to_string(i);
        // The name SUB\SECRET in place 0 gives B0=!SUB\SECRET.BMP!1!0!0, P0 with the PNG,
        // F0=SUB\SECRET.BMP and J0=SUB\SECRET.JPG. The tests ask for the results by those letters
        // and the place.
        t += "B" + n + "=!" + Names[i] + ".BMP!1!0!0\r\nP" + n + "=!" + Names[i] + ".PNG!1!0!0\r\nF" + n +
             "=" + Names[i] + ".BMP\r\nJ" + n + "=" + Names[i] + ".JPG\r\n";
    }
    return t;
}

// The same names as common sections: a bitmap under a key, a JPEG as a pattern.
String CommonPictureKeys(const std::string& Section, const std::vector<std::string>& Names)
{
    std::string t = "[" + Section + "]\r\n";
    for (size_t i = 0; i < Names.size(); ++i)
        t += "C" + std::to_string(i) + "=" + Names[i] + ".BMP\r\nT" + std::to_string(i) + "=" + Names[i] +
             ".JPG\r\n";
    return AnsiToWide(t);
}

// A host link made or removed by the host's own call, whose answer says whether this process made it:
// several test processes take drive letters of one prefix side by side, and a letter another one took
// must be neither taken over nor removed.
#if defined(__x86_64__)
long HostLinkCall(long Number, const char* A, const char* B = nullptr)
{
    // The number goes in through rax and the two strings through rdi and rsi. The syscall
    // instruction itself overwrites rcx and r11, and "memory" makes the compiler finish writing
    // the strings first. Errors come back as negative numbers.
    long result;
    asm volatile("syscall" : "=a"(result) : "a"(Number), "D"(A), "S"(B) : "rcx", "r11", "memory");
    return result;
}
bool MakeHostLink(const std::string& Target, const std::string& Link)
{
    // Making and claiming are one step, so of two processes that try for the same letter only one
    // gets 0.
    return HostLinkCall(88, Target.c_str(), Link.c_str()) == 0; // symlink: fails when Link exists
}
void RemoveHostLink(const std::string& Link)
{
    HostLinkCall(87, Link.c_str()); // unlink
}
#else
bool MakeHostLink(const std::string&, const std::string&)
{
    // Without the direct call no link is made, so TMappedDrive ends with Letter 0.
    return false;
}
void RemoveHostLink(const std::string&) {}
#endif

// A drive letter of this prefix given to a folder for one test (Wine keeps its drives as links in the
// prefix); taken back when the test ends. A letter is this test's only when its own call made the link.
class TMappedDrive {
public:
    TMappedDrive(const String& Folder)
    {
        std::string c = hostlinks::UnixPath(L"C:\\");
        // The prefix's folder of drive links is found from the path of drive C. Where the path has
        // no such part, the constructor leaves with Letter 0.
        const size_t cut = c.rfind("/c:");
        if (cut == std::string::npos)
            return;
        const std::string devices = c.substr(0, cut + 1);
        // Tries Y down to H, leaving alone the letters in common use at both ends of the alphabet.
        for (wchar_t d = L'Y'; d > L'G' && !Letter; --d) {
            const String root = String(1, d) + L":\\";
            // A letter that already has a root is in use; the link call below settles the case of
            // a letter taken in between.
            if (GetDriveTypeW(root.c_str()) != DRIVE_NO_ROOT_DIR)
                continue;
            // Adding 32 turns the capital into the small letter the links are named by, so Y gives
            // "y:".
            FLink = devices + char(d + 32) + ":";
            if (!MakeHostLink(hostlinks::UnixPath(Folder), FLink))
                continue;
            Letter = d;
            // The system names the folder's files from the new drive once it has taken the drive in.
            for (int i = 0; i < 1000 && !NamedFrom(Folder, root); ++i)
                Sleep(10);
        }
    }
    ~TMappedDrive()
    {
        // With Letter 0 there may still be a name in FLink from a failed try, and that link
        // belongs to somebody else.
        if (Letter)
            RemoveHostLink(FLink);
    }
    wchar_t Letter = 0;

    static bool NamedFrom(const String& Folder, const String& Root)
    {
        // A folder can be opened this way only with the backup flag; reading attributes is all the
        // name query needs.
        HANDLE h = CreateFileW(Folder.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE,
                               nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
        if (h == INVALID_HANDLE_VALUE)
            return false;
        wchar_t path[MAX_PATH];
        const DWORD n = GetFinalPathNameByHandleW(h, path, MAX_PATH, VOLUME_NAME_DOS);
        CloseHandle(h);
        // A result of 0 is a failure, and one of MAX_PATH or more means the buffer was too small.
        // Searching backwards from position 0 matches only at the start, so this asks whether the
        // name begins with the given drive.
        return n > 0 && n < MAX_PATH && String(path, n).rfind(L"\\\\?\\" + Root, 0) == 0;
    }

private:
    std::string FLink;
};

// A skin folder's names that are symbolic links, or pass through a linked folder, read the pictures they
// reach only when those lie inside the skin: by every kind of key, as the master bitmap and from the common
// sections. Links to pictures beside the skin, into a sibling folder whose name differs only in case, to
// the skin's parent and by full path read nothing; links that stay inside, a skin folder that is itself a
// link, and a folder of the skin that a drive letter names read their pictures.
TEST_F(TManagerFixture, PicturesReachedThroughSymbolicLinksMustLieInsideTheSkin)
{
    hostlinks::TLinks links;
    const String skin = Skins.Dir + L"\\Linked", lower = Skins.Dir + L"\\skinx";
    Skins.Folder(L"Linked", SkinOptions(""), Master());
    Skins.Folder(L"skinx", SkinOptions(""), Master());
    CreateDirectoryW((skin + L"\\INNER").c_str(), nullptr);
    // This first link is also the trial of whether links can be made at all. It leads from inside
    // the skin to the folder above, where the SECRET pictures lie.
    if (!links.Make(skin + L"\\SUB", L"..", true))
        GTEST_SKIP() << "this system makes no symbolic links for this process";
    // A sibling whose name differs only in case is another folder here.
    // (The host's name of it is spelt out: the system would take the existing "skinx" for it.)
    const std::string upperUnix = hostlinks::UnixPath(Skins.Dir) + "/SKINX";
    const bool caseVariant = hostlinks::UnderWine() && hostlinks::RunHost("/bin/mkdir", {upperUnix});
    // Goes through the folder's listing and compares exactly; opening by name would accept "skinx"
    // for "SKINX".
    auto listedExactly = [&](const String& Name) {
        WIN32_FIND_DATAW fd;
        HANDLE h = FindFirstFileW((Skins.Dir + L"\\*").c_str(), &fd);
        bool found = false;
        if (h != INVALID_HANDLE_VALUE) {
            do
                found = found || Name == fd.cFileName;
            while (FindNextFileW(h, &fd));
            FindClose(h);
        }
        return found;
    };
    // The folder was made by the host, so the system may show it a little later; the wait is at
    // most 1000 steps of 10 ms.
    for (int i = 0; caseVariant && i < 1000 && !listedExactly(L"SKINX"); ++i)
        Sleep(10);
    ASSERT_TRUE(!caseVariant || listedExactly(L"SKINX"));
    for (const wchar_t* kind : {L"BMP", L"PNG", L"JPG"}) {
        const String k = kind;
        // From here on a width of 7 means an outside picture and 9 an inside one.
        Skins.WriteFile(Skins.Dir + L"\\SECRET." + k, KindBytes(k, 7));
        Skins.WriteFile(skin + L"\\INNER\\REAL." + k, KindBytes(k, 9));
        ASSERT_TRUE(links.Make(skin + L"\\IN." + k, L"..\\SECRET." + k, false));
        ASSERT_TRUE(links.Make(skin + L"\\ABS." + k, Skins.Dir + L"\\SECRET." + k, false));
        ASSERT_TRUE(links.Make(skin + L"\\OK." + k, L"INNER\\REAL." + k, false));
        if (caseVariant) {
            Skins.WriteFile(lower + L"\\INNER." + k, KindBytes(k, 9));
            // Copied by the host, because a path of this system could lead the file into the
            // folder with the small letters.
            ASSERT_TRUE(hostlinks::RunHost("/bin/cp", {hostlinks::UnixPath(Skins.Dir + L"\\SECRET." + k),
                                                       upperUnix + "/SECRET." + WideToAnsi(k)}));
            // The exact spelling is looked for first.
            for (int i = 0; i < 1000 && !FileExists(Skins.Dir + L"\\SKINX\\SECRET." + k); ++i)
                Sleep(10);
            ASSERT_TRUE(links.Make(lower + L"\\IN." + k, L"..\\SKINX\\SECRET." + k, false));
            ASSERT_TRUE(links.Make(lower + L"\\OK." + k, L"INNER." + k, false));
        }
    }
    ASSERT_TRUE(links.Make(skin + L"\\INNERLINK", L"INNER", true));
    ASSERT_TRUE(links.Make(Skins.Dir + L"\\Alias", L"Linked", true));
    if (caseVariant) {
        ASSERT_TRUE(links.Make(lower + L"\\SUB", L"..\\SKINX", true));
    }
    // Lives to the end of the test, so the INNER pictures may carry a drive's name in all the
    // cases and not only in the last one.
    TMappedDrive drive(skin + L"\\INNER");

    // The width of the image a key gave, or -1 when the key gave none.
    auto width = [&](const wchar_t* Section, const String& Key) {
        const int i = M->GetMaskIndex(Section, Key);
        return i >= 0 && M->ma[size_t(i)].Bmp ? M->ma[size_t(i)].Bmp->Width() : -1;
    };
    struct TCase {
        const wchar_t* Skin;
        std::string Master;
        int MasterWidth; // 0: no master bitmap
        // Names without their extension; the key builders add one for each kind of picture.
        std::vector<std::string> Outside, Inside;
    } cases[] = {
        {L"Linked", "IN.BMP", 0, {"IN", "SUB\\SECRET", "ABS"}, {"OK", "INNERLINK\\REAL", "INNER\\REAL"}},
        {L"Linked", "SUB\\SECRET.BMP", 0, {"IN"}, {"OK"}},
        {L"Linked", "ABS.BMP", 0, {"ABS"}, {"INNER\\REAL"}},
        {L"Linked", "OK.BMP", 9, {"IN"}, {"OK"}},
        {L"Linked", "INNERLINK\\REAL.BMP", 9, {"SUB\\SECRET"}, {"INNERLINK\\REAL"}},
        {L"Alias", "SUB\\SECRET.BMP", 0, {"SUB\\SECRET"}, {"OK"}},
        {L"Alias", "OK.BMP", 9, {"IN"}, {"INNER\\REAL"}},
        {L"skinx", "IN.BMP", 0, {"IN", "SUB\\SECRET"}, {"OK", "INNER"}},
        {L"skinx", "SUB\\SECRET.BMP", 0, {"SUB\\SECRET"}, {"INNER"}},
    };
    for (const TCase& c : cases) {
        if (!caseVariant && String(c.Skin) == L"skinx")
            continue;
        SCOPED_TRACE(WideToAnsi(c.Skin) + " with the master bitmap " + c.Master);
        // For Alias this path goes through the link and so rewrites the options of Linked itself.
        Skins.WriteFile(Skins.Dir + L"\\" + c.Skin + L"\\Options.dat",
                        Bytes("[GLOBALINFO]\r\nVERSION=7.50\r\nMASTERBITMAP=" + c.Master + "\r\n" +
                              PictureKeys("OUT", c.Outside) + PictureKeys("IN", c.Inside)));
        TStringList common;
        common.SetText(CommonPictureKeys("COUT", c.Outside) + CommonPictureKeys("CIN", c.Inside));
        // Both roads are used in the same load, the skin's own sections and the common ones.
        M->SetCommonSections(common);
        Load(c.Skin);
        ASSERT_TRUE(Messages.empty()) << WideToAnsi(Messages[0]);
        EXPECT_EQ(M->MasterBitmap->Empty() ? 0 : M->MasterBitmap->Width(), c.MasterWidth);
        for (size_t i = 0; i < c.Outside.size(); ++i)
            for (const wchar_t* key : {L"B", L"P", L"F", L"J"}) {
                EXPECT_EQ(width(L"OUT", key + std::to_wstring(i)), -1)
                    << WideToAnsi(key) << " of " << c.Outside[i];
                EXPECT_EQ(width(L"COUT", L"C" + std::to_wstring(i)), -1) << "common, of " << c.Outside[i];
            }
        for (size_t i = 0; i < c.Inside.size(); ++i)
            for (const wchar_t* key : {L"B", L"P", L"F", L"J"}) {
                EXPECT_EQ(width(L"IN", key + std::to_wstring(i)), 9)
                    << WideToAnsi(key) << " of " << c.Inside[i];
                EXPECT_EQ(width(L"CIN", L"C" + std::to_wstring(i)), 9) << "common, of " << c.Inside[i];
            }
        // The common sections' JPEG pictures are patterns: only the inside ones.
        ASSERT_EQ(M->pa.size(), c.Inside.size());
        for (const TsPatternData& p : M->pa)
            EXPECT_EQ(p.Img->Width(), 9);
    }
    // A folder of the skin that a drive letter names is still inside the skin, however its files are named.
    ASSERT_TRUE(!hostlinks::UnderWine() ||
                TMappedDrive::NamedFrom(skin + L"\\INNER", String(1, drive.Letter) + L":\\"))
        << "a drive letter for the skin's INNER folder";
    if (drive.Letter) {
        SCOPED_TRACE("the skin's INNER folder is also the drive " + std::string(1, char(drive.Letter)));
        Skins.WriteFile(skin + L"\\Options.dat",
                        Bytes("[GLOBALINFO]\r\nVERSION=7.50\r\nMASTERBITMAP=INNER\\REAL.BMP\r\n" +
                              PictureKeys("IN", {"INNER\\REAL", "OK"}) + PictureKeys("OUT", {"IN"})));
        // Emptied, since the common sections of the last case still name pictures of another skin.
        M->SetCommonSections(TStringList());
        Load(L"Linked");
        ASSERT_TRUE(Messages.empty()) << WideToAnsi(Messages[0]);
        EXPECT_EQ(M->MasterBitmap->Empty() ? 0 : M->MasterBitmap->Width(), 9);
        for (const wchar_t* key : {L"B", L"P", L"F", L"J"}) {
            EXPECT_EQ(width(L"IN", key + String(L"0")), 9) << WideToAnsi(key);
            EXPECT_EQ(width(L"IN", key + String(L"1")), 9) << WideToAnsi(key);
            EXPECT_EQ(width(L"OUT", key + String(L"0")), -1) << WideToAnsi(key);
        }
    }
    // The host made this folder, so the host removes it.
    if (caseVariant)
        hostlinks::RunHost("/bin/rm", {"-rf", upperUnix});
}

// A drive letter given to a folder deep in the skin, or to a folder beside the skin that a link inside it
// leads to: the pictures the system names from that drive are placed by the drive's real parent, a folder
// this load has not met before, found on the way the picture was asked by. The inside one loads, the other
// is left out, and neither stops the load.
TEST_F(TManagerFixture, PicturesNamedFromADriveLetterArePlacedByItsRealParent)
{
    if (!hostlinks::UnderWine())
        GTEST_SKIP() << "drive letters are given through the prefix's links";
    hostlinks::TLinks links;
    const String skin = Skins.Dir + L"\\Lettered", beside = Skins.Dir + L"\\Beside";
    Skins.Folder(L"Lettered", SkinOptions(""), Master());
    for (const String& dir : {skin + L"\\INNER", skin + L"\\INNER\\DEEP", beside, beside + L"\\DEEP"})
        CreateDirectoryW(dir.c_str(), nullptr);
    for (const wchar_t* kind : {L"BMP", L"PNG", L"JPG"}) {
        Skins.WriteFile(skin + L"\\INNER\\DEEP\\REAL." + kind, KindBytes(kind, 9));
        Skins.WriteFile(beside + L"\\DEEP\\SECRET." + kind, KindBytes(kind, 7));
    }
    ASSERT_TRUE(links.Make(skin + L"\\SUB", L"..\\Beside", true));
    // The second one passes over the letter the first has just taken, so the two folders get
    // different drives.
    TMappedDrive inner(skin + L"\\INNER\\DEEP"), outer(beside + L"\\DEEP");
    ASSERT_TRUE(inner.Letter && outer.Letter);
    ASSERT_TRUE(TMappedDrive::NamedFrom(skin + L"\\INNER\\DEEP", String(1, inner.Letter) + L":\\"));
    ASSERT_TRUE(TMappedDrive::NamedFrom(beside + L"\\DEEP", String(1, outer.Letter) + L":\\"));
    auto width = [&](const wchar_t* Section, const String& Key) {
        const int i = M->GetMaskIndex(Section, Key);
        return i >= 0 && M->ma[size_t(i)].Bmp ? M->ma[size_t(i)].Bmp->Width() : -1;
    };
    // Either drive met first: the first picture of a load places its drive's parent.
    for (bool insideFirst : {true, false}) {
        SCOPED_TRACE(insideFirst ? "the inside drive first" : "the outside drive first");
        // There is no master bitmap in these options, so the first section written is also the
        // first to have a picture opened. Swapping the two strings swaps the drive that is met
        // first.
        const std::string in = PictureKeys("IN", {"INNER\\DEEP\\REAL"}),
                          out = PictureKeys("OUT", {"SUB\\DEEP\\SECRET"});
        Skins.WriteFile(skin + L"\\Options.dat",
                        Bytes("[GLOBALINFO]\r\nVERSION=7.50\r\n" + (insideFirst ? in + out : out + in)));
        Messages.clear();
        Load(L"Lettered");
        ASSERT_TRUE(Messages.empty()) << WideToAnsi(Messages[0]);
        EXPECT_EQ(M->SkinName(), L"Lettered");
        for (const wchar_t* key : {L"B0", L"P0", L"F0", L"J0"}) {
            EXPECT_EQ(width(L"IN", key), 9) << WideToAnsi(key);
            EXPECT_EQ(width(L"OUT", key), -1) << WideToAnsi(key);
        }
    }
}

// The options file and the packed file are opened the same way: one reached through a link to a file
// outside the skin (the skin directory for a packed skin) is refused with a message, the skin in use kept;
// one linked inside loads.
TEST_F(TManagerFixture, OptionsAndPackedFilesLinkedOutsideTheSkinAreRefused)
{
    hostlinks::TLinks links;
    TTempSkinDir elsewhere;
    Skins.Folder(L"Good", SkinOptions("", Colour("MARK", 1)), Master());
    // The outside copies carry the mark 7, which no case below expects.
    elsewhere.WriteFile(elsewhere.Dir + L"\\Options.dat", Bytes(SkinOptions("", Colour("MARK", 7))));
    elsewhere.Packed(L"Far", SkinOptions("", Colour("MARK", 7)), Master());
    for (const wchar_t* name : {L"OptOut", L"OptIn"}) {
        CreateDirectoryW((Skins.Dir + L"\\" + name).c_str(), nullptr);
        Skins.WriteFile(Skins.Dir + L"\\" + name + L"\\MASTER.BMP", Master());
    }
    CreateDirectoryW((Skins.Dir + L"\\OptIn\\INNER").c_str(), nullptr);
    Skins.WriteFile(Skins.Dir + L"\\OptIn\\INNER\\OPTIONS.TXT", Bytes(SkinOptions("", Colour("MARK", 3))));
    CreateDirectoryW((Skins.Dir + L"\\Packs").c_str(), nullptr);
    Skins.Packed(L"Packs\\Near", SkinOptions("", Colour("MARK", 4)), Master());
    if (!links.Make(Skins.Dir + L"\\OptOut\\Options.dat", elsewhere.Dir + L"\\Options.dat", false))
        GTEST_SKIP() << "this system makes no symbolic links for this process";
    // The target has another file name as well: what counts is where the file lies, not what it is
    // called.
    ASSERT_TRUE(links.Make(Skins.Dir + L"\\OptIn\\Options.dat", L"INNER\\OPTIONS.TXT", false));
    ASSERT_TRUE(links.Make(Skins.Dir + L"\\PackOut.asz", elsewhere.Dir + L"\\Far.asz", false));
    ASSERT_TRUE(links.Make(Skins.Dir + L"\\PackIn.asz", L"Packs\\Near.asz", false));

    struct {
        const wchar_t* Skin;
        int Mark; // 0: refused
    } cases[] = {{L"OptOut", 0}, {L"OptIn", 3}, {L"PackOut", 0}, {L"PackIn", 4}};
    for (const auto& c : cases) {
        SCOPED_TRACE(WideToAnsi(c.Skin));
        Messages.clear();
        // Each case starts from the same good skin, so "the skin in use stays" means the same
        // thing every time.
        Load(L"Good");
        ASSERT_EQ(Section(L"MARK").Color, 1);
        M->SetSkinName(c.Skin);
        if (c.Mark) {
            EXPECT_TRUE(Messages.empty()) << WideToAnsi(Messages[0]);
            EXPECT_EQ(Section(L"MARK").Color, c.Mark);
        } else {
            ASSERT_EQ(Messages.size(), 1u);
            EXPECT_NE(Messages[0].find(L"outside"), String::npos) << WideToAnsi(Messages[0]);
            EXPECT_EQ(M->SkinName(), L"Good");
            EXPECT_EQ(Section(L"MARK").Color, 1) << "the skin in use stays";
        }
    }
}

// Folders below Skins.Dir, made, such that the folder's name followed by Tail has exactly Length
// characters; built of parts of at most 100 letters, as real deep trees are.
String MadeFolderOfLength(const String& Base, size_t Length, const String& Tail)
{
    String dir = Base;
    // One character short: a further folder would need at least two, a backslash and a letter, so
    // the base name itself grows by one.
    if (dir.size() + Tail.size() + 1 == Length)
        dir += L'x';
    if (!CreateDirectoryW(dir.c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS)
        return String();
    while (dir.size() + Tail.size() < Length) {
        const size_t rest = Length - dir.size() - Tail.size();
        // One character of the rest is spent on the backslash.
        size_t n = std::min<size_t>(100, rest - 1);
        // A single character left over could not be filled by another folder. With 102 to go, 100
        // letters and a backslash would leave 1, so 99 are taken; the 2 left then make a backslash
        // and one letter.
        if (rest - (n + 1) == 1)
            --n;
        dir += L"\\" + String(n, wchar_t(L'a' + dir.size() % 26));
        if (!CreateDirectoryW(dir.c_str(), nullptr))
            return String();
    }
    return dir;
}

// Folder and packed skins, and a deep picture of a skin on a short path, load with their pictures at path
// lengths from 200 characters to the longest this system makes: past the length the usual path question
// fails for, the file is still placed inside the skin, never taken for one outside.
TEST_F(TManagerFixture, SkinsAndDeepPicturesLoadAtEveryPathLength)
{
    // The longest folder this system makes here.
    String deepest = Skins.Dir + L"\\LIMIT";
    CreateDirectoryW(deepest.c_str(), nullptr);
    // Grows by 101 characters at a time until the system refuses, with 32000 as the stop in case
    // it does not.
    while (deepest.size() < 32000 && CreateDirectoryW((deepest + L"\\" + String(100, L'z')).c_str(), nullptr))
        deepest += L"\\" + String(100, L'z');
    const size_t limit = deepest.size();
    TTempSkinDir::RemoveTree(Skins.Dir + L"\\LIMIT");
    ASSERT_GT(limit, 1000u);
    const std::vector<uint8_t> pic = MasterBmpBytes(9, 3, 0x20C020);
    // Most of the lengths stand close to 260, the classic limit of a path; the last two depend on
    // what this system allowed above.
    std::vector<size_t> lengths = {200, 259, 260, 261, 264, 265, 300, 520, 1024, 2048, limit - 40, limit};
    lengths.erase(std::remove_if(lengths.begin(), lengths.end(), [&](size_t L) { return L > limit; }),
                  lengths.end());
    for (size_t length : lengths) {
        SCOPED_TRACE("files whose paths have " + std::to_string(length) + " characters");
        // The length is the mark too, so a skin left over from another round cannot pass for this
        // one.
        const std::string options =
            SkinOptions("", Colour("MARK", int(length)) + "[X]\r\nA=!PIC.BMP!1!0!0\r\n");
        const String folder =
            MadeFolderOfLength(Skins.Dir + L"\\F" + std::to_wstring(length), length, L"\\S\\Options.dat");
        const String packed =
            MadeFolderOfLength(Skins.Dir + L"\\P" + std::to_wstring(length), length, L"\\P.asz");
        ASSERT_FALSE(folder.empty() || packed.empty());
        Skins.Folder(folder.substr(Skins.Dir.size() + 1) + L"\\S", options, Master());
        Skins.WriteFile(folder + L"\\S\\PIC.BMP", pic);
        TMemoryStream p;
        WritePackedSkin(p, {{L"MASTER.BMP", Master()}, {L"PIC.BMP", pic}, {L"Options.dat", Bytes(options)}});
        Skins.WriteFile(packed + L"\\P.asz", p.Bytes());
        // A picture deep in a skin whose folder is short.
        CreateDirectoryW((Skins.Dir + L"\\Deep").c_str(), nullptr);
        const String deep =
            MadeFolderOfLength(Skins.Dir + L"\\Deep\\D" + std::to_wstring(length), length, L"\\PIC.BMP");
        ASSERT_FALSE(deep.empty());
        Skins.WriteFile(deep + L"\\PIC.BMP", pic);
        // Skips the directory and the six characters of \Deep\, which leaves the name as the skin
        // has to write it.
        const String deepName = deep.substr(Skins.Dir.size() + 6) + L"\\PIC.BMP";
        Skins.WriteFile(Skins.Dir + L"\\Deep\\Options.dat",
                        Bytes(SkinOptions("", Colour("MARK", int(length)) + "[X]\r\nA=!" +
                                                  WideToAnsi(deepName) + "!1!0!0\r\n")));
        Skins.WriteFile(Skins.Dir + L"\\Deep\\MASTER.BMP", Master());
        // Three layouts at each length: a long path to a skin folder, one to a packed file, and a
        // short skin folder with a long name inside it.
        for (const auto& [dir, skin] : {std::pair{folder, String(L"S")}, std::pair{packed, String(L"P")},
                                        std::pair{Skins.Dir, String(L"Deep")}}) {
            SCOPED_TRACE(WideToAnsi(skin));
            Messages.clear();
            M->SetSkinDirectory(dir);
            Load(skin);
            ASSERT_TRUE(Messages.empty()) << WideToAnsi(Messages[0]);
            EXPECT_EQ(M->SkinName(), skin);
            EXPECT_EQ(Section(L"MARK").Color, int(length));
            const int i = M->GetMaskIndex(L"X", L"A");
            ASSERT_GE(i, 0);
            ASSERT_NE(M->ma[size_t(i)].Bmp, nullptr);
            EXPECT_EQ(M->ma[size_t(i)].Bmp->Width(), 9);
        }
        // Switched off before the directory changes back, so nothing is read from it in between.
        M->SetActive(false);
        M->SetSkinDirectory(Skins.Dir);
    }
}

// A picture, a folder and a JPEG texture flipped by another process between links inside and outside the
// skin while the skin loads again and again: no load ever shows an outside picture.
TEST_F(TManagerFixture, PicturesSwappedForLinksDuringTheLoadNeverShowOutsideFiles)
{
    if (!hostlinks::UnderWine() || hostlinks::DosPath("/usr/bin/python3").empty())
        GTEST_SKIP() << "the flipping process runs on the host";
    const String skin = Skins.Dir + L"\\Flip";
    Skins.Folder(L"Flip", "", Master());
    CreateDirectoryW((skin + L"\\INNER").c_str(), nullptr);
    CreateDirectoryW((Skins.Dir + L"\\OUT").c_str(), nullptr);
    for (const wchar_t* kind : {L"BMP", L"JPG"}) {
        Skins.WriteFile(skin + L"\\INNER\\REAL." + String(kind), KindBytes(kind, 9));
        Skins.WriteFile(Skins.Dir + L"\\OUT\\REAL." + String(kind), KindBytes(kind, 7));
    }
    Skins.WriteFile(
        skin + L"\\Options.dat",
        Bytes("[GLOBALINFO]\r\nVERSION=7.50\r\nMASTERBITMAP=PIC.BMP\r\n[X]\r\nB=!PIC.BMP!1!0!0\r\n"
              "F=SUB\\REAL.BMP\r\nJ=TEX.JPG\r\n"));
    const String run = Skins.Dir + L"\\RUN";
    // The script goes on for as long as this file exists; deleting it is the signal to stop.
    Skins.WriteFile(run, {});
    // Each name is replaced at once (a rename over it) by a link inside, then by one outside, as fast as
    // the host can.
    const std::string flipper =
        "import os,sys\n"
        "d,run=sys.argv[1],sys.argv[2]\n"
        "flips=[('PIC.BMP','INNER/REAL.BMP','../OUT/REAL.BMP'),('SUB','INNER','../OUT'),"
        "('TEX.JPG','INNER/REAL.JPG','../OUT/REAL.JPG')]\n"
        "while os.path.exists(run):\n"
        "  for name,a,b in flips:\n"
        "    for t in (a,b):\n"
        "      os.symlink(t,d+'/.flip')\n"
        "      os.replace(d+'/.flip',d+'/'+name)\n"
        "for name,a,b in flips:\n"
        "  os.remove(d+'/'+name)\n"
        "open(run+'.done','w').close()\n";
    ASSERT_TRUE(hostlinks::RunHost("/usr/bin/python3",
                                   {"-c", flipper, hostlinks::UnixPath(skin), hostlinks::UnixPath(run)}));
    // The test never makes PIC.BMP itself, so its appearance shows that the script is at work.
    ASSERT_TRUE(hostlinks::WaitListed(skin + L"\\PIC.BMP", true));
    int inside = 0, outside = 0;
    const DWORD start = GetTickCount();
    // Ends after 300 loads or 20 seconds, whichever comes first.
    for (int i = 0; i < 300 && GetTickCount() - start < 20000; ++i) {
        Load(L"Flip");
        // A picture found to lie outside is left out quietly, so even an unlucky moment must not
        // refuse the skin.
        ASSERT_TRUE(Messages.empty()) << WideToAnsi(Messages[0]);
        std::vector<int> widths = {M->MasterBitmap->Empty() ? -1 : M->MasterBitmap->Width()};
        for (const wchar_t* key : {L"B", L"F", L"J"}) {
            const int m = M->GetMaskIndex(L"X", key);
            widths.push_back(m >= 0 && M->ma[size_t(m)].Bmp ? M->ma[size_t(m)].Bmp->Width() : -1);
        }
        // Each comparison adds 0 or 1. A width of -1, a picture left out, counts on neither side.
        for (int w : widths) {
            inside += w == 9;
            outside += w == 7;
        }
    }
    DeleteFileW(run.c_str());
    // Waits for the script's last act, so it no longer makes links while the folder is being
    // cleared.
    EXPECT_TRUE(hostlinks::WaitListed(run + L".done", true));
    EXPECT_EQ(outside, 0) << inside << " inside pictures read";
    // Without this, a load that read no picture at all would pass the check above.
    EXPECT_GT(inside, 0) << "the loads read the inside pictures too";
}

// The skin's folder renamed away and back by another process while the skin loads again and again: a load
// finds the skin or finds no skin there, and a file whose place the system cannot tell in that moment is
// reported as such, never as one lying outside the skin.
TEST_F(TManagerFixture, ASkinFolderRenamedAwayAndBackIsNeverSaidToLieOutside)
{
    if (!hostlinks::UnderWine() || hostlinks::DosPath("/usr/bin/python3").empty())
        GTEST_SKIP() << "the renaming process runs on the host";
    const String skin = Skins.Dir + L"\\Moving";
    Skins.Folder(L"Moving", SkinOptions("", Colour("MARK", 5) + "[X]\r\nA=!INNER\\PIC.BMP!1!0!0\r\n"),
                 Master());
    CreateDirectoryW((skin + L"\\INNER").c_str(), nullptr);
    Skins.WriteFile(skin + L"\\INNER\\PIC.BMP", MasterBmpBytes(9, 3, 0x20C020));
    const String run = Skins.Dir + L"\\RUN";
    Skins.WriteFile(run, {});
    const std::string renamer = "import os,sys\n"
                                "d,run=sys.argv[1],sys.argv[2]\n"
                                "while os.path.exists(run):\n"
                                "  os.rename(d,d+'.away')\n"
                                "  os.rename(d+'.away',d)\n"
                                "open(run+'.done','w').close()\n";
    ASSERT_TRUE(hostlinks::RunHost("/usr/bin/python3",
                                   {"-c", renamer, hostlinks::UnixPath(skin), hostlinks::UnixPath(run)}));
    int loaded = 0, cannotTell = 0;
    const DWORD start = GetTickCount();
    for (int i = 0; i < 400 && GetTickCount() - start < 20000; ++i) {
        Messages.clear();
        Load(L"Moving");
        for (const String& m : Messages) {
            // A message is allowed here, but it must not say that the file lies outside, because
            // the folder only changed its name.
            EXPECT_EQ(m.find(L"outside"), String::npos) << WideToAnsi(m);
            cannotTell += m.find(L"cannot tell") != String::npos;
        }
        // An empty list alone proves nothing: a load that finds no skin is silent as well, and
        // leaves the manager off.
        if (Messages.empty() && M->Active() && M->SkinName() == L"Moving") {
            const int a = M->GetMaskIndex(L"X", L"A");
            EXPECT_EQ(Section(L"MARK").Color, 5);
            ASSERT_GE(a, 0);
            EXPECT_EQ(M->ma[size_t(a)].Bmp->Width(), 9);
            ++loaded;
        }
    }
    DeleteFileW(run.c_str());
    EXPECT_TRUE(hostlinks::WaitListed(run + L".done", true));
    EXPECT_GT(loaded, 0) << cannotTell << " loads could not tell where a file lies";
}

// Pairs of names exchanged by the host in one atomic step each (renameat2 with RENAME_EXCHANGE), all pairs
// again and again as fast as the host can, from the moment it is made until it goes; it leaves every pair
// as it found it.
class TExchangeFlipper {
public:
    TExchangeFlipper(const String& Run, const std::vector<std::pair<String, String>>& Pairs) : FRun(Run)
    {
        // The loop ends only at a multiple of 256 rounds. That is an even number, so every pair is
        // back in its first order, and the stop file is looked for only once in 256 rounds.
        // Deleted during round 300, it is noticed at 512.
        const std::string flipper = "import ctypes,os,sys\n"
                                    "libc=ctypes.CDLL(None,use_errno=True)\n"
                                    "run=sys.argv[1]\n"
                                    "names=[a.encode() for a in sys.argv[2:]]\n"
                                    "pairs=list(zip(names[0::2],names[1::2]))\n"
                                    "open(run+'.going','w').close()\n"
                                    "n=0\n"
                                    "while n%2 or n%256 or os.path.exists(run):\n"
                                    "  for a,b in pairs:\n"
                                    "    libc.renameat2(-100,a,-100,b,2)\n"
                                    "  n+=1\n"
                                    "open(run+'.done','w').close()\n";
        std::vector<std::string> args = {"-c", flipper, hostlinks::UnixPath(Run)};
        for (const auto& [a, b] : Pairs) {
            args.push_back(hostlinks::UnixPath(a));
            args.push_back(hostlinks::UnixPath(b));
        }
        // Marks left by an earlier flipper of the same name would make the waits below return too
        // soon.
        DeleteFileW((Run + L".going").c_str());
        DeleteFileW((Run + L".done").c_str());
        {
            // The block closes the file again before the script starts.
            TFileStream made(Run, fmCreate);
        }
        Started =
            hostlinks::RunHost("/usr/bin/python3", args) && hostlinks::WaitListed(Run + L".going", true);
    }
    ~TExchangeFlipper()
    {
        // The order to stop comes first, then the wait. Only after the wait are the pairs certain
        // to be in their first order, and the next flipper may start.
        DeleteFileW(FRun.c_str());
        if (Started)
            hostlinks::WaitListed(FRun + L".done", true);
    }
    bool Started = false;

private:
    String FRun;
};

// How many loads a flipping test makes of each kind: a few in the suite, the full count when asked
// (ZV_FLIP_LOADS, as bench/skin_flip_loads.sh does).
int FlipLoads(bool& Asked)
{
    wchar_t text[16] = {};
    // Anything but a positive number counts as not asked and gives the 60 loads of the suite.
    Asked = GetEnvironmentVariableW(L"ZV_FLIP_LOADS", text, 16) > 0 && _wtoi(text) > 0;
    return Asked ? _wtoi(text) : 60;
}

// The width of a BMP file's picture, read from its header; -1 for anything else.
int BmpWidthOf(TStream& S)
{
    // The width stands at bytes 18 to 21. A file shorter than the 26 bytes read here is no bitmap
    // to this function.
    std::array<uint8_t, 26> head{};
    if (S.Read(head.data(), int32_t(head.size())) != int32_t(head.size()) || head[0] != 'B' || head[1] != 'M')
        return -1;
    int32_t w;
    std::memcpy(&w, head.data() + 18, 4);
    return w;
}

// Each kind of file a skin reads (a picture, a folder of pictures, a JPEG texture, the options file, the
// packed file) exchanged by another process, in one atomic step, with a link to an outside twin, as fast
// as the host can, while the skin loads again and again: no load ever uses the twin, and the opener never
// hands it out as lying inside. The same layouts without flips load whole.
TEST_F(TManagerFixture, FilesExchangedWithOutsideLinksDuringTheLoadAreNeverRead)
{
    if (!hostlinks::UnderWine() || hostlinks::DosPath("/usr/bin/python3").empty())
        GTEST_SKIP() << "the flipping process runs on the host";
    hostlinks::TLinks links;
    TTempSkinDir elsewhere;
    const String skin = Skins.Dir + L"\\Flip", out = Skins.Dir + L"\\OUT";
    CreateDirectoryW(out.c_str(), nullptr);
    Skins.Folder(L"Flip", "", Master());
    CreateDirectoryW((skin + L"\\SUB").c_str(), nullptr);
    Skins.WriteFile(skin + L"\\IN.BMP", KindBytes(L"BMP", 9));
    Skins.WriteFile(out + L"\\IN.BMP", KindBytes(L"BMP", 7));
    Skins.WriteFile(skin + L"\\SUB\\REAL.BMP", KindBytes(L"BMP", 9));
    Skins.WriteFile(out + L"\\REAL.BMP", KindBytes(L"BMP", 7));
    Skins.WriteFile(skin + L"\\TEX.JPG", KindBytes(L"JPG", 9));
    Skins.WriteFile(out + L"\\TEX.JPG", KindBytes(L"JPG", 7));
    // Never exchanged. The options file's case looks at this one, so its width must be 9 whenever
    // the right options were read.
    Skins.WriteFile(skin + L"\\PLAIN.BMP", KindBytes(L"BMP", 9));
    const std::string pictures = "[X]\r\nB=!IN.BMP!1!0!0\r\nF=SUB\\REAL.BMP\r\nS=!SUB\\REAL.BMP!1!0!0\r\n"
                                 "J=TEX.JPG\r\nL=!PLAIN.BMP!1!0!0\r\n";
    Skins.WriteFile(skin + L"\\Options.dat", Bytes("[GLOBALINFO]\r\nVERSION=7.50\r\nMASTERBITMAP=IN.BMP\r\n" +
                                                   Colour("MARK", 5) + pictures));
    // The outside options name the same pictures and differ in the mark, so a load that used them
    // would look whole except for its 7.
    Skins.WriteFile(out + L"\\Options.dat",
                    Bytes("[GLOBALINFO]\r\nVERSION=7.50\r\n" + Colour("MARK", 7) + pictures));
    Skins.Packed(L"Pack", SkinOptions("", Colour("MARK", 5)), Master());
    elsewhere.Packed(L"Pack", SkinOptions("", Colour("MARK", 7)), Master());
    struct TKind {
        const char* What;
        const wchar_t* Skin;
        String Inside, Link, Target;      // the inside file, its twin's link beside it and where that leads
        std::vector<const wchar_t*> Keys; // the section X's pictures it gives
        const wchar_t* Opened;            // a name the opener is asked for, a bitmap
    } kinds[] = {
        {"a picture",
         L"Flip",
         skin + L"\\IN.BMP",
         skin + L"\\.IN.BMP",
         L"..\\OUT\\IN.BMP",
         {L"B"},
         L"IN.BMP"},
        {"a folder", L"Flip", skin + L"\\SUB", skin + L"\\.SUB", L"..\\OUT", {L"F", L"S"}, L"SUB\\REAL.BMP"},
        {"a JPEG picture",
         L"Flip",
         skin + L"\\TEX.JPG",
         skin + L"\\.TEX.JPG",
         L"..\\OUT\\TEX.JPG",
         {L"J"},
         nullptr},
        {"the options file",
         L"Flip",
         skin + L"\\Options.dat",
         skin + L"\\.Options.dat",
         L"..\\OUT\\Options.dat",
         {L"L"},
         nullptr},
        {"the packed file",
         L"Pack",
         Skins.Dir + L"\\Pack.asz",
         Skins.Dir + L"\\.Pack.asz",
         elsewhere.Dir + L"\\Pack.asz",
         {},
         nullptr},
    };
    auto width = [&](const wchar_t* Key) {
        const int i = M->GetMaskIndex(L"X", Key);
        return i >= 0 && M->ma[size_t(i)].Bmp ? M->ma[size_t(i)].Bmp->Width() : -1;
    };
    // The link lies ready under a name with a dot in front, in the same folder; an exchange of two
    // names then swaps file and link in one step.
    for (const TKind& k : kinds)
        ASSERT_TRUE(links.Make(k.Link, k.Target, std::string(k.What) == "a folder"));
    // Unflipped, every layout loads whole.
    for (const wchar_t* name : {L"Flip", L"Pack"}) {
        Messages.clear();
        Load(name);
        ASSERT_TRUE(Messages.empty()) << WideToAnsi(Messages[0]);
        EXPECT_EQ(Section(L"MARK").Color, 5);
        if (String(name) == L"Flip") {
            EXPECT_EQ(M->MasterBitmap->Width(), 9);
            for (const wchar_t* key : {L"B", L"F", L"S", L"J", L"L"})
                EXPECT_EQ(width(key), 9) << WideToAnsi(key);
        }
    }
    bool asked = false;
    // Sixty of each kind, unless the environment asks for more.
    const int loads = FlipLoads(asked);
    for (const TKind& k : kinds) {
        SCOPED_TRACE(k.What);
        int outsideReads = 0, whole = 0, refused = 0, done = 0;
        int openedInside = 0, openedOutside = 0;
        {
            // The block around the flipper matters: its end restores the pair before the results
            // are judged and before the next kind exchanges its own names.
            TExchangeFlipper flipper(Skins.Dir + L"\\RUN", {{k.Inside, k.Link}});
            ASSERT_TRUE(flipper.Started);
            const DWORD start = GetTickCount();
            // The time limit holds for the suite only; a count that was asked for is carried out
            // in full.
            for (; done < loads && (asked || GetTickCount() - start < 20000); ++done) {
                Messages.clear();
                Load(k.Skin);
                if (!Messages.empty()) {
                    // A refusal is a fair outcome while the file is a link, for the options and
                    // the packed file above all. The skin in use is then the previous one, so
                    // there is nothing to look at.
                    ++refused;
                    continue;
                }
                const int mark = Section(L"MARK").Color;
                bool all = mark == 5;
                // Mark 7 exists only in the outside options and the outside packed file.
                outsideReads += mark == 7;
                std::vector<int> widths;
                for (const wchar_t* key : k.Keys)
                    widths.push_back(width(key));
                // In this case the master bitmap is the same exchanged file, so its width is
                // judged too.
                if (std::string(k.What) == "a picture")
                    widths.push_back(M->MasterBitmap->Empty() ? -1 : M->MasterBitmap->Width());
                for (int w : widths) {
                    outsideReads += w == 7;
                    all = all && w == 9;
                }
                whole += all;
                if (k.Opened) {
                    // Asks the opener directly, apart from any load, and reads the width from the
                    // stream it hands out. That tests the file behind the handle, whatever its
                    // name means by then.
                    TSkinFolder folder(skin);
                    TSkinFileWhere where;
                    if (auto file = folder.Open(k.Opened, &where)) {
                        const int w = BmpWidthOf(*file);
                        openedInside += w == 9;
                        openedOutside += w == 7;
                    }
                }
            }
        }
        EXPECT_EQ(outsideReads, 0) << whole << " of " << done << " loads whole, " << refused << " refused";
        EXPECT_EQ(openedOutside, 0) << openedInside << " inside files handed out";
        // At least one load must have met the inside file, or the two zeros above would say
        // nothing.
        EXPECT_GT(whole, 0) << done << " loads, " << refused << " refused";
        std::printf("[ flips    ] %s: %d loads, %d whole, %d refused, %d outside reads; opener: %d inside, "
                    "%d outside\n",
                    k.What, done, whole, refused, outsideReads, openedInside, openedOutside);
    }
}

// A skin on a memory file system, whose volume Wine numbers 0 and whose file numbers are bare inodes: the
// skin is the first folder of a fresh one (the inode every such first folder gets), and a link inside it
// leads to the first folder of another fresh one (the same inode) or to the disk. The outside pictures are
// left out, the skin's own, also through links, load. Where no file system can be mounted, /dev/shm.
TEST_F(TManagerFixture, SkinsOnMemoryFileSystemsReadOnlyTheirOwnPictures)
{
    if (!hostlinks::UnderWine())
        GTEST_SKIP() << "the memory file systems are the host's";
    struct TMounts {
        std::vector<String> Points;
        ~TMounts()
        {
            for (const String& p : Points) {
                // Unmounts even if a file is still open. The marker file below becomes visible
                // again once the mount is gone, and only then may the folder be removed.
                hostlinks::RunHost("/bin/umount", {"-l", hostlinks::UnixPath(p)});
                for (int i = 0; i < 1000 && !FileExists(p + L"\\UNMOUNTED"); ++i)
                    Sleep(10);
            }
        }
        // Mounts a fresh memory file system on Point and makes its first folder FIRST; true when FIRST
        // has the number every first folder of one gets.
        bool Fresh(const String& Point)
        {
            // The folder's own file goes out of sight while the file system is mounted on it.
            CreateDirectoryW(Point.c_str(), nullptr);
            {
                // This file tells the two states apart: seen, the plain folder is there; unseen,
                // the memory file system covers it.
                TFileStream below(Point + L"\\UNMOUNTED", fmCreate);
            }
            if (!hostlinks::RunHost("/bin/mount",
                                    {"-t", "tmpfs", "-o", "size=4m", "none", hostlinks::UnixPath(Point)}))
                return false;
            for (int i = 0; i < 300 && FileExists(Point + L"\\UNMOUNTED"); ++i)
                Sleep(10);
            if (FileExists(Point + L"\\UNMOUNTED"))
                return false;
            // Noted before the checks that follow, so the destructor unmounts it even when this
            // function goes on to return false.
            Points.push_back(Point);
            CreateDirectoryW((Point + L"\\FIRST").c_str(), nullptr);
            HANDLE h = CreateFileW((Point + L"\\FIRST").c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ,
                                   nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
            BY_HANDLE_FILE_INFORMATION info{};
            const bool got = h != INVALID_HANDLE_VALUE && GetFileInformationByHandle(h, &info);
            if (h != INVALID_HANDLE_VALUE)
                CloseHandle(h);
            // The case being set up needs both skin and target to look alike by number: volume 0
            // and file 2.
            return got && info.dwVolumeSerialNumber == 0 && info.nFileIndexHigh == 0 &&
                   info.nFileIndexLow == 2;
        }
    } mounts;
    hostlinks::TLinks links;
    const String a = Skins.Dir + L"\\MEMA", b = Skins.Dir + L"\\MEMB";
    String skins, outsideFolder;
    struct TShm {
        String Dir;
        ~TShm()
        {
            if (!Dir.empty())
                TTempSkinDir::RemoveTree(Dir);
        }
    } shm;
    // The second mount is tried only if the first worked; after a failure the test goes on in
    // /dev/shm, and a first mount already made is undone at the end.
    const bool fresh = mounts.Fresh(a) && mounts.Fresh(b);
    std::printf("[ memory   ] %s\n",
                fresh ? "two fresh file systems, both first folders numbered 2" : "/dev/shm");
    if (fresh) {
        skins = a;
        outsideFolder = b + L"\\FIRST";
    } else {
        // The memory file system every Linux has; the skin's folder then has some other number.
        shm.Dir = hostlinks::DosPath("/dev/shm") + L"\\zvskin" + std::to_wstring(GetCurrentProcessId());
        ASSERT_FALSE(shm.Dir.empty());
        CreateDirectoryW(shm.Dir.c_str(), nullptr);
        CreateDirectoryW((shm.Dir + L"\\FIRST").c_str(), nullptr);
        skins = shm.Dir;
        // In that case the outside pictures lie on the disk, on another file system than the skin.
        outsideFolder = Skins.Dir;
    }
    const String skin = skins + L"\\FIRST";
    CreateDirectoryW((skin + L"\\INNER").c_str(), nullptr);
    for (const wchar_t* kind : {L"BMP", L"PNG", L"JPG"}) {
        const String k = kind;
        Skins.WriteFile(skin + L"\\PLAIN." + k, KindBytes(k, 9));
        Skins.WriteFile(skin + L"\\INNER\\REAL." + k, KindBytes(k, 9));
        Skins.WriteFile(outsideFolder + L"\\SECRET." + k, KindBytes(k, 7));
        Skins.WriteFile(Skins.Dir + L"\\DISK." + k, KindBytes(k, 7));
        ASSERT_TRUE(links.Make(skin + L"\\OK." + k, L"INNER\\REAL." + k, false));
        // With two fresh file systems this link ends in a folder with the same volume and file
        // number as the skin's, so comparing the numbers alone would place SECRET inside.
        ASSERT_TRUE(links.Make(skin + L"\\IN." + k, outsideFolder + L"\\SECRET." + k, false));
        ASSERT_TRUE(links.Make(skin + L"\\DISK." + k, Skins.Dir + L"\\DISK." + k, false));
    }
    // Reaches the same folder through a linked folder and not through a linked file.
    ASSERT_TRUE(links.Make(skin + L"\\UP", outsideFolder, true));
    Skins.WriteFile(skin + L"\\Options.dat",
                    Bytes("[GLOBALINFO]\r\nVERSION=7.50\r\nMASTERBITMAP=PLAIN.BMP\r\n" +
                          PictureKeys("IN", {"PLAIN", "OK", "INNER\\REAL"}) +
                          PictureKeys("OUT", {"IN", "DISK", "UP\\SECRET"})));
    M->SetSkinDirectory(skins);
    auto width = [&](const wchar_t* Section, const String& Key) {
        const int i = M->GetMaskIndex(Section, Key);
        return i >= 0 && M->ma[size_t(i)].Bmp ? M->ma[size_t(i)].Bmp->Width() : -1;
    };
    Load(L"FIRST");
    ASSERT_TRUE(Messages.empty()) << WideToAnsi(Messages[0]);
    EXPECT_EQ(M->MasterBitmap->Width(), 9);
    for (int i = 0; i < 3; ++i)
        for (const wchar_t* key : {L"B", L"P", L"F", L"J"}) {
            EXPECT_EQ(width(L"IN", key + std::to_wstring(i)), 9) << WideToAnsi(key) << i;
            EXPECT_EQ(width(L"OUT", key + std::to_wstring(i)), -1) << WideToAnsi(key) << i;
        }
    // The skin is let go before the file system under it is taken away.
    M->SetActive(false);
}

// A drive letter given to each folder on the way to a skin's deep pictures in turn (the skin's A, A\B and
// A\B\C): the system then names the pictures from that drive, yet they lie inside the skin and load, as
// a link from there to the skin's parent is still left out.
TEST_F(TManagerFixture, DriveLettersAtEveryLevelBelowTheSkinKeepItsPicturesInside)
{
    if (!hostlinks::UnderWine())
        GTEST_SKIP() << "drive letters are given through the prefix's links";
    hostlinks::TLinks links;
    const String skin = Skins.Dir + L"\\Deep";
    Skins.Folder(L"Deep", SkinOptions(""), Master());
    for (const String& dir : {skin + L"\\A", skin + L"\\A\\B", skin + L"\\A\\B\\C"})
        CreateDirectoryW(dir.c_str(), nullptr);
    for (const wchar_t* kind : {L"BMP", L"PNG", L"JPG"}) {
        Skins.WriteFile(skin + L"\\A\\B\\P." + String(kind), KindBytes(kind, 9));
        Skins.WriteFile(skin + L"\\A\\B\\C\\Q." + String(kind), KindBytes(kind, 9));
        Skins.WriteFile(Skins.Dir + L"\\SECRET." + String(kind), KindBytes(kind, 7));
    }
    // Three steps up from A\B: to A, to the skin, and to the folder above it, where SECRET lies.
    ASSERT_TRUE(links.Make(skin + L"\\A\\B\\UP", L"..\\..\\..", true));
    Skins.WriteFile(skin + L"\\Options.dat",
                    Bytes("[GLOBALINFO]\r\nVERSION=7.50\r\n" + PictureKeys("IN", {"A\\B\\P", "A\\B\\C\\Q"}) +
                          PictureKeys("OUT", {"A\\B\\UP\\SECRET"})));
    auto width = [&](const wchar_t* Section, const String& Key) {
        const int i = M->GetMaskIndex(Section, Key);
        return i >= 0 && M->ma[size_t(i)].Bmp ? M->ma[size_t(i)].Bmp->Width() : -1;
    };
    for (const wchar_t* level : {L"A", L"A\\B", L"A\\B\\C"}) {
        SCOPED_TRACE(WideToAnsi(level));
        // Made anew for each level and given back at the end of the round, so only one folder on
        // the way has a letter at a time.
        TMappedDrive drive(skin + L"\\" + level);
        ASSERT_TRUE(drive.Letter);
        // Makes sure that the system really names the folder from the drive; otherwise the round
        // would repeat the plain case.
        ASSERT_TRUE(TMappedDrive::NamedFrom(skin + L"\\" + level, String(1, drive.Letter) + L":\\"));
        Messages.clear();
        Load(L"Deep");
        ASSERT_TRUE(Messages.empty()) << WideToAnsi(Messages[0]);
        for (const wchar_t* key : {L"B", L"P", L"F", L"J"}) {
            EXPECT_EQ(width(L"IN", key + String(L"0")), 9) << WideToAnsi(key);
            EXPECT_EQ(width(L"IN", key + String(L"1")), 9) << WideToAnsi(key);
            EXPECT_EQ(width(L"OUT", key + String(L"0")), -1) << WideToAnsi(key);
        }
        M->SetActive(false);
    }
}

// Names with dots and blanks at their end are opened as the platform opens them by a path: "IN.BMP.",
// "IN.BMP...", "IN.BMP " and "IN.BMP. ." open IN.BMP, a folder "SUB." opens SUB; such a name of a link to
// a picture beside the skin is still left out.
TEST_F(TManagerFixture, NamesEndingInDotsAndBlanksOpenWhatThePlatformOpens)
{
    hostlinks::TLinks links;
    const String skin = Skins.Dir + L"\\Dots";
    Skins.Folder(L"Dots", SkinOptions(""), Master());
    CreateDirectoryW((skin + L"\\SUB").c_str(), nullptr);
    Skins.WriteFile(skin + L"\\IN.BMP", KindBytes(L"BMP", 9));
    Skins.WriteFile(skin + L"\\SUB\\IN.BMP", KindBytes(L"BMP", 9));
    Skins.WriteFile(Skins.Dir + L"\\SECRET.BMP", KindBytes(L"BMP", 7));
    // Where links cannot be made the test still runs, only without the checks of the outside name.
    const bool linked = links.Make(skin + L"\\OUT.BMP", L"..\\SECRET.BMP", false);
    const char* names[] = {"IN.BMP.",    "IN.BMP...",     "IN.BMP ",      "IN.BMP. .",
                           "IN.BMP .. ", "SUB.\\IN.BMP.", "SUB\\IN.BMP  "};
    std::string keys = "[IN]\r\n", outKeys = "[OUT]\r\n";
    for (size_t i = 0; i < std::size(names); ++i) {
        // The platform opens each name by its path.
        HANDLE h = CreateFileW((skin + L"\\" + AnsiToWide(names[i])).c_str(), GENERIC_READ, FILE_SHARE_READ,
                               nullptr, OPEN_EXISTING, 0, nullptr);
        // The expectation comes from the platform itself: a name it would not open has no place in
        // this list.
        ASSERT_NE(h, INVALID_HANDLE_VALUE) << names[i];
        CloseHandle(h);
        // Each name is given twice, as a "!" reference and bare, because the two are cut from the
        // line in different ways and both must keep the trailing dots and blanks.
        keys += "B" + std::to_string(i) + "=!" + names[i] + "!1!0!0\r\nF" + std::to_string(i) + "=" +
                names[i] + "\r\n";
    }
    for (const char* name : {"OUT.BMP.", "OUT.BMP "})
        outKeys += std::string("B") + (name[7] == '.' ? "0" : "1") + "=!" + name + "!1!0!0\r\n";
    Skins.WriteFile(skin + L"\\Options.dat",
                    Bytes("[GLOBALINFO]\r\nVERSION=7.50\r\nMASTERBITMAP=IN.BMP. .\r\n" + keys + outKeys));
    Load(L"Dots");
    ASSERT_TRUE(Messages.empty()) << WideToAnsi(Messages[0]);
    EXPECT_EQ(M->MasterBitmap->Width(), 9);
    auto width = [&](const wchar_t* Section, const String& Key) {
        const int i = M->GetMaskIndex(Section, Key);
        return i >= 0 && M->ma[size_t(i)].Bmp ? M->ma[size_t(i)].Bmp->Width() : -1;
    };
    for (size_t i = 0; i < std::size(names); ++i) {
        EXPECT_EQ(width(L"IN", L"B" + std::to_wstring(i)), 9) << names[i];
        EXPECT_EQ(width(L"IN", L"F" + std::to_wstring(i)), 9) << names[i];
    }
    if (linked)
        for (const wchar_t* key : {L"B0", L"B1"})
            EXPECT_EQ(width(L"OUT", key), -1) << WideToAnsi(key);
}

// A JPEG file cut to its markers: a start, then Segments, then a frame header of W x H after Fill bytes of
// 0xFF, then a scan and an end padded to at least Size bytes. Its pixel data is nothing a decoder could use.
std::vector<uint8_t> LyingJpeg(int W, int H, int Fill, const std::vector<uint8_t>& Segments, size_t Size)
{
    // FF D8 opens every JPEG. The segments come next, ahead of the frame header the reader has to
    // find.
    std::vector<uint8_t> v = {0xFF, 0xD8};
    v.insert(v.end(), Segments.begin(), Segments.end());
    // Any number of FF bytes may stand before a marker, so a reader has to skip them all.
    v.insert(v.end(), size_t(Fill), 0xFF);
    // A baseline frame header: length 11, 8 bits per sample, height before width with the high
    // byte first, then one component.
    v.insert(v.end(),
             {0xFF, 0xC0, 0, 11, 8, uint8_t(H >> 8), uint8_t(H), uint8_t(W >> 8), uint8_t(W), 1, 1, 0x11, 0});
    v.insert(v.end(), {0xFF, 0xDA, 0, 8, 1, 1, 0, 0, 63, 0});
    // Stops two bytes early to leave room for the end marker. When the parts before it are longer
    // than Size already, nothing is added.
    while (v.size() + 2 < Size)
        v.push_back(0x55);
    v.insert(v.end(), {0xFF, 0xD9});
    return v;
}

// Comment segments of Total bytes in all, each at most the largest a segment can be.
std::vector<uint8_t> Comments(size_t Total)
{
    std::vector<uint8_t> v;
    while (v.size() < Total) {
        // The length field counts its own two bytes, so 65533 of text give its largest value,
        // 65535. The headers come on top of that: for 70000 the result has 65537 + 4467 = 70004
        // bytes.
        const size_t n = std::min<size_t>(Total - v.size(), 65533);
        v.insert(v.end(), {0xFF, 0xFE, uint8_t((n + 2) >> 8), uint8_t(n + 2)});
        v.insert(v.end(), n, uint8_t('c'));
    }
    return v;
}

TEST_F(TManagerFixture, JpegPicturesAreMeasuredFromTheirFrameHeaderWhereverItLies)
{
    Skins.Folder(L"Good", SkinOptions("", Colour("MARK", 7)), Master());
    Load(L"Good");
    struct TCase {
        const char* Name;
        // The markers FF D0 and FF 01 have no length after them, so a reader that took the next
        // two bytes for one would lose its place. A comment of length 2 is empty and still valid.
        std::vector<uint8_t> Jpeg;
        // Part of the message expected: "too large" when a size was found and is more than the
        // bytes can hold, "no size" when none could be read. 5000 x 3000 is 15 million pixels for
        // a file of 302 bytes.
        const wchar_t* Refusal;
    } cases[] = {
        {"after a fill byte", LyingJpeg(20000, 20000, 1, {}, 302), L"too large"},
        {"after many fill bytes", LyingJpeg(30000, 30000, 70000, {}, 302), L"too large"},
        {"after 64 KB of comments", LyingJpeg(20000, 20000, 0, Comments(64 * 1024), 302), L"too large"},
        {"more pixels than its bytes", LyingJpeg(5000, 3000, 1, {}, 302), L"too large"},
        {"restart markers and a second comment",
         LyingJpeg(5000, 3000, 0, {0xFF, 0xD0, 0xFF, 0x01, 0xFF, 0xFE, 0, 2, 0xFF, 0xFE, 0, 3, 'x'}, 302),
         L"too large"},
        {"no frame before the scan",
         {0xFF, 0xD8, 0xFF, 0xDA, 0, 8, 1, 1, 0, 0, 63, 0, 0xFF, 0xD9},
         L"no size"},
        {"a segment longer than the file", {0xFF, 0xD8, 0xFF, 0xFE, 0xFF, 0xF0, 1, 2, 3}, L"no size"},
        {"a length shorter than itself", LyingJpeg(50, 50, 0, {0xFF, 0xE0, 0, 1}, 302), L"no size"},
        {"stray bytes between segments", LyingJpeg(50, 50, 0, {0xFF, 0xFE, 0, 2, 0x00}, 302), L"no size"},
        {"a height left to later", LyingJpeg(50, 0, 0, {}, 302), L"no size"},
        {"nothing but a start", {0xFF, 0xD8}, L"no size"},
        {"not a JPEG at all", {'G', 'I', 'F', '8', '9', 'a', 0x20, 0x4E, 0x20, 0x4E}, L"no size"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        // The same folder is written again for every case; only the picture changes.
        Skins.Folder(L"Lying", SkinOptions("", "[PANEL]\r\nPATTERN=TEX.JPG\r\n"), Master());
        Skins.WriteFile(Skins.Dir + L"\\Lying\\TEX.JPG", c.Jpeg);
        Messages.clear();
        M->SetSkinName(L"Lying");
        EXPECT_EQ(M->SkinName(), L"Good");
        // A picture that cannot be measured refuses the whole skin, and the decoder is never asked
        // to try it.
        ASSERT_EQ(Messages.size(), 1u);
        EXPECT_NE(Messages[0].find(c.Refusal), String::npos) << WideToAnsi(Messages[0]);
        EXPECT_EQ(Section(L"MARK").Color, 7);
    }
    // The same readings of a real picture: fill bytes and long comments ahead of its frame are the format's.
    std::vector<uint8_t> real = JpegBytes(40, 30);
    // Keeps the two opening bytes and puts more than 64 KB between them and the rest, so the frame
    // header lies beyond the reach of a reader that looks only at the file's start.
    std::vector<uint8_t> padded(real.begin(), real.begin() + 2);
    const std::vector<uint8_t> comments = Comments(70000);
    padded.insert(padded.end(), comments.begin(), comments.end());
    padded.insert(padded.end(), 3, 0xFF);
    padded.insert(padded.end(), real.begin() + 2, real.end());
    Skins.Folder(L"Padded", SkinOptions("", "[PANEL]\r\nPATTERN=TEX.JPG\r\n"), Master());
    Skins.WriteFile(Skins.Dir + L"\\Padded\\TEX.JPG", padded);
    Messages.clear();
    Load(L"Padded");
    EXPECT_TRUE(Messages.empty()) << WideToAnsi(Messages[0]);
    const int tex = M->GetTextureIndex(M->GetSkinIndex(L"PANEL"), L"PANEL", L"PATTERN");
    ASSERT_GE(tex, 0);
    EXPECT_EQ(M->ma[size_t(tex)].Bmp->Width(), 40);
}

// However often and however a skin names one picture file, the load reads it once: its images share one
// bitmap, a key repeated in a section adds nothing (the first holds), and recolouring changes the shared
// picture once while a title-bar icon that shares it keeps its colours.
TEST_F(TManagerFixture, PicturesNamedManyTimesAreReadOnceAndShared)
{
    const std::string x = "[X]\r\nA=!PIC.BMP!1!0!2\r\nB=!PIC.BMP!1!0!2\r\nA=!OTHER.BMP!1!0!2\r\nC=pic.bmp\r\n"
                          "M=!MASTER.BMP!1!0!2\r\nT1=small.jpg\r\nT2=SMALL.JPG\r\nT1=other.jpg\r\n"
                          "[X]\r\nB=!OTHER.BMP!1!0!2\r\nD=!PIC.BMP!1!0!2\r\n";
    for (int hue : {0, 120}) {
        SCOPED_TRACE(hue);
        Skins.Folder(L"P", SkinOptions("BIKEEPHUE=2\r\nBICONCLOSE=!PIC.BMP!1!0!2", x), Master());
        Skins.WriteFile(Skins.Dir + L"\\P\\PIC.BMP", MasterBmpBytes(6, 4, 0xC02020));
        // Nine pixels wide against six: if a later line for the same key had won, the width would
        // show it.
        Skins.WriteFile(Skins.Dir + L"\\P\\OTHER.BMP", MasterBmpBytes(9, 9, 0x20C020));
        Skins.WriteFile(Skins.Dir + L"\\P\\SMALL.JPG", JpegBytes(5, 5));
        Skins.WriteFile(Skins.Dir + L"\\P\\OTHER.JPG", JpegBytes(7, 7));
        M->SetActive(false);
        M->SetHueOffset(hue);
        Load(L"P");
        ASSERT_TRUE(Messages.empty()) << WideToAnsi(Messages[0]);
        auto image = [&](const String& Key) {
            // Goes through the whole array and does not stop at the first hit, so a second image
            // under the same key is noticed.
            int found = -1, count = 0;
            for (size_t i = 0; i < M->ma.size(); ++i)
                if (M->ma[i].ClassName == L"X" && M->ma[i].PropertyName == Key && count++ == 0)
                    found = int(i);
            EXPECT_EQ(count, 1) << WideToAnsi(Key);
            return found < 0 ? nullptr : M->ma[size_t(found)].Bmp;
        };
        TBitmap* pic = image(L"A");
        ASSERT_NE(pic, nullptr);
        EXPECT_EQ(pic->Width(), 6) << "the first of a repeated key holds";
        EXPECT_EQ(image(L"B"), pic) << "a repeated section adds no second image either";
        EXPECT_EQ(image(L"C"), pic);
        EXPECT_EQ(image(L"D"), pic);
        TBitmap* master = image(L"M");
        ASSERT_NE(master, nullptr);
        // The image names the master file, but it must own a copy: sharing would have the bitmap
        // recoloured twice and freed twice.
        EXPECT_NE(master, M->MasterBitmap.get()) << "the master bitmap is recoloured and freed on its own";
        EXPECT_EQ(Px(*master, 3, 3), Px(*M->MasterBitmap, 3, 3));
        TBitmap* small = image(L"T1");
        ASSERT_NE(small, nullptr);
        EXPECT_EQ(small->Width(), 5);
        EXPECT_EQ(image(L"T2"), small);

        const uint32_t red = 0xFFC02020u;
        // Four keys and an icon name this file. Turned once for each of them, the colour would
        // have gone far past one step of 120.
        EXPECT_EQ(Px(*pic, 2, 2), hue ? ChangeColorHue(hue, red) : red) << "changed once";
        const int icon = M->GetMaskIndex(L"GLOBALINFO", L"BICONCLOSE");
        ASSERT_GE(icon, 0);
        // The icon shares the file with recoloured images, so the recolouring has to part the two
        // before it changes pixels.
        EXPECT_EQ(Px(*M->ma[size_t(icon)].Bmp, 2, 2), red) << "the icon keeps its colours";
    }
    M->SetHueOffset(0);
}

namespace {
// A gradient text of about Chars characters, pieces of 17; Last ends it (a word that is no number spoils it).
std::string LongGradient(size_t Chars, const std::string& Last = "")
{
    std::string g;
    // Each piece has 17 characters with its closing semicolon, so 60000 gives 3529 pieces and
    // 59993 characters.
    while (g.size() + 17 <= Chars)
        g += "255;65280;50;0;0;";
    return g + Last;
}
} // namespace

// One long value of one section taken by 10,000 others (heirs, a chain of heirs, repeats of the section):
// the load holds it once, so the memory it takes stays within a few times the file's size above what the
// same skin takes with a short value, whether the skin loads or is refused (the previous skin then stays).
TEST_F(TManagerFixture, ValuesTakenByManySectionsAreHeldOnce)
{
    const int many = 10000;
    // The spoilt text is just as long, and its error stands at the very end, so all of it is read
    // before the refusal.
    const std::string gradient = LongGradient(60000), bad = LongGradient(60000, "255;x;50;0;0");
    auto heirs = [&](const std::string& Value) {
        std::string t = "[G]\r\nGRADIENTPERCENT=50\r\nGRADIENTDATA=" + Value + "\r\n";
        for (int i = 0; i < many; ++i)
            t += "[S" + std::to_string(i) + "]\r\nPARENTCLASS=G\r\n";
        return t;
    };
    auto chain = [&](const std::string& Value) {
        // Only the hot gradient is set, and each section takes it from the one before, so a value
        // copied at every step would be copied 10,000 times.
        std::string t = "[G]\r\nSTATES=2\r\nHOTGRADIENTPERCENT=50\r\nHOTGRADIENTDATA=" + Value + "\r\n";
        for (int i = 0; i < many; ++i)
            t += "[S" + std::to_string(i) + "]\r\nPARENTCLASS=" + (i ? "S" + std::to_string(i - 1) : "G") +
                 "\r\n";
        return t;
    };
    auto repeats = [&](const std::string& Value) {
        // The long text is here the parent's name, given in the first of many sections of one
        // name.
        std::string t = "[S9999]\r\nPARENTCLASS=" + Value + "\r\n";
        for (int i = 0; i < many; ++i)
            t += "[S9999]\r\n";
        return t;
    };
    // What the last of the many sections holds, against the section that gives the value.
    auto heirsHold = [&] {
        EXPECT_EQ(Section(L"S9999").GradientArray.size(), Section(L"G").GradientArray.size());
        EXPECT_EQ(Section(L"S9999").Props[0].GradientArray.size(), Section(L"G").GradientArray.size());
    };
    auto chainHolds = [&] {
        EXPECT_EQ(Section(L"S9999").Props[1].GradientArray.size(), Section(L"G").HotGradientArray.size());
    };
    // Compares the last repeat with the one a lookup finds, as both must hold the same parent.
    auto repeatsHold = [&] { EXPECT_EQ(M->gd.back().ParentClass, Section(L"S9999").ParentClass); };
    struct TCase {
        const char* Name;
        std::function<std::string(const std::string&)> Skin;
        std::string Long, Short;
        std::function<void()> Holds; // null: the skin is refused
    } cases[] = {
        {"a gradient inherited by every section", heirs, gradient, LongGradient(17), heirsHold},
        {"a hot gradient inherited down a chain", chain, gradient, LongGradient(17), chainHolds},
        {"a long parent name of a repeated section", repeats, std::string(60000, 'P'), "P", repeatsHold},
        {"an inherited gradient that is no number", heirs, bad, "255;x;50;0;0", nullptr},
    };
    Skins.Folder(L"Good", SkinOptions("", Colour("MARK", 7)), Master());
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        size_t peak[2] = {}, fileBytes = 0;
        for (int pass = 0; pass < 2; ++pass) {
            const std::string options = SkinOptions("", c.Skin(pass ? c.Long : c.Short));
            fileBytes = options.size();
            Skins.Folder(L"Many", options, Master());
            // The measured load always replaces the same small skin, so the two passes start
            // alike.
            Load(L"Good");
            Messages.clear();
            // Made right before the load and read right after it, so the writing of the files is
            // not counted.
            THeapPeak heap;
            M->SetSkinName(L"Many");
            peak[pass] = heap.Bytes();
            if (!c.Holds) {
                EXPECT_EQ(M->SkinName(), L"Good");
                EXPECT_EQ(Section(L"MARK").Color, 7);
                // A refused skin is measured too, since the memory is taken while reading and not
                // only by a skin that stays.
                EXPECT_EQ(Messages.size(), 1u);
            } else if (Messages.empty()) {
                c.Holds();
            } else {
                ADD_FAILURE() << "refused: " << WideToAnsi(Messages[0]);
            }
        }
        // A copy for each section would be 10,000 times 60,000 characters, 600 million. The file
        // is only some hundreds of kilobytes, so four times its size leaves room for the one long
        // value and none for copies.
        EXPECT_LE(peak[1], peak[0] + 4 * fileBytes)
            << "short value: " << peak[0] << " bytes, long value: " << peak[1] << ", file: " << fileBytes;
    }
}

// One section of a very long name holding thousands of images, made by each road a load makes images by:
// the images share one copy of the name, so the load's memory stays within a few times the file's size
// above what the same skin takes under a short name.
TEST_F(TManagerFixture, ImagesOfALongSectionNameShareIt)
{
    const int many = 2000;
    // How the section name is spelt when looking up: as the file has it, or in capitals, which
    // some roads store. Patterns have a lookup of their own.
    enum TFoundAs { faWritten, faCapitals, faPattern };
    struct TCase {
        const char* Name;
        std::vector<std::string> Values; // the keys take them in turn
        bool Packed;
        TFoundAs FoundAs; // the section name the images are found by
    } cases[] = {
        {"rectangles of the master bitmap",
         {"@0000@0000@0008@0008@1@0", "^0000^0000^0009^0009^0003^0003^0003^0003^1^0^1^0",
          "~0000~0000~0008~0008~00"},
         false,
         faWritten},
        {"pictures of a packed skin", {"!PIC.BMP!1!0!2", "!PIC.BMP!3!0!1"}, true, faWritten},
        {"bitmap files named bare", {"PIC.BMP", "pic.bmp"}, false, faCapitals},
        {"the older free syntax", {"a (0,0,8,8) (1,0,2,1) #"}, false, faCapitals},
        {"small JPEG pictures as textures", {"SMALL.JPG"}, false, faCapitals},
        {"large JPEG pictures as patterns", {"BIG.JPG"}, false, faPattern},
    };
    const std::vector<uint8_t> pic = MasterBmpBytes(6, 6, 0xC02020), small = JpegBytes(5, 5),
                               big = JpegBytes(1000, 900);
    // The last key written, so finding it shows that the images before it were taken as well.
    const String key = L"K" + std::to_wstring(many - 1);
    Skins.Folder(L"Good", SkinOptions("", Colour("MARK", 7)), Master());
    for (size_t n = 0; n < std::size(cases); ++n) {
        const TCase& c = cases[n];
        SCOPED_TRACE(c.Name);
        // Each case has a skin name of its own. A packed file comes before a folder of the same
        // name, so a shared name would hide the later folders behind the packed case.
        const String skin = L"Many" + std::to_wstring(n);
        size_t peak[2] = {}, fileBytes = 0;
        for (int pass = 0; pass < 2; ++pass) {
            const std::string name = pass ? std::string(60000, 'n') : "n";
            std::string section = "[";
            section.append(name).append("]\r\nIMAGEPERCENT=100\r\n");
            for (int i = 0; i < many; ++i)
                section += "K" + std::to_string(i) + "=" + c.Values[size_t(i) % c.Values.size()] + "\r\n";
            const std::string options = SkinOptions("", section);
            fileBytes = options.size();
            if (c.Packed) {
                // Only this road reads its pictures from inside the packed file; the folders get
                // all three picture files, whether their keys name them or not.
                TMemoryStream s;
                WritePackedSkin(
                    s, {{L"MASTER.BMP", Master()}, {L"PIC.BMP", pic}, {L"Options.dat", Bytes(options)}});
                Skins.WriteFile(Skins.Dir + L"\\" + skin + L".asz", s.Bytes());
            } else {
                Skins.Folder(skin, options, Master());
                Skins.WriteFile(Skins.Dir + L"\\" + skin + L"\\PIC.BMP", pic);
                Skins.WriteFile(Skins.Dir + L"\\" + skin + L"\\SMALL.JPG", small);
                Skins.WriteFile(Skins.Dir + L"\\" + skin + L"\\BIG.JPG", big);
            }
            Load(L"Good");
            Messages.clear();
            THeapPeak heap;
            M->SetSkinName(skin);
            peak[pass] = heap.Bytes();
            ASSERT_TRUE(Messages.empty()) << WideToAnsi(Messages[0]);
            const String written = AnsiToWide(name), capitals = UpperCase(written);
            // The pattern lookup needs the section's index, found by the name as written, together
            // with the name in capitals.
            const int found = c.FoundAs == faPattern
                                  ? M->GetPatternIndex(M->GetSkinIndex(written), capitals, key)
                                  : M->GetMaskIndex(c.FoundAs == faCapitals ? capitals : written, key);
            EXPECT_GE(found, 0) << "the last image is found";
        }
        // 2000 images with a name of 60,000 characters each would be 120 million characters
        // against a file of about a hundred kilobytes.
        EXPECT_LE(peak[1], peak[0] + 4 * fileBytes)
            << "short name: " << peak[0] << " bytes, long name: " << peak[1] << ", file: " << fileBytes;
    }
}

TEST_F(TManagerFixture, CommonSectionsAddWhatTheSkinLacks)
{
    Skins.Folder(L"S",
                 SkinOptions("", "[PANEL]\r\nCOLOR=10\r\nGLOW=3\r\nFONTCOLOR=20\r\n[EDIT]\r\nCOLOR=30\r\n"),
                 Master());
    TStringList common;
    // The blanks around the equals sign of PARENTCLASS are not part of the name. EDIT is in the
    // skin already, so its 99 must lose.
    common.SetText(L"[MYPANEL]\r\nPARENTCLASS = PANEL\r\nFONTCOLOR=40\r\nGLOW=-1\r\n[EDIT]\r\nCOLOR=99\r\n"
                   L"[LONE]\r\nGSIZE=2\r\n");
    M->SetCommonSections(common);
    Load(L"S");
    const TsGeneralData& mine = Section(L"MYPANEL");
    EXPECT_EQ(mine.Color, 10) << "from the parent";
    EXPECT_EQ(mine.FontColor.Color, 40);
    EXPECT_EQ(mine.GlowCount, 3) << "an explicit -1 takes the parent's glow";
    EXPECT_EQ(Section(L"EDIT").Color, 30) << "a section of the skin stays as it is";
    EXPECT_EQ(Section(L"LONE").Color, 0xFFFFFF);
    EXPECT_EQ(Section(L"LONE").GlowSize, 2);
    // Without a parent and without the key, GLOW is 0, not the -1 that stands for "take the
    // parent's".
    EXPECT_EQ(Section(L"LONE").GlowCount, 0);
}

TEST_F(TManagerFixture, StoredSkinsAreExtractedAsPackedFiles)
{
    AddStored(L"Kept", SkinOptions(""));
    M->ExtractInternalSkin(L"Kept", Skins.Dir);
    EXPECT_TRUE(FileExists(Skins.Dir + L"\\Kept extracted.asz"));
    // An unknown skin and a missing folder each give a message and write nothing; the messages
    // come in the order of the calls.
    M->ExtractInternalSkin(L"Nope", Skins.Dir);
    M->ExtractInternalSkin(L"Kept", Skins.Dir + L"\\missing");
    ASSERT_EQ(Messages.size(), 2u);
    EXPECT_EQ(Messages[0], L"Skin does not exists.");
    EXPECT_EQ(Messages[1], L"Directory does not exists.");
    // The extracted file loads as a packed skin of its name.
    MoveFileW((Skins.Dir + L"\\Kept extracted.asz").c_str(), (Skins.Dir + L"\\Again.asz").c_str());
    Load(L"Again");
    // "Again" is no stored skin's name, so it can only have come from the file.
    EXPECT_TRUE(M->SkinIsPacked);
    EXPECT_EQ(M->SkinName(), L"Again");
}

} // namespace

namespace {

TEST_F(TManagerFixture, SkinnedFormsAreFrozenDuringTheChangeAndNeverLeftFrozen)
{
    Skins.Folder(L"S", SkinOptions(""), Master());
    auto form = std::make_unique<TForm>(nullptr);
    form->SetBounds(-2000, -2000, 100, 100);
    // The manager freezes the forms that have a provider; the hook below names this one when it is
    // asked.
    TsSkinProvider provider(form.get());
    std::vector<int> redraw;
    auto old = form->WindowProc;
    form->WindowProc = [&](TMessage& Msg) {
        if (Msg.Msg == SM_ALPHACMD && SkinCommandOf(Msg.WParam) == scGetProvider) {
            Msg.Result = LRESULT(&provider);
            return;
        }
        if (Msg.Msg == WM_SETREDRAW)
            redraw.push_back(int(Msg.WParam));
        old(Msg);
    };
    form->Show();
    Load(L"S");
    ASSERT_FALSE(redraw.empty()) << "the form of the manager is frozen for the change";
    EXPECT_EQ(redraw.front(), 0);
    EXPECT_EQ(redraw.back(), 1);
    redraw.clear();
    M->SetHueOffset(30);
    ASSERT_FALSE(redraw.empty());
    EXPECT_EQ(redraw.back(), 1);
    redraw.clear();
    M->UpdateSkin(true);
    ASSERT_FALSE(redraw.empty());
    EXPECT_EQ(redraw.back(), 1);
    form->Hide();
}

} // namespace
