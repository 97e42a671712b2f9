// sSkinManager, recolouring: shifts the hue and changes the saturation of a freshly loaded skin, its
// master bitmap, its own pictures and its section colours; the title-bar icons the skin asks for keep
// their colours.

#include <set>
#include <unordered_map>
#include <unordered_set>

#include "skin/engine/acntUtils.h"
#include "skin/engine/sGraphUtils.h"
#include "skin/engine/sSkinManager.h"

namespace {

using TColorVisitor = std::function<void(TColor&)>;

// Every colour of the sections and skin-wide values that recolouring changes.
void ForEachSkinColor(TsSkinManager& M, const TColorVisitor& Change)
{
    auto font = [&](TsFontColor& F) {
        for (TColor* c : {&F.Color, &F.Left, &F.Top, &F.Right, &F.Bottom})
            if (*c != -1)
                Change(*c);
    };
    // Sections share the gradients they inherit: each is changed once, and all its holders take the change.
    // The originals are held until the end, so no array made here can take the address of one looked up.
    std::unordered_map<const void*, std::pair<TsGradArray, TsGradArray>> changed;
    auto grad = [&](TsGradArray& A, auto Count) {
        if (A.empty())
            return;
        auto [it, fresh] = changed.try_emplace(A.Id(), A, A);
        if (fresh) {
            std::vector<TsGradPie>& pies = it->second.second.Edit();
            for (size_t i = 0, n = std::min(pies.size(), Count()); i < n; ++i) {
                Change(pies[i].Color1);
                Change(pies[i].Color2);
            }
        }
        A = it->second.second;
    };
    static const TacCharSet semicolon = {';'};
    for (TsGeneralData& g : M.gd) {
        Change(g.Color);
        Change(g.HotColor);
        Change(g.GlowColor);
        Change(g.HotGlowColor);
        font(g.FontColor);
        font(g.HotFontColor);
        for (TsGenState& s : g.Props) {
            if (s.Color != -1)
                Change(s.Color);
            if (s.GlowColor != -1)
                Change(s.GlowColor);
            font(s.FontColor);
        }
        grad(g.GradientArray, [&] { return size_t(CountWords(g.GradientData, semicolon) / 5); });
        grad(g.HotGradientArray, [&] { return g.HotGradientArray.size(); });
        // Painting reads a state's gradient through Props: each state turns with the array it was copied
        // from (the same segments, changed once above), the hot state of a section of one state being its
        // normal look.
        grad(g.Props[0].GradientArray,
             [&] { return size_t(CountWords(g.Props[0].GradientData, semicolon) / 5); });
        if (g.States >= 2)
            grad(g.Props[1].GradientArray, [&] { return g.Props[1].GradientArray.size(); });
        else
            grad(g.Props[1].GradientArray,
                 [&] { return size_t(CountWords(g.Props[1].GradientData, semicolon) / 5); });
    }
    Change(M.SkinData->Shadow1Color);
    Change(M.SkinData->BorderColor);
}

// The pictures of the images to recolour, each once: images of one file share a picture. An image Kept
// (a title-bar icon that keeps its colours) whose picture another image shares takes a copy of its own
// first.
std::vector<TBitmap*> PicturesToChange(std::vector<TsMaskData>& Images, const std::function<bool(int)>& Kept)
{
    std::unordered_set<TBitmap*> changing;
    for (size_t i = 0; i < Images.size(); ++i)
        if (Images[i].Bmp && !Kept(int(i)))
            changing.insert(Images[i].Bmp);
    for (size_t i = 0; i < Images.size(); ++i)
        if (Images[i].Bmp && Kept(int(i)) && changing.count(Images[i].Bmp)) {
            auto own = std::make_unique<TBitmap>();
            own->Assign(Images[i].Bmp);
            Images[i].Bmp = own.release();
        }
    return {changing.begin(), changing.end()};
}

} // namespace

void TsSkinManager::ChangeSkinHue(int Delta)
{
    if (Delta == 0)
        return;
    std::set<int> skip;
    struct TKept {
        int Index;
        std::unique_ptr<TBitmap> Bmp;
    };
    std::vector<TKept> kept;
    const int keep = SkinData->BIKeepHUE;
    if (keep != 0) {
        std::vector<String> names = {L"BICONCLOSE", L"SICONCLOSE"};
        if (keep == 1)
            names.insert(names.end(), {L"BICONMAX", L"BICONMIN", L"BICONNORM", L"BICONHELP", L"SICONMAX",
                                       L"SICONMIN", L"SICONNORM"});
        for (const String& name : names) {
            int i = GetMaskIndex(L"GLOBALINFO", name);
            if (i < 0 || ma[size_t(i)].Bmp) {
                skip.insert(i);
            } else if (MasterBitmap && !MasterBitmap->Empty()) {
                const TRect& r = ma[size_t(i)].R;
                auto copy =
                    std::make_unique<TBitmap>(std::max(0, r.Width()), std::max(0, r.Height()), pf32bit);
                BitBlt(copy->Canvas()->Handle(), 0, 0, r.Width(), r.Height(),
                       MasterBitmap->Canvas()->Handle(), r.left, r.top, SRCCOPY);
                kept.push_back({i, std::move(copy)});
            }
            int glow = GetMaskIndex(L"GLOBALINFO", name + L"GLOW0");
            if (glow >= 0 && ma[size_t(glow)].Bmp)
                skip.insert(glow);
        }
    }
    if (MasterBitmap)
        ChangeBitmapHue(MasterBitmap.get(), Delta);
    for (TKept& k : kept)
        if (IsValidImgIndex(k.Index)) {
            const TRect& r = ma[size_t(k.Index)].R;
            BitBlt(MasterBitmap->Canvas()->Handle(), r.left, r.top, r.Width(), r.Height(),
                   k.Bmp->Canvas()->Handle(), 0, 0, SRCCOPY);
        }
    for (TBitmap* b : PicturesToChange(ma, [&](int I) { return keep != 0 && skip.count(I) != 0; }))
        ChangeBitmapHue(b, Delta);
    ForEachSkinColor(*this, [Delta](TColor& C) { C = ChangeTColorHue(Delta, C); });
}

void TsSkinManager::ChangeSkinSaturation(int Value)
{
    if (Value == 0)
        return;
    const int v = Value % 101;
    if (v == 0)
        return;
    if (MasterBitmap)
        ChangeBitmapSaturation(MasterBitmap.get(), v);
    for (TBitmap* b : PicturesToChange(ma, [](int) { return false; }))
        ChangeBitmapSaturation(b, v);
    ForEachSkinColor(*this, [v](TColor& C) { C = ChangeTColorSaturation(C, v); });
}
