// sSkinManager, lookups: section, image, texture and pattern indexes with the fallback to the parent
// section, the indexes cached after each load, global colours and the lists of available skins.

#include <algorithm>
#include <random>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "framework/Files.h"
#include "framework/Strings.h"
#include "skin/engine/acSkinFiles.h"
#include "skin/engine/sSkinManager.h"

namespace {
// The section with the skin-wide colours and the check box and radio button images.
// InitConstantIndexes looks it up once, and the global colour getters then reach it through
// ConstData.IndexGLobalInfo.
const String GlobalInfo = L"GLOBALINFO";

// Negative values are system colours, which ColorToRGB resolves; the mask keeps the three colour
// bytes, so the result is never negative. Callers that treat -1 as a missing colour have to test
// for it before this call.
TColor ToRGB(TColor C)
{
    return C < 0 ? TColor(ColorToRGB(C) & 0xFFFFFF) : C;
}
} // namespace

// Besides the range, this needs SkinData to be set, so the colour getters use their defaults while
// there is no skin data.
bool TsSkinManager::IsValidSkinIndex(int SkinIndex) const
{
    return SkinData && SkinIndex >= 0 && SkinIndex < int(gd.size());
}

bool TsSkinManager::IsValidImgIndex(int ImageIndex) const
{
    return ImageIndex >= 0 && ImageIndex < int(ma.size());
}

namespace {
// An image's section and key name, viewing the image's own texts.
TacNamePair ImageName(const TsMaskData& M)
{
    return {M.ClassName.Text(), M.PropertyName};
}
} // namespace

// Must run again after gd, ma or pa change. The section index and its stamp (data pointer and
// count) are set before IndexParents, because that calls GetSkinIndex, which uses the index only
// when the stamp matches and otherwise scans gd for each name.
void TsSkinManager::IndexLookups()
{
    // Starting from an empty index drops the stamps and parent tables of the previous load
    // together.
    FLookup = TLookupIndex();
    FLookup.SectionOf.Build(gd.size(), [this](size_t I) { return std::wstring_view(gd[I].ClassName); });
    // The images of a section hold one text of its name, hashed once for all of them.
    FLookup.ImageOf.Build(ma.size(), [this](size_t I) { return ImageName(ma[I]); });
    FLookup.Sections = gd.data();
    FLookup.SectionCount = gd.size();
    FLookup.Images = ma.data();
    FLookup.ImageCount = ma.size();
    IndexParents();
}

// The index counts as current while gd has the same buffer and the same size as when it was built.
// A name edited in place changes neither, so such an edit needs a new IndexLookups.
bool TsSkinManager::SectionsIndexed() const
{
    return FLookup.SectionCount > 0 && FLookup.Sections == gd.data() && FLookup.SectionCount == gd.size();
}

bool TsSkinManager::ImagesIndexed() const
{
    return FLookup.ImageCount > 0 && FLookup.Images == ma.data() && FLookup.ImageCount == ma.size();
}

int TsSkinManager::GetSkinIndex(const String& SkinSection) const
{
    if (SectionsIndexed())
        return FLookup.SectionOf.Find(SkinSection,
                                      [this](size_t I) { return std::wstring_view(gd[I].ClassName); });
    // Without a current index the scan returns the lowest position when a name is repeated, and -1
    // when it is absent.
    for (size_t i = 0; i < gd.size(); ++i)
        if (gd[i].ClassName == SkinSection)
            return int(i);
    return -1;
}

// A section's parent: the first section of the name its PARENTCLASS gives; -1 for none or itself.
int TsSkinManager::ParentOf(int SkinIndex) const
{
    const TsGeneralData& g = gd[size_t(SkinIndex)];
    if (g.ParentClass.empty() || g.ParentClass == g.ClassName)
        return -1;
    return GetSkinIndex(g.ParentClass);
}

