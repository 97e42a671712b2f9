// The picture routines of the common services: PNG pictures of the program drawn over a background colour
// into the state bitmaps of the buttons and the bevels of the framed edits.

#include <windows.h>

#include <algorithm>
#include <map>
#include <tuple>
#include <vector>

#include "framework/Imaging.h"
#include "service_link/FirewallWindows.h"
#include "service_link/uCommon.h"

namespace {

struct TStatePicture {
    TButtonBitmapKind Kind;
    String ResName; // empty: a plain rectangle of the colour
};

struct TFamily {
    String Name;
    std::vector<TStatePicture> States;
};

// Seven states: the picture and its focused variant, then hot (_k), pressed (_n) and disabled (_b) with
// their focused variants from the stem.
TFamily Full(const String& Family, const String& Up, const String& Stem)
{
    return {Family,
            {{bbUp, Up},
             {bbUpAndFocused, Up + L"_fk"},
             {bbHot, Stem + L"_k"},
             {bbHotAndFocused, Stem + L"_k_fk"},
             {bbDown, Stem + L"_n"},
             {bbDownAndFocused, Stem + L"_n_fk"},
             {bbDisabled, Stem + L"_b"}}};
}

// Up, hot and pressed, and disabled when the family has it.
TFamily Plain(const String& Stem, bool Disabled)
{
    TFamily f{Stem, {{bbUp, Stem}, {bbHot, Stem + L"_k"}, {bbDown, Stem + L"_n"}}};
    if (Disabled)
        f.States.push_back({bbDisabled, Stem + L"_b"});
    return f;
}

// The picture of each state a family names; states a family leaves out keep their bitmaps.
const std::vector<TFamily>& Families()
{
    static const std::vector<TFamily> families{
        {L"tabbtn",
         {{bbUp, L"tabbutton"},
          {bbUpAndFocused, L"tabbutton_fk"},
          {bbHot, L"tabbutton_k"},
          {bbHotAndFocused, L"tabbutton_k_fk"},
          {bbDown, L"tabbutton_k"},
          {bbDownAndFocused, L"tabbutton_k_fk"}}},
        {L"tabbtnon",
         {{bbUp, L"tabbuttonon"},
          {bbUpAndFocused, L"tabbuttonon_fk"},
          {bbHot, L"tabbuttonon"},
          {bbHotAndFocused, L"tabbuttonon"},
          {bbDown, L"tabbuttonon"},
          {bbDownAndFocused, L"tabbuttonon"}}},
        Full(L"btnwhite3", L"btnwhite3", L"btnwhite3"),
        Full(L"btnwhite3(2)", L"btnwhite3(2)", L"btnwhite3"),
        Full(L"btnblue1", L"btnblue1", L"btnblue1"),
        Full(L"yellow", L"btnyellow", L"btnyellow"),
        Plain(L"btnaboutblue", true),
        {L"btnsplitup", {{bbUp, L""}, {bbHot, L"btnnizsplitup2_k"}, {bbDown, L"btnnizsplitup2_n"}}},
        {L"btnsplitdown", {{bbUp, L""}, {bbHot, L"btnnizsplitup2_k"}, {bbDown, L"btnnizsplitup2_n"}}},
        Plain(L"btnnizarrowl", true),
        Plain(L"btnnizarrowr", true),
        {L"btnprogress", {{bbUp, L"btnprogress"}}},
        Plain(L"btnaboutgreen", false),
        Plain(L"btnaboutblack", false),
    };
    return families;
}

constexpr int SplitWidth = 167, SplitHeight = 29;

// The picture of one state: its resource drawn over Color, or a plain rectangle of Color.
std::unique_ptr<TBitmap> DrawState(const TStatePicture& State, TColor Color, const TPictureLoader& Loader)
{
    auto bmp = std::make_unique<TBitmap>();
    if (!State.ResName.empty()) {
        std::unique_ptr<TGraphic> png = Loader(State.ResName);
        DrawPngOnColor(png.get(), bmp.get(), Color);
    } else {
        bmp->SetSize(SplitWidth, SplitHeight);
        bmp->Canvas()->Brush()->SetColor(Color);
        bmp->Canvas()->FillRect(TRect(0, 0, SplitWidth, SplitHeight));
    }
    return bmp;
}

// A shared picture: the resource's name (lower case, as resource names ignore case; empty for the plain
// rectangle), whether it is drawn over a colour, and the colour.
using TSharedKey = std::tuple<String, bool, TColor>;

// Only weak references, so a picture goes with the last state showing it. Never freed: a bitmap released
// while the program ends still finds it.
std::map<TSharedKey, std::weak_ptr<TBitmap>>& SharedPictures()
{
    static auto* const pictures = new std::map<TSharedKey, std::weak_ptr<TBitmap>>;
    return *pictures;
}

template <class TMake> std::shared_ptr<TBitmap> Shared(const TSharedKey& Key, TMake Make)
{
    auto& pictures = SharedPictures();
    auto found = pictures.find(Key);
    if (found != pictures.end())
        if (std::shared_ptr<TBitmap> held = found->second.lock())
            return held;
    std::unique_ptr<TBitmap> made = Make();
    // The entry goes with the picture, so the table holds nothing for pictures no longer shown.
    std::shared_ptr<TBitmap> picture(made.release(), [Key](TBitmap* Bitmap) {
        auto& table = SharedPictures();
        auto entry = table.find(Key);
        if (entry != table.end() && entry->second.expired())
            table.erase(entry);
        delete Bitmap;
    });
    pictures[Key] = picture;
    return picture;
}

std::shared_ptr<TBitmap> SharedState(const TStatePicture& State, TColor Color)
{
    return Shared(TSharedKey(LowerCase(State.ResName), true, Color),
                  [&] { return DrawState(State, Color, LoadPngPicture); });
}

void Fill(TRzBmpButtonLink& Button, const std::vector<TStatePicture>& States, TColor Color,
          const TPictureLoader& Loader)
{
    // Every picture is drawn (or, from the program, found) before the first state changes, so a missing one
    // leaves the button as it was.
    if (IsProgramLoader(Loader)) {
        const bool all = std::all_of(States.begin(), States.end(), [](const TStatePicture& s) {
            return s.ResName.empty() || HasPngResource(s.ResName);
        });
        if (!all)
            for (const TStatePicture& s : States)
                SharedState(s, Color); // raises for the missing picture
        for (const TStatePicture& s : States)
            Button.Bitmaps().Promise(s.Kind, [s, Color] { return SharedState(s, Color); });
        return;
    }
    std::vector<std::unique_ptr<TBitmap>> drawn;
    for (const TStatePicture& s : States)
        drawn.push_back(DrawState(s, Color, Loader));
    for (size_t i = 0; i < States.size(); ++i)
        Button.Bitmaps().Take(States[i].Kind, std::move(drawn[i]));
}

void SkinToggle(TRzBmpButtonLink& Button, TColor OffColor, TColor OnColor, const String& Stem,
                const TPictureLoader& Loader)
{
    bool on = Button.Tag() == 1;
    // The "on" picture's up state is spelt with a capital O; resource names ignore case anyway.
    String base = on ? Stem + L"On" : Stem;
    String lower = on ? Stem + L"on" : Stem;
    std::vector<String> names{base,          lower + L"_fk",   lower + L"_k", lower + L"_k_fk",
                              lower + L"_n", lower + L"_n_fk", lower + L"_b"};
    TButtonBitmapKind kinds[] = {bbUp,   bbUpAndFocused,   bbHot,     bbHotAndFocused,
                                 bbDown, bbDownAndFocused, bbDisabled};
    std::vector<TStatePicture> states;
    for (size_t i = 0; i < names.size(); ++i)
        states.push_back({kinds[i], names[i]});
    Fill(Button, states, on ? OnColor : OffColor, Loader);
}

void SkinBevels(TFwBmpEditLink& Edit, TColor Color, const TPictureLoader& Loader)
{
    for (bool focused : {false, true}) {
        std::unique_ptr<TGraphic> png = Loader(focused ? L"edit_fk" : L"edit");
        TBitmap bmp;
        DrawPngOnColor(png.get(), &bmp, Color);
        Edit.AssignBevel(focused, &bmp);
    }
}

} // namespace

