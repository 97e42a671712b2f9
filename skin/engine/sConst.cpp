// sConst: the shared captions and constants, loaded once from the string table at start-up.

#include "skin/engine/sConst.h"

#include <array>

namespace {

// Fills a table of captions and serves them by index, taking each text from the program's string
// table, or from a Lookup function when one is passed, and falling back to the English text at the
// same index. A counter of starts decides when the table is filled and when its texts are cleared.
// A static object makes the first start and the matching end, so other callers only add to the
// count. EnglishCaptions must keep the order of TacCaption, since the two are matched by index
// alone.
const wchar_t* const EnglishCaptions[acsCaptionCount] = {
    L"OK",
    L"Cancel",
    L"&Help",
    L"Restore",
    L"Move",
    L"Size",
    L"Minimize",
    L"Maximize",
    L"Close",
    L"File open",
    L"Available skins",
    L"(internal)",
    L"Error setting %s.Count",
    L"Listbox (%s) style must be virtual in order to set Count",
    L"Add to custom colors set",
    L"Define colors",
    L"Main palette :",
    L"Additional colors :",
    L"Color",
    L"Red :",
    L"Green :",
    L"Blue :",
    L"Decimal - ",
    L"Hex - ",
    L"TsFrameAdapter adapter must be placed on the handled frame",
    L"Hint Designer Form",
    L"Preserved settings :",
    L"Style :",
    L"Bevel width",
    L"Blur",
    L"Arrow length",
    L"Horiz. margin",
    L"Vert. margin",
    L"Corners radius",
    L"Max width",
    L"Pause hide (ms)",
    L"Percent",
    L"Offset",
    L"Transparency",
    L"No picture available",
    L"Font",
    L"Texture",
    L"Load from file",
    L"Save to file as...",
    L"Color",
    L"Top border",
    L"Bottom border",
    L"Shadow",
    L"Background",
    L"Gradient",
    L"Preview of the future hint window",
    L"Root :",
    L"Select directory",
    L"Create",
    L"Directory with skins :",
    L"Select skin",
    L"Skin preview",
};

// A function-local static is built on its first use, so a start made during static initialisation
// finds the array ready.
std::array<String, acsCaptionCount>& Captions()
{
    static std::array<String, acsCaptionCount> captions;
    return captions;
}

int InitCount = 0;

String ReadOwnStringTable(int Id)
{
    const wchar_t* text = nullptr;
    // With a zero buffer size the system hands out a pointer into the resource itself.
    int len = LoadStringW(GetModuleHandleW(nullptr), UINT(Id), reinterpret_cast<LPWSTR>(&text), 0);
    // Resource strings are not null-terminated, so the text is cut by the returned length.
    return len > 0 && text ? String(text, size_t(len)) : String();
}

// Runs the unit's start-up with the program's other static data, as the library's users expect.
struct TAutoInit {
    TAutoInit() { InitSkinConstants(); }
    ~TAutoInit() { DoneSkinConstants(); }
} AutoInit;

} // namespace

const TCacheInfo EmptyCacheInfo{};
int ScrollButtonLength = 16;
bool acTaskbarThumbnails = false;
bool Wow64WithoutComposition = false;

const String& acCaption(TacCaption Caption)
{
    static const String none;
    // The unsigned cast turns a negative index into a huge one, so this single test rejects both
    // ends.
    return unsigned(Caption) < unsigned(acsCaptionCount) ? Captions()[Caption] : none;
}

void InitSkinConstants(const std::function<String(int Id)>& Lookup)
{
    // A call with Lookup reloads the captions even after the first start, and it is counted too,
    // so it needs its own DoneSkinConstants.
    if (InitCount++ > 0 && !Lookup)
        return;
    ScrollButtonLength = GetSystemMetrics(SM_CXHSCROLL);
    for (int i = 0; i < acsCaptionCount; ++i) {
        String text = Lookup ? Lookup(SkinCaptionBase + i) : ReadOwnStringTable(SkinCaptionBase + i);
        Captions()[size_t(i)] = text.empty() ? String(EnglishCaptions[i]) : text;
    }
}

void DoneSkinConstants()
{
    // After two starts the first end only lowers the count to 1 and the second clears the texts; a
    // surplus end leaves the count at 0.
    if (InitCount <= 0 || --InitCount > 0)
        return;
    for (auto& s : Captions())
        s.clear();
}