// Fills the four tables FindUpwards relies on: Parent, Holds (some image or pattern names the
// section), OnCycle, and HolderAbove, the nearest holder strictly above. Parent links are resolved
// first, then holders, then cycles, since each later table reads the earlier ones.
void TsSkinManager::IndexParents()
{
    const size_t n = gd.size();
    // Heirs and repeats of a section hold one text of the parent they name: each text is looked up once,
    // so a long parent name costs its length once, not once per section that names it.
    std::vector<int>& parent = FLookup.Parent;
    // A section without a parent, or one naming itself, keeps -1, so the walks below end there and
    // a cycle has at least two sections.
    parent.assign(n, -1);
    std::unordered_map<const String*, int> parentOf;
    for (size_t i = 0; i < n; ++i) {
        const TsGeneralData& g = gd[i];
        if (g.ParentClass.empty() || g.ParentClass == g.ClassName)
            continue;
        // The key is the address of the shared text, not its characters. Two equal texts at
        // different addresses merely cost a second lookup and give the same parent.
        auto [it, fresh] = parentOf.try_emplace(&g.ParentClass.Text(), -1);
        if (fresh)
            it->second = GetSkinIndex(g.ParentClass);
        parent[i] = it->second;
    }
    // The images and patterns of one section come one after the other and hold one text of its name: each
    // name is hashed once, not once per image.
    std::unordered_set<std::wstring_view> holders;
    // Comparing addresses only saves hashing for neighbours; a name that comes back later is
    // inserted again and the set drops the repeat.
    const String* last = nullptr;
    auto hold = [&](const TsSharedText& Name) {
        if (&Name.Text() != last)
            holders.insert(Name.Text());
        last = &Name.Text();
    };
    for (const TsMaskData& m : ma)
        hold(m.ClassName);
    for (const TsPatternData& p : pa)
        hold(p.ClassName);
    // Holders are matched by name, so when several sections share a name, all of them are marked.
    FLookup.Holds.assign(n, 0);
    for (size_t i = 0; i < n; ++i)
        FLookup.Holds[i] = holders.count(gd[i].ClassName) ? 1 : 0;

    // Both passes follow each chain only until a section already settled, so every section is visited a
    // bounded number of times whatever the depth, and nothing recurses.
    std::vector<int> path;
    FLookup.OnCycle.assign(n, 0);
    std::vector<char> state(n, 0); // 0 not seen, 1 on the path being walked, 2 settled
    // Finds the cycles. With parents 0→1, 1→2 and 2→1, the walk from 0 gives the path 0, 1, 2 and
    // stops at 1, which has state 1. Going back from the end marks 2 and 1 and stops there, so 0,
    // which only leads into the cycle, stays unmarked.
    for (size_t s = 0; s < n; ++s) {
        path.clear();
        int cur = int(s);
        for (; cur >= 0 && state[size_t(cur)] == 0; cur = parent[size_t(cur)]) {
            state[size_t(cur)] = 1;
            path.push_back(cur);
        }
        // State 2 here means the walk ran into a chain settled earlier; any cycle on that chain
        // has been marked already.
        if (cur >= 0 && state[size_t(cur)] == 1)
            for (size_t k = path.size(); k-- > 0;) {
                FLookup.OnCycle[size_t(path[k])] = 1;
                if (path[k] == cur)
                    break;
            }
        for (int i : path)
            state[size_t(i)] = 2;
    }

    // The nearest holder at or above each section.
    constexpr int unknown = -2;
    std::vector<int> nearest(n, unknown);
    // The states are used afresh: in this pass 1 means visited, and a visited section without an
    // answer can only be on the current path.
    std::fill(state.begin(), state.end(), 0);
    // With parents 4→3 and 3→1 and only 1 holding images, the walk from 4 collects 4 and 3, stops
    // at 1, and stores 1 as the nearest holder for all three. A later start at 3 is answered from
    // the table.
    for (size_t s = 0; s < n; ++s) {
        path.clear();
        int answer = -1;
        for (int cur = int(s); cur >= 0; cur = parent[size_t(cur)]) {
            if (nearest[size_t(cur)] != unknown) {
                answer = nearest[size_t(cur)];
                break;
            }
            if (FLookup.Holds[size_t(cur)]) {
                answer = cur;
                break;
            }
            if (state[size_t(cur)])
                break; // a cycle without a holder
            state[size_t(cur)] = 1;
            path.push_back(cur);
        }
        // No section on the path holds anything itself, so they all share the answer found at its
        // end.
        for (int i : path)
            nearest[size_t(i)] = answer;
        // The holder that ended the walk was not put on the path, so its own entry is set here.
        if (answer >= 0)
            nearest[size_t(answer)] = answer;
    }
    // Taking the nearest holder of the parent leaves the section itself out, so following
    // HolderAbove moves from holder to holder. On a cycle with a single holder the entry leads
    // back to that holder, which is why FindUpwards also needs OnCycle.
    FLookup.HolderAbove.assign(n, -1);
    for (size_t i = 0; i < n; ++i)
        if (parent[i] >= 0)
            FLookup.HolderAbove[i] = nearest[size_t(parent[i])];
    // ParentsIndexed compares this count, so patterns added or removed later switch FindUpwards to
    // the plain walk.
    FLookup.PatternCount = pa.size();
}