void DrawPngOnColor(TGraphic* Png, TBitmap* Bitmap, TColor Color)
{
    int w = Png->Width(), h = Png->Height();
    TBitmap tmp(w, h, pf32bit);
    tmp.Canvas()->Brush()->SetColor(Color);
    tmp.Canvas()->FillRect(TRect(0, 0, w, h));
    tmp.Canvas()->Draw(0, 0, Png);
    // The target takes the drawn bitmap itself: a copy would cost one more DIB for every state picture.
    Bitmap->SetHandle(tmp.ReleaseHandle());
    Bitmap->SetAlphaFormat(afIgnored);
    // From here on the picture is only drawn: packed, it takes no pages of its own.
    Bitmap->SetHandleType(bmDDB);
}

bool IsProgramLoader(const TPictureLoader& Loader)
{
    using TLoadFunction = std::unique_ptr<TGraphic> (*)(const String&);
    const TLoadFunction* function = Loader.target<TLoadFunction>();
    return function && *function == &LoadPngPicture;
}

std::shared_ptr<TBitmap> SharedPngBitmap(const String& ResName)
{
    return Shared(TSharedKey(LowerCase(ResName), false, clBlack), [&] {
        auto bmp = std::make_unique<TBitmap>();
        bmp->Assign(LoadPngPicture(ResName).get());
        return bmp;
    });
}

std::shared_ptr<TBitmap> SharedPngOnColor(const String& ResName, TColor Color)
{
    return SharedState({bbUp, ResName}, Color);
}

void SkinBmpButton(TRzBmpButtonLink& Button, const String& Family, TColor Color, const TPictureLoader& Loader)
{
    for (const TFamily& f : Families())
        if (Family == f.Name) {
            Fill(Button, f.States, Color, Loader);
            return;
        }
}

void SkinRadioButton(TRzBmpButtonLink& Button, TColor OffColor, TColor OnColor, const TPictureLoader& Loader)
{
    SkinToggle(Button, OffColor, OnColor, L"btnradio", Loader);
}

void SkinCheckButton(TRzBmpButtonLink& Button, TColor OffColor, TColor OnColor, const TPictureLoader& Loader)
{
    SkinToggle(Button, OffColor, OnColor, L"btncheck", Loader);
}

void SkinBmpEdit(TFwBmpEditLink& Edit, TColor ColorA, TColor ColorB, bool UseB, const TPictureLoader& Loader)
{
    SkinBevels(Edit, UseB ? ColorB : ColorA, Loader);
}

void SkinBmpEditIP(TFwBmpEditLink& Edit, TColor ColorA, TColor ColorB, bool UseB,
                   const TPictureLoader& Loader)
{
    SkinBevels(Edit, UseB ? ColorB : ColorA, Loader);
}
