#include <gtest/gtest.h>

#include <vector>

#include "framework/Graphics.h"
#include "framework/Imaging.h"

// The program's pictures live in the program's resources; these tests read them from the built program
// (app/zorvane.exe of the build folder, the tests' working directory) loaded as a data file.

namespace {

class ProgramResources : public ::testing::Test {
protected:
    void SetUp() override
    {
        FModule = LoadLibraryExW(L"app\\zorvane.exe", nullptr, LOAD_LIBRARY_AS_DATAFILE);
        ASSERT_NE(FModule, nullptr) << "build the zorvane target first";
    }
    void TearDown() override
    {
        if (FModule)
            FreeLibrary(FModule);
    }
    HINSTANCE FModule = nullptr;
};

struct ArtSize {
    const wchar_t* Name;
    int Width;
    int Height;
};

// Pictures whose size the windows depend on: the splash fills its 527 x 434 client area, the split
// button's faces are its 167 x 29, the tree's strips hold 16 x 16 cells and 9 x 9 expand buttons; the tray
// menu's check marks stand 3 pixels into the item and end clear of its caption at 15; the filter
// box's frame is shown stretched over its 687 x 30 place; the advert strip's two lines flank the split
// button at its own size (a taller picture ran down to the window's edge with the strip collapsed).
const ArtSize FixedPngs[] = {
    {L"startwnd", 527, 434},        {L"startwnd_transp", 527, 434}, {L"btnnizsplitup2_k", 167, 29},
    {L"btnnizsplitup2_n", 167, 29}, {L"popupchk", 8, 16},           {L"popupchk_sel", 8, 16},
    {L"editsearch_bevel", 687, 30}, {L"nizsplit_l", 240, 2},        {L"nizsplit_r", 240, 2},
};
const ArtSize FixedBitmaps[] = {
    {L"VT_UTILITIES", 144, 16}, {L"VT_CHECK_LIGHT", 400, 16}, {L"VT_CHECK_DARK", 400, 16},
    {L"VT_XPBUTTONPLUS", 9, 9}, {L"VT_XPBUTTONMINUS", 9, 9},  {L"glyphtech", 16, 16},
};

// Every PNG picture the windows load by name.
const wchar_t* const LoadedPngs[] = {
    L"logomain",
    L"fon",
    L"shadow",
    L"shadow_bt",
    L"radio",
    L"glyphup",
    L"glyphdown",
    L"menuarrow",
    L"menuarrow_sel",
    L"menugap",
    L"popupchk",
    L"popupchk_sel",
    L"tabmain",
    L"tabmainbody",
    L"aboutbody",
    L"tabbutton",
    L"tabbutton_fk",
    L"tabbutton_k",
    L"tabbutton_k_fk",
    L"tabbuttonon",
    L"tabbuttonon_fk",
    L"btnwhite3",
    L"btnwhite3_fk",
    L"btnwhite3_k",
    L"btnwhite3_k_fk",
    L"btnwhite3_n",
    L"btnwhite3_n_fk",
    L"btnwhite3_b",
    L"btnwhite3(2)",
    L"btnwhite3(2)_fk",
    L"btnblue1",
    L"btnblue1_fk",
    L"btnblue1_k",
    L"btnblue1_k_fk",
    L"btnblue1_n",
    L"btnblue1_n_fk",
    L"btnblue1_b",
    L"btnaboutblack",
    L"btnaboutblack_k",
    L"btnaboutblack_n",
    L"btnnizarrowl",
    L"btnnizarrowl_k",
    L"btnnizarrowl_n",
    L"btnnizarrowl_b",
    L"btnnizarrowr",
    L"btnnizarrowr_k",
    L"btnnizarrowr_n",
    L"btnnizarrowr_b",
    L"btnprogress",
    L"btnradio",
    L"btnradio_fk",
    L"btnradio_k",
    L"btnradio_n",
    L"btnradio_b",
    L"btnradioOn",
    L"btnradioon_fk",
    L"btnradioon_k",
    L"btnradioon_n",
    L"btnradioon_b",
    L"edit",
    L"edit_fk",
    L"trustedminiicon",
    L"blockedminiicon",
    L"tabtop_set",
    L"bodybevel_set",
    L"panelbevel_set",
    L"gridbevel",
    L"gridbevelnet",
    L"editsearch_bevel",
    L"cb_btn",
    L"cb_btn_k",
    L"cb_btn_n",
    L"cb_bevel",
    L"cb_arrow",
    L"cb_arrow_k",
    L"cb_arrow_n",
    L"nizsplit_l",
    L"nizsplit_r",
    L"nizadvertbottom",
    L"nizadvertbottom_cur",
    L"nizadvert1",
    L"nizadvert2",
    L"dlgaccess_fon",
    L"dlgaccesslogo",
    L"dlgtradd_fon",
    L"dlgbladd_top",
    L"dlgbladd_radio",
    L"dlgbldelete_fon",
    L"dlgbleditapp_fon",
    L"dlgbleditapp_top",
    L"dlgbleditip_fon",
};

} // namespace