// Unlike ImagesIndexed, this accepts a skin without images, because sections may hold patterns
// only.
bool TsSkinManager::ParentsIndexed() const
{
    return SectionsIndexed() && FLookup.Images == ma.data() && FLookup.ImageCount == ma.size() &&
           FLookup.PatternCount == pa.size() && FLookup.HolderAbove.size() == gd.size() &&
           FLookup.Parent.size() == gd.size();
}

// Asks the section itself, then the sections above it that hold images or patterns, each once: a chain
// that comes round to a section already asked ends there.
template <class F> int TsSkinManager::FindUpwards(int SkinIndex, const String& Section, F Find) const
{
    // A negative index gives -1 even if images carry the section's name. InitConstantIndexes
    // counts on this: a section the skin lacks gets -1 for its masks too.
    if (SkinIndex < 0 || Section.empty())
        return -1;
    // The section is asked by the name passed in, before the index is checked against gd; the
    // index serves only to climb to the parents.
    if (int i = Find(Section); i >= 0)
        return i;
    if (!IsValidSkinIndex(SkinIndex))
        return -1;
    if (ParentsIndexed()) {
        const size_t s = size_t(SkinIndex);
        // The first holder met on a cycle marks where the round began. The start section counts as
        // met if it is such a holder, since its name was asked above. If A and B are each other's
        // parent and both hold images, a search from A asks A, then B, and stops on coming back to
        // A.
        int first = FLookup.OnCycle[s] && FLookup.Holds[s] ? SkinIndex : -1;
        for (int h = FLookup.HolderAbove[s]; h >= 0; h = FLookup.HolderAbove[size_t(h)]) {
            if (FLookup.OnCycle[size_t(h)]) {
                if (h == first)
                    break;
                // The chain entered the cycle from outside, so the round is counted from this
                // holder.
                if (first < 0)
                    first = h;
            }
            if (int i = Find(gd[size_t(h)].ClassName); i >= 0)
                return i;
        }
        return -1;
    }
    // Arrays put together by hand: the chain is walked section by section.
    std::vector<char> visited(gd.size(), 0);
    // The start is marked visited because it has been asked already; the walk ends at a missing
    // parent or at a section seen before.
    visited[size_t(SkinIndex)] = 1;
    for (int cur = ParentOf(SkinIndex); cur >= 0 && !visited[size_t(cur)]; cur = ParentOf(cur)) {
        visited[size_t(cur)] = 1;
        if (int i = Find(gd[size_t(cur)].ClassName); i >= 0)
            return i;
    }
    return -1;
}

// This form falls back to the parent sections, while the overload without an index looks only in
// the named section.
int TsSkinManager::GetMaskIndex(int SkinIndex, const String& SkinSection, const String& Mask) const
{
    return FindUpwards(SkinIndex, SkinSection, [&](const String& S) { return GetMaskIndex(S, Mask); });
}

// Finds an image of exactly this section and name, or -1. It serves as the single step of the
// upward searches, so it must not climb by itself.
int TsSkinManager::GetMaskIndex(const String& SkinSection, const String& Mask) const
{
    if (SkinSection.empty())
        return -1;
    if (ImagesIndexed())
        return FLookup.ImageOf.Find(TacNamePair{SkinSection, Mask},
                                    [this](size_t I) { return ImageName(ma[I]); });
    for (size_t i = 0; i < ma.size(); ++i)
        if (ma[i].ClassName == SkinSection && ma[i].PropertyName == Mask)
            return int(i);
    return -1;
}

int TsSkinManager::GetTextureIndex(int SkinIndex, const String& SkinSection, const String& PropName) const
{
    if (ma.empty())
        return -1;
    // An image with the right name but another type does not end the search: if the section has no
    // texture of that name, the parent is asked next.
    return FindUpwards(SkinIndex, SkinSection, [&](const String& S) {
        // The first image of that name is nearly always the texture; a later one of the same name is rare.
        int first = GetMaskIndex(S, PropName);
        if (first < 0)
            return -1;
        if (ma[size_t(first)].ImgType == itisaTexture)
            return first;
        // The type is compared first because it is the cheapest test and rules out images before
        // their texts are read.
        for (size_t i = size_t(first) + 1; i < ma.size(); ++i)
            if (ma[i].ImgType == itisaTexture && ma[i].PropertyName == PropName && ma[i].ClassName == S)
                return int(i);
        return -1;
    });
}

// The result is a position in pa, not in ma, so it can't be passed to the image functions.
int TsSkinManager::GetPatternIndex(int SkinIndex, const String& SkinSection, const String& Pattern) const
{
    if (pa.empty())
        return -1;
    return FindUpwards(SkinIndex, SkinSection, [&](const String& S) {
        for (size_t i = 0; i < pa.size(); ++i)
            if (pa[i].PropertyName == Pattern && pa[i].ClassName == S)
                return int(i);
        return -1;
    });
}

// Fills the border and corner image indexes of each section except GLOBALINFO.
// ConstData.IndexGLobalInfo must be set before, and the lookups are rebuilt first because the walk
// reads Holds and Parent directly.
void TsSkinManager::InitMaskIndexes()
{
    IndexLookups();
    // Every section finds its images through its parents. One answer per section and image name is kept,
    // so a chain shared by many sections is walked once per name: a long chain costs its length, not its
    // square. (A chain that comes back to a section gives -1 for every section on it.)
    const int unknown = -2;
    std::vector<int> memo, path;
    std::vector<char> onPath(gd.size(), 0);
    // If 5 has parent 3, 3 has parent 1 and only 1 has the image, at position 7, the walk from 5
    // stores 7 for 5, 3 and 1. Resolving 3 afterwards takes one step.
    auto resolve = [&](int Start, const String& Mask) {
        int answer = -1;
        path.clear();
        for (int cur = Start; cur >= 0;) {
            if (memo[size_t(cur)] != unknown) {
                answer = memo[size_t(cur)];
                break;
            }
            // The walk has come back to a section of its own path, and all of them were asked
            // without success, so the answer is still -1.
            if (onPath[size_t(cur)])
                break;
            onPath[size_t(cur)] = 1;
            path.push_back(cur);
            const String& name = gd[size_t(cur)].ClassName;
            if (name.empty())
                break;
            // Only a section some image names can answer: the others cost no search.
            answer = FLookup.Holds[size_t(cur)] ? GetMaskIndex(name, Mask) : -1;
            if (answer >= 0)
                break;
            // The parent as resolved once for the load: its name is not looked up again per section.
            cur = FLookup.Parent[size_t(cur)];
        }
        // The path marks are removed here, so onPath is clear for the next start without resetting
        // the whole vector.
        for (int i : path) {
            memo[size_t(i)] = answer;
            onPath[size_t(i)] = 0;
        }
        return answer;
    };
    auto each = [&](const wchar_t* Mask, int TsGeneralData::*Field) {
        // Remembered answers hold for one image name only, so they are dropped before the next
        // name.
        memo.assign(gd.size(), unknown);
        const String mask = Mask;
        for (size_t i = 0; i < gd.size(); ++i) {
            // The name test also skips repeats of GLOBALINFO; the fields of a skipped section are
            // left as they are.
            if (int(i) == ConstData.IndexGLobalInfo || gd[i].ClassName == GlobalInfo)
                continue;
            gd[i].*Field = resolve(int(i), mask);
        }
    };
    each(L"BORDERSMASK", &TsGeneralData::BorderIndex);
    each(L"IMGTOPLEFT", &TsGeneralData::ImgTL);
    each(L"IMGTOPRIGHT", &TsGeneralData::ImgTR);
    each(L"IMGBTMLEFT", &TsGeneralData::ImgBL);
    each(L"IMGBTMRIGHT", &TsGeneralData::ImgBR);
}