TEST_F(ProgramResources, PicturesWithAFixedSizeHaveIt)
{
    for (const ArtSize& art : FixedPngs) {
        TPngImage png;
        png.LoadFromResourceName(FModule, art.Name);
        EXPECT_EQ(png.Width(), art.Width) << art.Name;
        EXPECT_EQ(png.Height(), art.Height) << art.Name;
    }
    for (const ArtSize& art : FixedBitmaps) {
        TBitmap bmp;
        bmp.LoadFromResourceName(FModule, art.Name);
        EXPECT_EQ(bmp.Width(), art.Width) << art.Name;
        EXPECT_EQ(bmp.Height(), art.Height) << art.Name;
    }
}

TEST_F(ProgramResources, EveryPictureTheWindowsLoadExists)
{
    for (const wchar_t* name : LoadedPngs) {
        TPngImage png;
        EXPECT_NO_THROW(png.LoadFromResourceName(FModule, name)) << name;
        EXPECT_FALSE(png.Empty()) << name;
    }
}

TEST_F(ProgramResources, EveryPictureDecodesAsTheSystemDecodesIt)
{
    std::vector<std::wstring> names;
    EnumResourceNamesW(
        FModule, RT_RCDATA,
        [](HMODULE, LPCWSTR, LPWSTR Name, LONG_PTR Names) CALLBACK -> BOOL {
            if (!IS_INTRESOURCE(Name))
                reinterpret_cast<std::vector<std::wstring>*>(Names)->push_back(Name);
            return TRUE;
        },
        reinterpret_cast<LONG_PTR>(&names));
    int pngs = 0;
    for (const std::wstring& name : names) {
        const std::vector<uint8_t> bytes = LoadResourceBytes(FModule, name, RT_RCDATA);
        if (bytes.size() < 8 || bytes[1] != 'P')
            continue;
        ++pngs;
        int ownW = 0, ownH = 0, sysW = 0, sysH = 0;
        std::vector<uint32_t> own, sys;
        ASSERT_TRUE(DecodePlainPng(bytes.data(), bytes.size(), ownW, ownH, own)) << name;
        ASSERT_TRUE(DecodeWithSystem(bytes.data(), bytes.size(), sysW, sysH, sys)) << name;
        EXPECT_TRUE(ownW == sysW && ownH == sysH && own == sys) << name;
    }
    EXPECT_GT(pngs, 100);
}

TEST_F(ProgramResources, SplashPictureCarriesPartialAndFullTransparency)
{
    TPngImage png;
    png.LoadFromResourceName(FModule, L"startwnd_transp");
    EXPECT_EQ(png.Alpha(0, 0), 0); // rounded corner: the desktop shows
    EXPECT_EQ(png.Alpha(png.Width() / 2, png.Height() / 2), 255);
    bool partial = false;
    for (int x = 0; x < png.Width() && !partial; ++x) {
        uint8_t a = png.Alpha(x, 2);
        partial = a > 0 && a < 255;
    }
    EXPECT_TRUE(partial);
}

// The program carries its own icon as the first icon group (the one Explorer shows), in the three sizes the
// shell asks for, each with a transparent ground.
TEST_F(ProgramResources, ProgramIconIsTheFirstIconAndComesInThreeSizes)
{
    std::vector<ULONG_PTR> groups;
    EnumResourceNamesW(
        FModule, RT_GROUP_ICON,
        [](HMODULE, LPCWSTR, LPWSTR Name, LONG_PTR Param) CALLBACK -> BOOL {
            reinterpret_cast<std::vector<ULONG_PTR>*>(Param)->push_back(ULONG_PTR(Name));
            return TRUE;
        },
        LONG_PTR(&groups));
    ASSERT_FALSE(groups.empty());
    EXPECT_EQ(groups.front(), 1u);
    for (int size : {16, 32, 48}) {
        HRSRC dir = FindResourceW(FModule, MAKEINTRESOURCEW(1), RT_GROUP_ICON);
        ASSERT_NE(dir, nullptr);
        auto* bytes = static_cast<BYTE*>(LockResource(LoadResource(FModule, dir)));
        const int id = LookupIconIdFromDirectoryEx(bytes, TRUE, size, size, LR_DEFAULTCOLOR);
        HRSRC image = FindResourceW(FModule, MAKEINTRESOURCEW(id), RT_ICON);
        ASSERT_NE(image, nullptr) << size;
        HICON icon = CreateIconFromResourceEx(static_cast<BYTE*>(LockResource(LoadResource(FModule, image))),
                                              SizeofResource(FModule, image), TRUE, 0x00030000, size, size,
                                              LR_DEFAULTCOLOR);
        ASSERT_NE(icon, nullptr) << size;
        ICONINFO info{};
        ASSERT_TRUE(GetIconInfo(icon, &info));
        BITMAP bm{};
        GetObjectW(info.hbmColor, sizeof(bm), &bm);
        EXPECT_EQ(bm.bmWidth, size);
        DeleteObject(info.hbmColor);
        DeleteObject(info.hbmMask);
        DestroyIcon(icon);
    }
}