// Resets ConstData, then looks up the sections and images that controls use often, so they can be
// read by index. The steps run in order: GLOBALINFO comes first, because its images and
// InitMaskIndexes depend on its index.
void TsSkinManager::InitConstantIndexes()
{
    TConstantSkinData& c = ConstData;
    // Starting from defaults keeps indexes of the previous skin from surviving when the new one
    // lacks GLOBALINFO.
    c = TConstantSkinData();
    c.IndexGLobalInfo = int16_t(GetSkinIndex(GlobalInfo));
    if (c.IndexGLobalInfo >= 0) {
        auto g = [&](const wchar_t* Name) {
            return int16_t(GetMaskIndex(c.IndexGLobalInfo, GlobalInfo, Name));
        };
        c.CheckBoxChecked = g(L"BOXCHECKED");
        c.CheckBoxUnChecked = g(L"BOXUNCHECKED");
        c.CheckBoxGrayed = g(L"BOXGRAYED");
        c.RadioButtonChecked = g(L"RADIOCHECKED");
        c.RadioButtonUnChecked = g(L"RADIOUNCHECKED");
        c.RadioButtonGrayed = g(L"RADIOGRAYED");
        c.SmallCheckBoxChecked = g(L"SMALLCHECKED");
        c.SmallCheckBoxUnChecked = g(L"SMALLUNCHECKED");
        c.SmallCheckBoxGrayed = g(L"SMALLGRAYED");
        c.ExBorder = g(L"EXBORDER");
    }
    c.ComboBtnIndex = GetSkinIndex(L"COMBOBTN");
    // Looked up by name alone, so a border defined only in a parent section is not found here,
    // whereas the two backgrounds below do fall back to the parents.
    c.ComboBtnBorder = GetMaskIndex(L"COMBOBTN", L"BORDERSMASK");
    c.ComboBtnBG = GetTextureIndex(c.ComboBtnIndex, L"COMBOBTN", L"PATTERN");
    c.ComboBtnBGHot = GetTextureIndex(c.ComboBtnIndex, L"COMBOBTN", L"HOTPATTERN");
    c.ComboGlyph = GetMaskIndex(L"COMBOBOX", L"GLYPHMASK");

    // The index is assigned before the mask lookup reads it. For a missing section it is -1, which
    // makes the mask -1 as well.
    auto section = [&](const wchar_t* Name, int16_t& Index, int16_t& Mask) {
        Index = int16_t(GetSkinIndex(Name));
        Mask = int16_t(GetMaskIndex(Index, Name, L"BORDERSMASK"));
    };
    section(L"TABTOP", c.IndexTabTop, c.MaskTabTop);
    section(L"TABBOTTOM", c.IndexTabBottom, c.MaskTabBottom);
    section(L"TABLEFT", c.IndexTabLeft, c.MaskTabLeft);
    section(L"TABRIGHT", c.IndexTabRight, c.MaskTabRight);

    // Adds the glyph and the normal and hot backgrounds to what section finds. The backgrounds
    // come from GetMaskIndex, so an image of any type is accepted, unlike the combo button's,
    // which must be textures.
    auto scroll = [&](const wchar_t* Name, int16_t& Index, int16_t& Mask, int16_t& Glyph, int16_t& BG,
                      int16_t& BGHot) {
        section(Name, Index, Mask);
        Glyph = Index >= 0 ? int16_t(GetMaskIndex(Index, Name, L"GLYPHMASK")) : int16_t(-1);
        BG = int16_t(GetMaskIndex(Index, Name, L"PATTERN"));
        BGHot = int16_t(GetMaskIndex(Index, Name, L"HOTPATTERN"));
    };
    scroll(L"SCROLLBTNTOP", c.IndexScrollTop, c.MaskScrollTop, c.MaskArrowTop, c.IndexBGScrollTop,
           c.IndexBGHotScrollTop);
    scroll(L"SCROLLBTNBOTTOM", c.IndexScrollBottom, c.MaskScrollBottom, c.MaskArrowBottom,
           c.IndexBGScrollBottom, c.IndexBGHotScrollBottom);
    scroll(L"SCROLLBTNLEFT", c.IndexScrollLeft, c.MaskScrollLeft, c.MaskArrowLeft, c.IndexBGScrollLeft,
           c.IndexBGHotScrollLeft);
    scroll(L"SCROLLBTNRIGHT", c.IndexScrollRight, c.MaskScrollRight, c.MaskArrowRight, c.IndexBGScrollRight,
           c.IndexBGHotScrollRight);
    scroll(L"SCROLLSLIDERV", c.IndexSliderVert, c.MaskSliderVert, c.MaskSliderGlyphVert, c.ScrollSliderBGVert,
           c.ScrollSliderBGHotVert);
    scroll(L"SCROLLSLIDERH", c.IndexSliderHorz, c.MaskSliderHorz, c.MaskSliderGlyphHorz, c.ScrollSliderBGHorz,
           c.ScrollSliderBGHotHorz);

    auto bar = [&](const wchar_t* Name, int16_t& Index, int16_t& Mask, int16_t& BG, int16_t& BGHot) {
        section(Name, Index, Mask);
        BG = int16_t(GetMaskIndex(Index, Name, L"PATTERN"));
        BGHot = int16_t(GetMaskIndex(Index, Name, L"HOTPATTERN"));
    };
    bar(L"SCROLLBAR1H", c.IndexScrollBar1H, c.MaskScrollBar1H, c.BGScrollBar1H, c.BGHotScrollBar1H);
    bar(L"SCROLLBAR1V", c.IndexScrollBar1V, c.MaskScrollBar1V, c.BGScrollBar1V, c.BGHotScrollBar1V);
    bar(L"SCROLLBAR2H", c.IndexScrollBar2H, c.MaskScrollBar2H, c.BGScrollBar2H, c.BGHotScrollBar2H);
    bar(L"SCROLLBAR2V", c.IndexScrollBar2V, c.MaskScrollBar2V, c.BGScrollBar2V, c.BGHotScrollBar2V);

    // Comes after the GLOBALINFO index is known, since InitMaskIndexes uses it to leave that
    // section out.
    InitMaskIndexes();
    CheckShadows();
}

// The image's own left width wins, then its general border width, then the width of a whole frame:
// WL 0 with BorderWidth 4 gives 4. An invalid index gives 0. The other three sides choose in the
// same order.
int TsSkinManager::MaskWidthLeft(int MaskIndex)
{
    if (!IsValidImgIndex(MaskIndex))
        return 0;
    TsMaskData& m = ma[size_t(MaskIndex)];
    if (m.WL > 0)
        return m.WL;
    if (m.BorderWidth > 0)
        return m.BorderWidth;
    // A zero frame count is stored as one before the frame is measured, so this call can change
    // the image, which is why the method is not const.
    if (m.ImageCount == 0)
        m.ImageCount = 1;
    return MaskFrameWidth(m);
}

int TsSkinManager::MaskWidthRight(int MaskIndex)
{
    if (!IsValidImgIndex(MaskIndex))
        return 0;
    const TsMaskData& m = ma[size_t(MaskIndex)];
    return m.WR > 0 ? m.WR : m.BorderWidth > 0 ? m.BorderWidth : MaskFrameWidth(m);
}

int TsSkinManager::MaskWidthTop(int MaskIndex)
{
    if (!IsValidImgIndex(MaskIndex))
        return 0;
    const TsMaskData& m = ma[size_t(MaskIndex)];
    return m.WT > 0 ? m.WT : m.BorderWidth > 0 ? m.BorderWidth : MaskFrameHeight(m);
}

int TsSkinManager::MaskWidthBottom(int MaskIndex)
{
    if (!IsValidImgIndex(MaskIndex))
        return 0;
    const TsMaskData& m = ma[size_t(MaskIndex)];
    return m.WB > 0 ? m.WB : m.BorderWidth > 0 ? m.BorderWidth : MaskFrameHeight(m);
}

// ConstData.IndexGLobalInfo is -1 when the skin has no such section, and the check then selects
// the system button colour.
TColor TsSkinManager::GetGlobalColor() const
{
    int i = ConstData.IndexGLobalInfo;
    return IsValidSkinIndex(i) ? ToRGB(gd[size_t(i)].Color) : ToRGB(clBtnFace);
}

TColor TsSkinManager::GetGlobalFontColor() const
{
    int i = ConstData.IndexGLobalInfo;
    // The fallback is the value that the highlight getters below treat as no colour.
    return IsValidSkinIndex(i) ? ToRGB(gd[size_t(i)].FontColor.Color) : TColor(0xFF00FF);
}

TColor TsSkinManager::GetActiveEditColor() const
{
    int i = ConstData.IndexGLobalInfo;
    return IsValidSkinIndex(i) ? ToRGB(gd[size_t(i)].HotColor) : ToRGB(clWindow);
}

TColor TsSkinManager::GetActiveEditFontColor() const
{
    int i = GetSkinIndex(L"EDIT");
    return IsValidSkinIndex(i) ? ToRGB(gd[size_t(i)].Props[0].FontColor.Color) : clWindowText;
}

// Takes the colour from SELECTION, then the hot colour of MENUITEM, then the system highlight. The
// second state is used only when focused and when the section has more than one state; with States
// 1, a focused item gets the colour of state 0.
TColor TsSkinManager::GetHighLightColor(bool Focused) const
{
    // Starting at -1 sends a missing SELECTION section down the same path as one without a usable
    // colour.
    TColor c = -1;
    int i = GetSkinIndex(L"SELECTION");
    if (IsValidSkinIndex(i)) {
        const TsGeneralData& g = gd[size_t(i)];
        c = Focused && g.States > 1 ? g.Props[1].Color : g.Props[0].Color;
    }
    if (c == -1 || c == 0xFF00FF) {
        int m = GetSkinIndex(L"MENUITEM");
        if (!IsValidSkinIndex(m))
            return clHighlight;
        TColor h = gd[size_t(m)].HotColor;
        // White is also refused here, though it is accepted when SELECTION itself gives it.
        if (h == 0xFF00FF || h == 0xFFFFFF || h == -1)
            return clHighlight;
        c = h;
    }
    return ToRGB(c);
}

// Follows the same order as GetHighLightColor, but each source is judged by its own font colour,
// so background and text may come from different sections.
TColor TsSkinManager::GetHighLightFontColor(bool Focused) const
{
    int i = GetSkinIndex(L"SELECTION");
    if (IsValidSkinIndex(i)) {
        const TsGeneralData& g = gd[size_t(i)];
        TColor c = Focused && g.States > 1 ? g.Props[1].FontColor.Color : g.Props[0].FontColor.Color;
        if (c != -1 && c != 0xFF00FF)
            return c;
    }
    int m = GetSkinIndex(L"MENUITEM");
    if (IsValidSkinIndex(m)) {
        TColor c = gd[size_t(m)].HotFontColor.Color;
        if (c != -1 && c != 0xFF00FF)
            return ToRGB(c);
    }
    return clHighlightText;
}

// Lists the skins in the skin directory, sorted, and returns the one the directory search met
// first. A missing directory gives an empty list and an empty string.
String TsSkinManager::GetExternalSkinNames(TStrings& sl, TacSkinTypes SkinType) const
{
    sl.Clear();
    String dir = GetFullSkinDirectory();
    std::vector<String> names;
    if (DirectoryExists(dir)) {
        WIN32_FIND_DATAW fd;
        HANDLE h = FindFirstFileW((IncludeTrailingPathDelimiter(dir) + L"*").c_str(), &fd);
        if (h != INVALID_HANDLE_VALUE) {
            do {
                String name = fd.cFileName;
                // Passes over the entries for the directory itself and its parent, along with
                // other names that begin with a dot.
                if (name.empty() || name[0] == L'.')
                    continue;
                bool folder = fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY;
                // A folder counts as an unpacked skin only if it contains Options.dat; other
                // folders are ignored.
                if (folder && SkinType != stPacked &&
                    SkinFileExists(IncludeTrailingPathDelimiter(dir) + name + L"\\Options.dat"))
                    names.push_back(name);
                size_t dot = name.rfind(L'.');
                if (!folder && SkinType != stUnpacked && dot != String::npos && name.substr(dot) == L".asz")
                    names.push_back(name.substr(0, name.find(L'.')));
            } while (FindNextFileW(h, &fd));
            FindClose(h);
        }
    }
    // Taken before sorting, so the returned name need not be the first in the list.
    String first = names.empty() ? String() : names.front();
    std::sort(names.begin(), names.end());
    for (const String& n : names)
        sl.Add(n);
    return first;
}

// Built-in skins come first, in their own order, followed by the sorted external ones; a name
// present in both appears twice. The result is the first built-in skin, or the first external one
// if there are none.
String TsSkinManager::GetSkinNames(TStrings& sl, TacSkinTypes SkinType) const
{
    // External names need a list of their own, because GetExternalSkinNames clears the list it is
    // given.
    TStringList external;
    String first = GetExternalSkinNames(external, SkinType);
    sl.Clear();
    for (int i = 0; i < FBuiltInSkins->Count(); ++i)
        sl.Add(FBuiltInSkins->Items(i)->Name);
    for (int i = 0; i < external.Count(); ++i)
        sl.Add(external[i]);
    return FBuiltInSkins->Count() > 0 ? FBuiltInSkins->Items(0)->Name : first;
}

// Names are added in the order of gd, so for an active skin the position in an unsorted list
// equals the section index. An inactive skin leaves the list empty.
void TsSkinManager::GetSkinSections(TStrings& sl) const
{
    sl.Clear();
    if (SkinData->Active)
        for (const TsGeneralData& g : gd)
            sl.Add(g.ClassName);
}

String TsSkinManager::GetRandomSkin() const
{
    TStringList names;
    GetSkinNames(names, stAllSkins);
    // Without this return the remainder below would divide by zero.
    if (names.Count() == 0)
        return String();
    // The generator is made and seeded anew for each call, so no state is kept between calls and
    // the same skin may come up twice in a row.
    std::mt19937 rng(std::random_device{}());
    return names[int(rng() % unsigned(names.Count()))];
}
