// sSkinMenus: hooking the application's menus, measuring their items, building each menu's background
// once into a window-sized bitmap and composing every item from it and the skin's sections.

#include "skin/window_skinning/sSkinMenus.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "framework/Forms.h"
#include "skin/engine/acAlphaImageList.h"
#include "skin/engine/acntUtils.h"
#include "skin/engine/sAlphaGraph.h"
#include "skin/engine/sCommonData.h"
#include "skin/engine/sConst.h"
#include "skin/engine/sGraphUtils.h"
#include "skin/engine/sMessages.h"
#include "skin/engine/sOwnCommands.h"
#include "skin/engine/sSectionPaint.h"
#include "skin/engine/sSkinManager.h"
#include "skin/engine/sSkinText.h"
#include "skin/engine/sStyleSimply.h"
#include "skin/engine/sVclUtils.h"
#include "skin/window_skinning/acAdapters.h"
#include "skin/window_skinning/acMDI.h"
#include "skin/window_skinning/sMenuLine.h"
#include "skin/window_skinning/sSkinProvider.h"

// Finished menu backgrounds, one entry per menu, found by the menu's first item or by its window.
// Measuring only looks here; the first drawn item that knows the window size has the entry built,
// and the items after it copy from it. An entry owns its bitmap through a raw pointer, and the
// copies GetMenuInfo hands out share that bitmap, so they must not be kept past
// ClearMenuBackgrounds.
std::vector<TacMenuInfo> MenuInfoArray;
// Filled by QueryExtraLine and read by PrepareMenuBG straight after it; like the caption and glyph
// it describes just the menu asked about last.
String ExtraLineSection;
String ExtraLineCaption;
// Set by PrepareMenuBG from the glyph width of the menu's first item; DrawSeparator reads it to
// start its line to the right of the icon column.
int IconLineWidth = 0;

namespace {

// Takes over the bitmap the event handler created. It lives from QueryExtraLine until
// PrepareMenuBG has painted it.
std::unique_ptr<TBitmap> ExtraLineGlyph;
// Set while the extra-line event runs, so a menu measured from inside it asks no second time.
bool ExtraLineQueryRunning = false;

// A menu whose first item bears this name gets no extra line, and the event is not fired for it.
const String SkinSelectItemName = L"SkinSelectItem";
const String SysMenuName = L"SysMenu";

// Frees the cache at the program's end; the bitmaps are GDI objects of this process.
struct TMenuCacheCleanup {
    // This object is declared after MenuInfoArray and ExtraLineGlyph, so its destructor runs
    // before theirs. The vector alone would drop its raw bitmap pointers without deleting them.
    ~TMenuCacheCleanup()
    {
        ClearMenuBackgrounds();
        ExtraLineGlyph.reset();
    }
} MenuCacheCleanup;

// The handlers put on items know their menus object only weakly: an item that outlives the skin manager
// then draws plainly instead of calling into a freed object.
using TMenusLink = std::shared_ptr<TsSkinableMenus*>;

// A named type and not a lambda, so that IsThunkOf can recognise it again inside an event through
// target<>. Line chooses between the menu-line and the pop-up methods.
struct TacMeasureThunk {
    TMenusLink Link;
    bool Line;
    void operator()(TObject* Sender, TCanvas* ACanvas, int& Width, int& Height) const
    {
        // The link itself must not be null, since it is dereferenced unchecked. What may be null
        // is the pointer inside it, which the destructor of TsSkinableMenus clears; Width and
        // Height then stay as they came.
        if (TsSkinableMenus* m = *Link)
            Line ? m->sMeasureLineItem(Sender, ACanvas, Width, Height)
                 : m->sMeasureItem(Sender, ACanvas, Width, Height);
    }
};

// The drawing counterpart of TacMeasureThunk, with the same rule for a cleared link: nothing is
// drawn.
struct TacDrawThunk {
    TMenusLink Link;
    bool Line;
    void operator()(TObject* Sender, TCanvas* ACanvas, TRect ARect, TOwnerDrawState State) const
    {
        if (TsSkinableMenus* m = *Link)
            Line ? m->sAdvancedDrawLineItem(Sender, ACanvas, ARect, State)
                 : m->sAdvancedDrawItem(Sender, ACanvas, ARect, State);
    }
};

// One link per menus object, kept beside it.
std::vector<std::pair<const TsSkinableMenus*, TMenusLink>>& Links()
{
    // Built on the first call, so it exists whenever a menus object registers itself, whatever the
    // order of static initialisation.
    static std::vector<std::pair<const TsSkinableMenus*, TMenusLink>> links;
    return links;
}

// Returns null for an object that is not registered. The constructor registers each object, so
// handlers created by its methods get a real link.
TMenusLink LinkOf(const TsSkinableMenus* Menus)
{
    for (auto& [m, l] : Links())
        if (m == Menus)
            return l;
    return nullptr;
}

bool IsThunkOf(const TsSkinableMenus* Menus, const TMenuMeasureItemEvent& H, bool Line)
{
    const auto* t = H.target<TacMeasureThunk>();
    // Comparing links tells apart the handlers of two menus objects: one object never takes the
    // other's handler for its own, nor clears it.
    return t && t->Line == Line && t->Link == LinkOf(Menus);
}

bool IsThunkOf(const TsSkinableMenus* Menus, const TAdvancedMenuDrawItemEvent& H, bool Line)
{
    const auto* t = H.target<TacDrawThunk>();
    return t && t->Line == Line && t->Link == LinkOf(Menus);
}

bool Designing(const TsSkinManager* M)
{
    return M && (M->ComponentState() & csDesigning);
}

// The list set on the direct parent for its sub-items wins over the one the item finds by itself.
TCustomImageList* ItemImages(TMenuItem* Item)
{
    if (Item->Parent() && Item->Parent()->SubMenuImages)
        return Item->Parent()->SubMenuImages;
    return Item->GetImageList();
}

// The item's bitmap comes first, then the image list, then 16 by 16. The list's size counts even
// for an item without an image index, so the texts of a menu line up whether or not an item has a
// picture.
TSize GlyphSize(TMenuItem* Item)
{
    if (Item->HasBitmap())
        return TSize(Item->Bitmap()->Width(), Item->Bitmap()->Height());
    if (TCustomImageList* l = ItemImages(Item))
        return TSize(l->Width(), l->Height());
    return TSize(16, 16);
}

// Tells whether the item stands in the second or a later column; its own break counts too. With a
// break on item 3 of five, items 0 to 2 give false and items 3 and 4 give true. Callers use it to
// leave the extra line to the first column.
bool ItemAfterBreak(TMenuItem* Item)
{
    TMenuItem* parent = Item->Parent();
    if (!parent)
        return Item->Break() != mbNone;
    for (int i = 0, n = Item->MenuIndex(); i <= n && i < parent->Count(); ++i)
        if (parent->Items(i)->Break() != mbNone)
            return true;
    return false;
}

// Walks from the front for First and from the back otherwise, and the first visible item met
// decides. If item 0 is hidden, item 1 is the top edge. An item without a parent counts as both
// edges.
bool IsVisibleEdge(TMenuItem* Item, bool First)
{
    TMenuItem* parent = Item->Parent();
    if (!parent)
        return true;
    const int n = parent->Count();
    for (int k = 0; k < n; ++k) {
        TMenuItem* i = parent->Items(First ? k : n - 1 - k);
        if (i->Visible())
            return i == Item;
    }
    return false;
}

// The cache key of a menu. Visibility is ignored on purpose of the key alone: all siblings must
// arrive at the same item, even when that one is hidden.
TMenuItem* FirstItemOf(TMenuItem* Item)
{
    TMenuItem* parent = Item->Parent();
    return parent && parent->Count() > 0 ? parent->Items(0) : Item;
}

// The screen's menu font in the character set of the form that owns the menu.
void SetMenuFont(TCanvas* Canvas, TMenuItem* Item)
{
    if (Screen)
        Canvas->Font()->Assign(Screen->MenuFont());
    // An item that belongs to no menu looks for its owner form by itself.
    TComponent* from = Item->GetParentMenu() ? static_cast<TComponent*>(Item->GetParentMenu()) : Item;
    if (TCustomForm* f = OwnerFormOf(from))
        Canvas->Font()->SetCharset(f->Font()->Charset());
}

String MeasuredText(TMenuItem* Item)
{
    if (Item->IsLine())
        return String();
    // A caption item is measured with a further pair of dashes: "-Tools-" counts as "--Tools--",
    // which leaves some room around the word.
    if (TsSkinableMenus::IsCaptionItem(Item))
        return L"-" + Item->Caption() + L"-";
    // The caption and shortcut are joined without a gap; the space between them comes from the
    // constants sMeasureItem adds.
    return Item->Caption() + ShortCutToText(Item->ShortCut());
}

// Measured through the canvas, so its font is the one selected into the device context.
int TextWidth(TCanvas* Canvas, const String& Text)
{
    // With tfCalcRect the call draws nothing and widens this rectangle to the text, so its
    // starting width of 1 does not matter for a longer text.
    TRect r(0, 0, 1, 0);
    Canvas->TextRect(r, Text, tfCalcRect | tfSingleLine | tfExpandTabs | tfNoClip);
    return r.Width();
}

String RemoveAmpersands(const String& S)
{
    // "E&xit" becomes "Exit". This is for text that is measured or written without accelerator
    // handling, where the sign would count as a letter.
    String r;
    for (wchar_t c : S)
        if (c != L'&')
            r += c;
    return r;
}

int SkinIndexOf(TsSkinManager* M, const String& Name)
{
    return M ? M->GetSkinIndex(Name) : -1;
}

TCacheInfo CacheOn(TBitmap* Bmp, int X, int Y)
{
    TCacheInfo ci;
    MakeCacheInfo(Bmp, X, Y, ci);
    return ci;
}

HDC DCOf(TBitmap* Bmp)
{
    return Bmp->Canvas()->Handle();
}

// A nine-part border copies its sides as they are, key colour and all: in a menu every key pixel left in R
// shows what lies behind it, the pixels of Behind from Origin on.
void ShowThroughKeyPixels(TBitmap* Bmp, const TRect& R, TBitmap* Behind, TPoint Origin)
{
    CopyIntoKeyPixels(Bmp, Behind, R, Origin, -1, nullptr, 0);
}

int SystemMajorVersion()
{
    OSVERSIONINFOW v{};
    // The size field has to be set before the call, or the call fails; a failure is reported as
    // version 0. Newer Windows answers 6.2 to a program that does not declare support for it,
    // which still meets the test for 6 in sAdvancedDrawItem.
    v.dwOSVersionInfoSize = sizeof v;
    return GetVersionExW(&v) ? int(v.dwMajorVersion) : 0;
}

} // namespace

// --- TacMenuSupport
// -------------------------------------------------------------------------------------------

TacMenuSupport::TacMenuSupport() = default;

// --- TsSkinableMenus: hooking
// ---------------------------------------------------------------------------------

TsSkinableMenus::TsSkinableMenus(TComponent* AOwner) : FOwner(dynamic_cast<TsSkinManager*>(AOwner))
{
    // The link is a small shared cell holding this pointer. Handlers hold the cell, not the
    // object, so clearing the cell reaches every one of them at once.
    Links().emplace_back(this, std::make_shared<TsSkinableMenus*>(this));
}

TsSkinableMenus::~TsSkinableMenus()
{
    auto& links = Links();
    // The cell is emptied before the entry goes. Items still carrying a handler keep the cell
    // alive, find null in it and do nothing.
    for (auto it = links.begin(); it != links.end(); ++it)
        if (it->first == this) {
            *it->second = nullptr;
            links.erase(it);
            break;
        }
    FOwner = nullptr;
}

bool TsSkinableMenus::IsOwnHandler(const TMenuMeasureItemEvent& Handler) const
{
    return IsThunkOf(this, Handler, false) || IsThunkOf(this, Handler, true);
}

bool TsSkinableMenus::IsOwnHandler(const TAdvancedMenuDrawItemEvent& Handler) const
{
    return IsThunkOf(this, Handler, false) || IsThunkOf(this, Handler, true);
}

// Each event is filled only when it is empty, so a handler the application put there stays in
// force. The two events are judged separately: an item may keep its own drawing and still be
// measured here.
void TsSkinableMenus::SetPopupHandlers(TMenuItem* Item)
{
    if (!Item->OnAdvancedDrawItem)
        Item->OnAdvancedDrawItem = TacDrawThunk{LinkOf(this), false};
    if (!Item->OnMeasureItem)
        Item->OnMeasureItem = TacMeasureThunk{LinkOf(this), false};
}

// Clears only pop-up handlers made by this object; the application's handlers and the menu-line
// ones are left.
void TsSkinableMenus::ClearPopupHandlers(TMenuItem* Item)
{
    if (IsThunkOf(this, Item->OnAdvancedDrawItem, false))
        Item->OnAdvancedDrawItem = nullptr;
    if (IsThunkOf(this, Item->OnMeasureItem, false))
        Item->OnMeasureItem = nullptr;
}

// Unlike SetPopupHandlers this replaces whatever the item had, and ClearLineHandlers later empties
// the events without bringing the former handlers back.
void TsSkinableMenus::SetLineHandlers(TMenuItem* Item)
{
    Item->OnAdvancedDrawItem = TacDrawThunk{LinkOf(this), true};
    Item->OnMeasureItem = TacMeasureThunk{LinkOf(this), true};
}

void TsSkinableMenus::ClearLineHandlers(TMenuItem* Item)
{
    if (IsThunkOf(this, Item->OnAdvancedDrawItem, true))
        Item->OnAdvancedDrawItem = nullptr;
    if (IsThunkOf(this, Item->OnMeasureItem, true))
        Item->OnMeasureItem = nullptr;
}

void TsSkinableMenus::SetActive(bool Value)
{
    // Acts on a change alone, because InitItems walks every component of the application.
    if (Value != FActive)
        InitItems(Value);
}

void TsSkinableMenus::UpdateMenus()
{
    // No owner or no skin data counts as inactive, which unhooks the menus.
    SetActive(FOwner && FOwner->SkinData && FOwner->SkinData->Active);
}

void TsSkinableMenus::InitItems(bool A)
{
    // Stored before the early return, so the state is right even when there is nothing to hook at
    // design time or without an Application object.
    FActive = A;
    if (Designing(FOwner) || !Application)
        return;
    for (int i = 0; i < Application->ComponentCount(); ++i)
        InitComponent(Application->Components(i), A);
}

void TsSkinableMenus::InitComponent(TComponent* C, bool A)
{
    // When this is false the calls below still run, since HookItem then removes the handlers set
    // earlier.
    const bool popups = A && FOwner && FOwner->SkinnedPopups();
    if (auto* mm = dynamic_cast<TMainMenu*>(C)) {
        // The line and its drop-downs are hooked apart: the line follows A, while the menus below
        // it also need the skinned pop-ups switched on.
        InitMenuLine(mm, A);
        for (int i = 0; i < mm->Items()->Count(); ++i)
            HookItem(mm->Items()->Items(i), popups);
    } else if (auto* pm = dynamic_cast<TPopupMenu*>(C)) {
        HookPopupMenu(pm, popups);
    } else if (auto* mi = dynamic_cast<TMenuItem*>(C); mi && !dynamic_cast<TMainMenu*>(mi->GetParentMenu())) {
        // Reached by items that are components of their own outside a main menu; those of a main
        // menu are covered through the menu above. HookItem treats the sub-items, not the item
        // passed in.
        HookItem(mi, popups);
    }
    // Menus may be owned by a form, a frame or another component, so the search goes down through
    // all owned components.
    for (int i = 0; i < C->ComponentCount(); ++i)
        InitComponent(C->Components(i), A);
}

// Works on everything below MenuItem but not on MenuItem itself. The parameter FActive hides the
// member of that name, so here it means what the caller asked for.
void TsSkinableMenus::HookItem(TMenuItem* MenuItem, bool FActive)
{
    if (!MenuItem)
        return;
    // Sub-items at every depth, walked without recursion.
    std::vector<TMenuItem*> pending{MenuItem};
    while (!pending.empty()) {
        TMenuItem* parent = pending.back();
        pending.pop_back();
        for (int i = 0; i < parent->Count(); ++i) {
            TMenuItem* item = parent->Items(i);
            if (FActive) {
                // Top-line items carry the line handlers. They turn up here when the walk starts
                // at a main menu's root, and are passed over, though their sub-items are still
                // visited.
                if (!IsTopLine(item))
                    SetPopupHandlers(item);
            } else {
                ClearPopupHandlers(item);
            }
            // Queued in both cases, so sub-items are reached even below an item that was skipped.
            pending.push_back(item);
        }
    }
}

void TsSkinableMenus::HookPopupMenu(TPopupMenu* Menu, bool Active)
{
    if (!Menu)
        return;
    const bool skinned = Active && FOwner && FOwner->SkinnedPopups();
    // Owner drawing follows the skinned state and not Active alone: with skinned pop-ups switched
    // off the system draws the menu.
    Menu->SetOwnerDraw(skinned);
    if (Active)
        Menu->MenuAnimation |= maNone;
    else
        Menu->MenuAnimation &= ~unsigned(maNone);
    // Here an item with its own drawing handler is drawn by it even in a menu that is not owner-drawn, so
    // the items get the skin's handlers only when the pop-ups are skinned at all.
    HookItem(Menu->Items(), skinned);
}

void TsSkinableMenus::InitMenuLine(TMainMenu* Menu, bool A)
{
    if (!Menu)
        return;
    for (int i = 0; i < Menu->Items()->Count(); ++i) {
        TMenuItem* item = Menu->Items()->Items(i);
        if (A) {
            // Without an active skin the items keep the handlers they have, as the line could not
            // be drawn from the skin.
            if (!FOwner || !FOwner->SkinData || !FOwner->SkinData->Active)
                continue;
            SetLineHandlers(item);
        } else {
            ClearLineHandlers(item);
        }
    }
    // A menu already being destroyed only has its handlers dealt with; its OwnerDraw property is
    // no longer touched.
    if (!(Menu->ComponentState() & csDestroying))
        Menu->SetOwnerDraw(OwnerDrawn(Menu, A));
}

// For a pop-up menu the answer is simply A, and so it is for a main menu when there is no skin
// manager to ask.
bool TsSkinableMenus::OwnerDrawn(TMenu* Menu, bool A) const
{
    // A menu line lives in the skinned frame, which paints over the system's bar: its items are the skin's
    // whatever the pop-ups are. An item with its own handler is owner-drawn by itself, so a main menu as a
    // whole is owner-drawn only when its pop-ups are skinned too.
    return A && (!dynamic_cast<TMainMenu*>(Menu) || !FOwner || FOwner->SkinnedPopups());
}

// Hooks a single item together with the owner-draw state of its whole menu; sub-items are not
// visited, as they are in HookItem.
void TsSkinableMenus::InitItem(TMenuItem* Item, bool A)
{
    if (!Item)
        return;
    if (TMenu* m = Item->GetParentMenu())
        m->SetOwnerDraw(OwnerDrawn(m, A));
    if (A) {
        if (IsTopLine(Item))
            SetLineHandlers(Item);
        else if (FOwner && FOwner->SkinnedPopups())
            SetPopupHandlers(Item);
    } else {
        ClearPopupHandlers(Item);
    }
}

// True for direct children of a main menu's root. An item one level deeper has another parent and
// counts as a pop-up item, although its menu is the same main menu.
bool TsSkinableMenus::IsTopLine(TMenuItem* Item) const
{
    TMenu* m = Item ? Item->GetParentMenu() : nullptr;
    return dynamic_cast<TMainMenu*>(m) && Item->Parent() == m->Items();
}

bool TsSkinableMenus::IsPopupItem(TMenuItem* Item) const
{
    return Item && dynamic_cast<TPopupMenu*>(Item->GetParentMenu());
}

// "-Recent-" is a caption and "-" is a separator. The length test keeps a single dash from serving
// as both the first and the last character.
bool TsSkinableMenus::IsCaptionItem(TMenuItem* Item)
{
    const String& c = Item->Caption();
    return c != L"-" && c.size() >= 2 && c.front() == L'-' && c.back() == L'-';
}

// Only HaveExtraLine is read from mi, which is why sMeasureItem can pass an otherwise empty
// record.
int TsSkinableMenus::ExtraWidth(const TacMenuInfo& mi) const
{
    if (FOwner && FOwner->MenuSupport() && FOwner->MenuSupport()->UseExtraLine && mi.HaveExtraLine)
        return FOwner->MenuSupport()->ExtraLineWidth;
    return 0;
}

int TsSkinableMenus::SkinBorderWidth()
{
    // A negative value means not yet determined. Once worked out the width is kept, so it must be
    // set negative again for a new skin to be read.
    if (FSkinBorderWidth >= 0)
        return FSkinBorderWidth;
    const int mask = FOwner ? FOwner->GetMaskIndex(L"MAINMENU", L"BORDERSMASK") : -1;
    if (!FOwner || !FOwner->IsValidImgIndex(mask)) {
        FSkinBorderWidth = 0;
    } else {
        const int w = FOwner->ma[size_t(mask)].BorderWidth;
        // A border mask that states no width counts as 3 pixels; without a valid mask there is no
        // border and the width is 0.
        FSkinBorderWidth = w > 0 ? w : 3;
    }
    return FSkinBorderWidth;
}

// --- geometry
// ---------------------------------------------------------------------------------------------------

int TsSkinableMenus::ItemHeight(TMenuItem* Item, TCanvas* Canvas)
{
    if (Item->IsLine())
        return 2;
    // Ties go to the even neighbour, as the default rounding does.
    const int h = int(std::nearbyint(1.25 * Canvas->TextHeight(L"W")));
    if (IsCaptionItem(Item))
        return h + 2 * Margin;
    // With a text height of 14 the text part is 17.5, rounded to 18, and beats a 16-pixel glyph; a
    // 24-pixel glyph would win instead. Both get Margin above and below. A caption item shows no
    // glyph and so skips the comparison.
    return std::max(h, int(GlyphSize(Item).cy)) + 2 * Margin;
}

// The height of the tallest column, without borders. Hidden items take no room. Items of 20, 20
// and, after a break, 20 pixels give 40. The canvas must already carry the menu font, since none
// is set here.
int TsSkinableMenus::MenuHeight(TMenuItem* Parent, TCanvas* Canvas)
{
    int tallest = 0, column = 0;
    for (int i = 0; Parent && i < Parent->Count(); ++i) {
        TMenuItem* item = Parent->Items(i);
        if (!item->Visible())
            continue;
        if (item->Break() != mbNone)
            column = 0;
        column += ItemHeight(item, Canvas);
        tallest = std::max(tallest, column);
    }
    return tallest;
}

// Adds up the columns, each as wide as its widest item plus 12, with 4 pixels at every break.
// Widest items of 100 and 80 give 112 + 4 + 92 = 208.
int TsSkinableMenus::MenuWidth(TMenuItem* Parent, TCanvas* Canvas)
{
    int total = 0, column = 0;
    for (int i = 0; Parent && i < Parent->Count(); ++i) {
        TMenuItem* item = Parent->Items(i);
        if (!item->Visible())
            continue;
        if (item->Break() != mbNone) {
            total += column + 4;
            column = 0;
        }
        int w = 0, h = 0;
        // This call also leaves the menu font in the canvas, which a following MenuHeight on the
        // same canvas relies on.
        sMeasureItem(item, Canvas, w, h);
        column = std::max(column, w + 12);
    }
    return total + column;
}

// --- measuring
// ----------------------------------------------------------------------------------------------------

bool TsSkinableMenus::QueryExtraLine(TMenuItem* FirstItem)
{
    if (!FirstItem || FirstItem->Name() == SkinSelectItemName)
        return false;
    // The flag falls back on every way out, including an exception, so later menus are asked
    // again.
    struct TGuard {
        TGuard() { ExtraLineQueryRunning = true; }
        ~TGuard() { ExtraLineQueryRunning = false; }
    } guard;
    // Defaults the handler may overwrite. If it changes nothing, the menu shows a line with this
    // section and caption.
    ExtraLineSection = L"EXTRALINE";
    ExtraLineGlyph.reset();
    ExtraLineCaption = L"Use OnGetExtraLineData event";
    bool visible = true;
    TBitmap* glyph = nullptr;
    // A handler that raises or frees the skin manager (and these menus with it) leaves the menu without an
    // extra line; the glyph it made is still ours to free.
    if (FOwner && !THandlerEntry::Fire(TStandsOn{FirstItem, FOwner}, FOwner->OnGetMenuExtraLineData,
                                       FirstItem, ExtraLineSection, ExtraLineCaption, glyph, visible)) {
        delete glyph;
        return false;
    }
    // From here the glyph belongs to this file, and the one of the previous query has already been
    // freed above.
    ExtraLineGlyph.reset(glyph);
    // The caption is later painted with TextOutW, which would print ampersands as they are.
    ExtraLineCaption = RemoveAmpersands(ExtraLineCaption);
    if (!visible)
        ExtraLineGlyph.reset();
    return visible;
}

void TsSkinableMenus::sMeasureItem(TObject* Sender, TCanvas* ACanvas, int& Width, int& Height)
{
    auto* item = dynamic_cast<TMenuItem*>(Sender);
    if (!item || !ACanvas || (item->ComponentState() & csDestroying))
        return;
    bool haveExtraLine = false;
    // A size of zero makes this a pure lookup: a menu is measured before its window exists, so
    // nothing can be built yet.
    const TacMenuInfo mi = GetMenuInfo(item, 0, 0, nullptr);
    // A built menu has its answer stored. Otherwise the application is asked, except at design
    // time and while its handler is already running, where asking again could recurse.
    if (mi.FirstItem)
        haveExtraLine = mi.HaveExtraLine;
    else if (!ExtraLineQueryRunning && !Designing(FOwner))
        haveExtraLine = QueryExtraLine(FirstItemOf(item));
    SetMenuFont(ACanvas, item);
    // The default item is drawn bold and therefore has to be measured bold.
    if (item->Default())
        ACanvas->Font()->SetStyle(ACanvas->Font()->Style() | fsBold);
    const int text = TextWidth(ACanvas, MeasuredText(item));
    // A glyph of 16 and a text of 100 give 132, plus three margins and the spacing.
    Width = 2 * GlyphSize(item).cx + text + 3 * Margin + Spacing;
    // The extra line stands left of the first column, so items after a break get no room for it.
    if (haveExtraLine && !ItemAfterBreak(item)) {
        TacMenuInfo probe;
        probe.HaveExtraLine = true;
        Width += ExtraWidth(probe);
    }
    Height = ItemHeight(item, ACanvas);
}

void TsSkinableMenus::sMeasureLineItem(TObject* Sender, TCanvas* ACanvas, int& Width, int& Height)
{
    auto* item = dynamic_cast<TMenuItem*>(Sender);
    if (!item || !ACanvas)
        return;
    // One pixel less than the system's height for a single-line menu bar.
    Height = GetSystemMetrics(SM_CYMENU) - 1;
    SetMenuFont(ACanvas, item);
    // Measured without ampersands, as they mark the accelerator and take no width on screen.
    Width = ACanvas->TextWidth(RemoveAmpersands(item->Caption()));
    TCustomImageList* images = item->GetParentMenu() ? item->GetParentMenu()->Images() : nullptr;
    // The 6 pixels are the 3 before the picture and the 3 between it and the text in
    // sAdvancedDrawLineItem, so a 16-pixel picture adds 22.
    if (images && item->ImageIndex() >= 0)
        Width += images->Width() + 6;
    else if (item->HasBitmap())
        Width += item->Bitmap()->Width() + 6;
}

// --- the background cache
// -----------------------------------------------------------------------------------------

void ClearMenuBackgrounds()
{
    // Bitmaps and entries go together: an entry left behind would lead GetMenuInfo to a freed
    // bitmap. The next drawn item then builds its menu anew.
    for (TacMenuInfo& mi : MenuInfoArray)
        delete mi.Bmp;
    MenuInfoArray.clear();
}

// With an item the menu is searched by its first item and, if a size is given, built on a miss.
// Without an item it is searched by window and never built. A miss returns an empty record, so
// callers test Bmp or FirstItem. A found entry is returned as it is, whatever size was passed.
TacMenuInfo TsSkinableMenus::GetMenuInfo(TMenuItem* Item, int aWidth, int aHeight, HWND aWnd)
{
    if (Item) {
        TMenuItem* key = FirstItemOf(Item);
        for (const TacMenuInfo& mi : MenuInfoArray)
            if (mi.FirstItem == key)
                return mi;
        if (aWidth == 0 || aHeight <= 0)
            return TacMenuInfo{};
        PrepareMenuBG(key, aWidth, aHeight, aWnd);
        // PrepareMenuBG appends its entry even when the skin has no menu section, so the last
        // entry is the one just built.
        return MenuInfoArray.back();
    }
    if (aWnd)
        for (const TacMenuInfo& mi : MenuInfoArray)
            if (mi.Wnd == aWnd)
                return mi;
    return TacMenuInfo{};
}

// Builds the picture in layers: section background, icon column, border, extra line. The order
// matters because each layer takes what is already in the bitmap as the ground it is painted on.
void TsSkinableMenus::PrepareMenuBG(TMenuItem* Item, int Width, int Height, HWND Wnd)
{
    TacMenuInfo mi;
    mi.FirstItem = Item;
    mi.Wnd = Wnd;
    // Asked before any painting, since the answer decides whether the icon column has to move
    // right to make room.
    mi.HaveExtraLine = !Designing(FOwner) && QueryExtraLine(Item);
    auto b = NewBitmap32(std::max(Width, 1), std::max(Height, 1));
    IconLineWidth = Margin + GlyphSize(Item).cx + Spacing;
    TsSkinManager* m = FOwner;
    const int index = SkinIndexOf(m, L"MAINMENU");
    if (m && m->IsValidSkinIndex(index)) {
        PaintSectionBackground(index, L"MAINMENU", EmptyCacheInfo, TransparentKeyColor, -1, -1, m, b.get(),
                               TPoint(0, 0), TRect(0, 0, Width, Height), 0);
        const int sbw = SkinBorderWidth();
        const int ew = ExtraWidth(mi);
        // The height between the top and bottom border. A menu too low for both gives zero or
        // less, and the icon column and extra line are then left out.
        const int inner = Height - 2 * sbw;

        TMenu* menu = Item->GetParentMenu();
        const HWND owner = menu ? menu->WindowHandle() : nullptr;
        const bool mirrored = owner && (GetWindowLongW(owner, GWL_EXSTYLE) & WS_EX_RIGHT);
        const String& icoLine = m->MenuSupport()->IcoLineSkin;
        const int ico = icoLine.empty() ? -1 : m->GetSkinIndex(icoLine);
        if (!mirrored && m->IsValidSkinIndex(ico) && IconLineWidth > 0 && inner > 0) {
            // The column is composed in a bitmap of its own, because the section is painted over a
            // ground read from the menu bitmap; the point tells where in that ground the column
            // lies.
            auto column = NewBitmap32(IconLineWidth, inner);
            PaintSectionItem(ico, icoLine, CacheOn(b.get(), 0, 0), -1, -1, m, column.get(),
                             TPoint(ew + sbw, sbw), TRect(0, 0, IconLineWidth, inner), 0);
            BitBlt(DCOf(b.get()), ew + sbw, sbw, IconLineWidth, inner, DCOf(column.get()), 0, 0, SRCCOPY);
        }

        const int border = m->GetMaskIndex(index, L"MAINMENU", L"BORDERSMASK");
        if (m->IsValidImgIndex(border)) {
            // A copy from before the border is drawn. DrawMaskRect overwrites the pixels in place,
            // so the menu behind the key pixels could not be recovered from the bitmap itself.
            const auto behind = NewBitmap32(b->Width(), b->Height());
            BitBlt(DCOf(behind.get()), 0, 0, b->Width(), b->Height(), DCOf(b.get()), 0, 0, SRCCOPY);
            const TRect all(0, 0, Width, Height);
            DrawMaskRect(b.get(), all, CacheOn(b.get(), 0, 0), m->ma[size_t(border)], 0, true);
            // The key corners are cut from the window's shape; key pixels of the sides show the menu.
            ShowThroughKeyPixels(b.get(), all, behind.get(), TPoint(0, 0));
        }

        // The section is the one the event handler may have chosen, so it can differ from menu to
        // menu.
        const int extra = m->GetSkinIndex(ExtraLineSection);
        if (m->MenuSupport()->UseExtraLine && mi.HaveExtraLine && m->IsValidSkinIndex(extra) && inner > 0) {
            const int lw = m->MenuSupport()->ExtraLineWidth;
            auto line = NewBitmap32(std::max(lw, 1), inner);
            PaintSectionItem(extra, ExtraLineSection, CacheOn(b.get(), 0, 0), -1, -1, m, line.get(),
                             TPoint(sbw, sbw), TRect(0, 0, lw, inner), 0);
            // The distance of the caption's start from the bottom. Without a glyph it is 12. A
            // glyph 32 high fills the stretch from 44 to 12 above the bottom and makes this 52,
            // which leaves 8 pixels between glyph and caption.
            int c = 12;
            if (ExtraLineGlyph && !ExtraLineGlyph->Empty()) {
                TBitmap* g = ExtraLineGlyph.get();
                line->Canvas()->Draw((lw - g->Width()) / 2, inner - 12 - g->Height(), g);
                c = g->Height() + 20;
            }
            if (!ExtraLineCaption.empty()) {
                TFont* font = m->MenuSupport()->ExtraLineFont();
                LOGFONTW lf{};
                GetObjectW(font->Handle(), sizeof lf, &lf);
                // Turned so the caption reads from the bottom up.
                lf.lfEscapement = lf.lfOrientation = -2700;
                // The turned font keeps the face and size of the chosen one but has normal weight
                // even if that is bold; italic, underline and strike-out follow its style.
                lf.lfWeight = FW_NORMAL;
                lf.lfItalic = (font->Style() & fsItalic) != 0;
                lf.lfUnderline = (font->Style() & fsUnderline) != 0;
                lf.lfStrikeOut = (font->Style() & fsStrikeOut) != 0;
                if (TCustomForm* f = OwnerFormOf(menu))
                    lf.lfCharSet = BYTE(f->Font()->Charset());
                HFONT rotated = CreateFontIndirectW(&lf);
                HDC dc = DCOf(line.get());
                HGDIOBJ old = SelectObject(dc, rotated);
                SetBkMode(dc, TRANSPARENT);
                SetTextColor(dc, ColorToRGB(m->gd[size_t(extra)].FontColor.Color));
                TEXTMETRICW tm{};
                GetTextMetricsW(dc, &tm);
                // Turned text lies on its side, so its height is what has to be centred across the
                // line: with a width of 30 and a height of 16 it starts at 7.
                TextOutW(dc, (lw - tm.tmHeight) / 2, inner - c, ExtraLineCaption.c_str(),
                         int(ExtraLineCaption.size()));
                // The old font goes back first, because a font must not be deleted while it is
                // selected into a device context.
                SelectObject(dc, old);
                DeleteObject(rotated);
                // GDI text output does not maintain the alpha bytes of a 32-bit bitmap, so the
                // whole line is made opaque again.
                SetRectAlpha(line.get(), TRect(0, 0, lw, inner), 255, false);
            }
            BitBlt(DCOf(b.get()), sbw, sbw, lw, inner, DCOf(line.get()), 0, 0, SRCCOPY);
        }

        // DrawWndBorder cuts these rectangles from the window's shape, so they must be ready
        // before the call below. The first call adds the top corners, the second the bottom ones.
        ArOR.clear();
        if (m->IsValidImgIndex(border)) {
            AddMaskCornerRects(ArOR, Width, m->ma[size_t(border)], false, 0);
            AddMaskCornerRects(ArOR, Width, m->ma[size_t(border)], true, Height - m->MaskWidthBottom(border));
        }
        // Without a window the shape is set later, through the message handled by
        // AnswerMenuShapeMessage.
        if (Wnd)
            DrawWndBorder(Wnd, b.get());
    }
    ExtraLineGlyph.reset();
    // Ownership passes to the cache entry; ClearMenuBackgrounds deletes the bitmap.
    mi.Bmp = b.release();
    MenuInfoArray.push_back(mi);
}

void TsSkinableMenus::DrawWndBorder(HWND Wnd, TBitmap* MenuBmp)
{
    // SetWindowRgn sends messages to the window while it runs, so BorderDrawing stops a nested
    // call from shaping it again.
    if (BorderDrawing || !IsNTPlatform || !MenuBmp || !Wnd)
        return;
    // A window that answers this with a non-zero value is left as it is.
    if (SendSkinMessage(Wnd, MakeSkinWParam(scSetUpdating), 0) != 0)
        return;
    SendSkinMessage(Wnd, MakeSkinWParam(scMenuBorder), 0);
    BorderDrawing = true;
    HRGN region = CreateRectRgn(0, 0, MenuBmp->Width(), MenuBmp->Height());
    // Takes a rectangle out of the region, right and bottom edges excluded: a corner of (0, 0, 3,
    // 3) removes nine pixels. The helper region is only read by CombineRgn and can be deleted at
    // once.
    auto cut = [&](const TRect& R) {
        HRGN part = CreateRectRgn(R.left, R.top, R.right, R.bottom);
        CombineRgn(region, region, part, RGN_DIFF);
        DeleteObject(part);
    };
    // With no corners to cut, the region still loses its top left pixel and so differs from the
    // full rectangle.
    if (ArOR.empty())
        cut(TRect(0, 0, 1, 1));
    for (const TRect& r : ArOR)
        cut(r);
    // After a successful call the system owns the region and it must not be deleted; after a
    // failure it is still ours.
    if (!SetWindowRgn(Wnd, region, TRUE))
        DeleteObject(region);
    BorderDrawing = false;
}

// --- drawing pop-up items
// -------------------------------------------------------------------------------------------

void TsSkinableMenus::sAdvancedDrawItem(TObject* Sender, TCanvas* ACanvas, TRect ARect, TOwnerDrawState State)
{
    auto* item = dynamic_cast<TMenuItem*>(Sender);
    TsSkinManager* m = FOwner;
    if (!item || !ACanvas || !m || !m->Active())
        return;
    const TRect R = ARect;
    const bool selected = State & odSelected;
    const bool enabled = item->Enabled();
    // Disabled items keep the normal state even under the selection.
    const int state = enabled && (selected || (State & odHotLight)) ? 1 : 0;
    TMenu* menu = item->GetParentMenu();
    const HWND owner = menu ? menu->WindowHandle() : nullptr;
    const LONG exStyle = owner ? GetWindowLongW(owner, GWL_EXSTYLE) : 0;
    const bool rtlReading = exStyle & WS_EX_RTLREADING;
    const bool mirrored = exStyle & WS_EX_RIGHT;
    // Used as a factor for the extra line's width: with a line of 20, items of the first column
    // shift by 20 and those of later columns by 0.
    const int firstCol = ItemAfterBreak(item) ? 0 : 1;

    HDC dc = ACanvas->Handle();
    // The menu of a mirrored window shows the item's picture turned: its texts are written turned to read.
    const bool turned = MirroredDC(dc);
    // Null when the system lets the item draw into a memory context. The size is then computed
    // from the items and the shaping is left to a posted message.
    const HWND wnd = IsNTPlatform ? WindowFromDC(dc) : nullptr;
    int w, h;
    if (wnd) {
        // The window rectangle includes the border, so the cached bitmap covers the whole window
        // and not just the client area.
        RECT wr;
        GetWindowRect(wnd, &wr);
        w = wr.right - wr.left;
        h = wr.bottom - wr.top;
    } else {
        TBitmap probe(1, 1, pf32bit);
        // The width has to come first: measuring it puts the menu font into the probe canvas, from
        // which MenuHeight then takes its text height.
        w = MenuWidth(item->Parent(), probe.Canvas()) + 2 * BorderWidth;
        h = MenuHeight(item->Parent(), probe.Canvas()) + 2 * BorderWidth;
    }
    TacMenuInfo mi = GetMenuInfo(item, w, h, wnd);
    if (!mi.Bmp)
        return;
    TBitmap* bg = mi.Bmp;
    const int ew = ExtraWidth(mi);

    // An item's own context does not reach the window's border. Each item therefore renews the
    // strips to its left and right through the window context, and the first and last visible
    // items add the top and bottom ones.
    if (IsNTPlatform && wnd) {
        HDC wdc = GetWindowDC(wnd);
        HDC bgdc = DCOf(bg);
        if (IsVisibleEdge(item, true))
            BitBlt(wdc, 0, 0, bg->Width(), BorderWidth, bgdc, 0, 0, SRCCOPY);
        if (IsVisibleEdge(item, false))
            BitBlt(wdc, 0, bg->Height() - BorderWidth, bg->Width(), BorderWidth, bgdc, 0,
                   bg->Height() - BorderWidth, SRCCOPY);
        const int y = BorderWidth + R.top;
        // In the first column the left strip also takes in the extra line beside the item.
        BitBlt(wdc, 0, y, std::max(BorderWidth, SkinBorderWidth()) + ew * firstCol, R.Height(), bgdc, 0, y,
               SRCCOPY);
        BitBlt(wdc, bg->Width() - BorderWidth, y, BorderWidth, R.Height(), bgdc, bg->Width() - BorderWidth, y,
               SRCCOPY);
        ReleaseDC(wnd, wdc);
    } else if (!wnd && Application && Application->Handle()) {
        // The message is looked for without being removed and posted only when none is waiting, so
        // a menu of ten items queues one request and not ten.
        MSG pending;
        if (!PeekMessageW(&pending, Application->Handle(), WM_ACMENUITEMSHAPE, WM_ACMENUWNDSHAPE,
                          PM_NOREMOVE))
            PostMessageW(Application->Handle(), WM_ACMENUITEMSHAPE, 0, reinterpret_cast<LPARAM>(item));
    }

    if (item->IsLine()) {
        DrawSeparator(item, ACanvas, R, mi);
        return;
    }
    if (IsCaptionItem(item)) {
        mi = GetMenuInfo(item, w, h, wnd);
        DrawCaptionItem(item, ACanvas, R, mi);
        return;
    }

    // The background is offset by the menu window's 3-pixel border against the client area.
    HDC bgdc = DCOf(bg);
    const int bgH = bg->Height();
    TMenuItem* parent = item->Parent();
    const int index = item->MenuIndex();
    const bool nextBreaks =
        parent && index + 1 < parent->Count() && parent->Items(index + 1)->Break() != mbNone;
    const bool last = parent && index == parent->Count() - 1;
    // Fills the space a column leaves below its last item. With a bitmap 206 high and an item
    // ending at 150, the strip is 206 - 150 - 6 = 50 high and comes from row 153; the 6 stands for
    // both borders.
    if (nextBreaks || (last && R.bottom < bgH - 6))
        BitBlt(dc, R.left, R.bottom, R.Width(), bgH - R.bottom - 6, bgdc, R.left + 3, R.bottom + 3, SRCCOPY);
    // The gap left of a new column, 4 pixels wide as in MenuWidth. No item covers it, so the item
    // that opens the column paints it.
    if (item->Break() != mbNone)
        BitBlt(dc, R.left - 4, R.top, 4, bgH - 6, bgdc, R.left - 1, R.top + 3, SRCCOPY);

    const int iw = std::max(0, R.Width() - ew * firstCol);
    const int ih = R.Height();
    if (iw > 0 && ih > 0) {
        // The item is put together off screen and copied in one step at the end, so no half-drawn
        // state shows.
        auto img = NewBitmap32(iw, ih);
        TCanvas* c = img->Canvas();
        const int section = m->GetSkinIndex(L"MENUITEM");
        PaintSectionItem(section, L"MENUITEM", CacheOn(bg, 3, 3), -1, -1, m, img.get(),
                         TPoint(ew * firstCol + R.left, R.top), TRect(0, 0, iw, ih), state);
        // The origin is given in the bitmap's own coordinates, hence the added 3 of the window
        // border.
        ShowThroughKeyPixels(img.get(), TRect(0, 0, iw, ih), bg,
                             TPoint(ew * firstCol + R.left + 3, R.top + 3));
        const TSize glyph = GlyphSize(item);
        TCustomImageList* images = ItemImages(item);
        const bool hasImage = images && item->ImageIndex() >= 0 && item->ImageIndex() < images->Count();

        // An item without a picture shows its check mark in the picture's place; one with a
        // picture gets a frame around it instead, from checkedFrame below.
        if (item->Checked() && !item->HasBitmap() && !hasImage) {
            const int gi = m->GetSkinIndex(L"GLOBALINFO");
            int mask = m->GetMaskIndex(gi, L"GLOBALINFO", item->RadioItem() ? L"RADIOCHECKED" : L"CHECK");
            // Skins without a separate mark for menus fall back on the one for check boxes.
            if (!m->IsValidImgIndex(mask))
                mask = m->GetMaskIndex(gi, L"GLOBALINFO", L"BOXCHECKED");
            if (m->IsValidImgIndex(mask)) {
                const TsMaskData& md = m->ma[size_t(mask)];
                const int fw = MaskFrameWidth(md), fh = MaskFrameHeight(md);
                const int x = mirrored ? iw - 2 - fw + Margin : Margin;
                DrawMaskImage(img.get(), TPoint(x, (ih - fh) / 2), selected && enabled ? 1 : 0, 1, md,
                              CacheOn(img.get(), 0, 0));
            }
        }

        // Must run before the picture is drawn, since it fills the ground under it, one pixel
        // wider on each side.
        auto checkedFrame = [&](int X, int Y, int W, int H) {
            if (!item->Checked())
                return;
            const int sb = m->GetSkinIndex(L"SPEEDBUTTON_SMALL");
            if (m->IsValidSkinIndex(sb))
                PaintSectionItem(sb, L"SPEEDBUTTON_SMALL", CacheOn(img.get(), 0, 0), -1, -1, m, img.get(),
                                 TPoint(X - 1, Y - 1), TRect(X - 1, Y - 1, X + W + 1, Y + H + 1), 2);
        };
        if (hasImage) {
            // The same offset serves both directions: a 16-pixel image in an item 22 high sits 3
            // from the top and 3 from the side.
            const int off = (ih - images->Height()) / 2;
            const int x = mirrored ? iw - off - images->Width() : off;
            checkedFrame(x, off, images->Width(), images->Height());
            TSize drawn;
            DrawImageListItem(images, img.get(), x, off, item->ImageIndex(), 0, NoTintColor, 0, 1, false,
                              drawn);
        } else if (item->HasBitmap()) {
            TBitmap* g = item->Bitmap();
            const int y = (ih - g->Height()) / 2;
            const int x = mirrored ? R.right - y - g->Width() - ew : y;
            checkedFrame(x, y, g->Width(), g->Height());
            // A 32-bit bitmap is blended by its own alpha values; other formats go through the
            // canvas.
            if (g->PixelFormat() == pf32bit)
                BlendBitmapPixelAlpha(TRect(x, y, x + g->Width(), y + g->Height()),
                                      TRect(0, 0, g->Width(), g->Height()), img.get(), false, EmptyCacheInfo,
                                      g);
            else
                c->Draw(x, y, g);
        } else if (menu && menu->Name() == SysMenuName) {
            // Stays null for other commands, and then no sign is drawn. The characters are
            // pictures in the Webdings font set below.
            const wchar_t* sign = nullptr;
            switch (item->Tag) {
            case SC_MINIMIZE:
                sign = L"0";
                break;
            case SC_MAXIMIZE:
                sign = L"1";
                break;
            case SC_CLOSE:
                sign = L"r";
                break;
            case SC_RESTORE:
                sign = L"2";
                break;
            }
            if (sign) {
                c->Font()->SetName(L"Webdings");
                c->Font()->SetSize(10);
                c->Font()->SetStyle(0);
                c->Brush()->SetStyle(bsClear);
                TRect gr = mirrored ? TRect(0, 0, iw - 4, ih) : TRect(4, 0, iw, ih);
                WriteShownTurned(img.get(), gr, DT_VCENTER | DT_SINGLELINE | (mirrored ? DT_RIGHT : DT_LEFT),
                                 turned, [&](TBitmap* B, const TRect& At, UINT Flags) {
                                     WriteSectionText(B->Canvas(), sign, enabled, m, state, section, Flags,
                                                      At);
                                 });
            }
        }

        // Set again here because the branch above may have left Webdings in the canvas.
        SetMenuFont(c, item);
        if (State & odDefault)
            c->Font()->SetStyle(c->Font()->Style() | fsBold);
        c->Brush()->SetStyle(bsClear);
        // Based on GlyphSize and not on whether a picture was drawn, so captions stay aligned.
        const int textLeft = glyph.cx + 2 * Margin + Spacing;
        TRect tr = mirrored ? TRect(0, 0, iw - textLeft - ew, ih) : TRect(textLeft, 0, iw, ih);
        String caption = item->Caption();
        UINT align;
        // A leading character 8 asks for right alignment. It is dropped from the text, and the six
        // spaces keep the caption off the right edge.
        if (!caption.empty() && caption[0] == 8) {
            caption = caption.substr(1) + L"      ";
            align = DT_RIGHT;
        } else {
            align = Alignment == taRightJustify ? DT_RIGHT : Alignment == taCenter ? DT_CENTER : DT_LEFT;
        }
        UINT flags = DT_VCENTER | DT_SINGLELINE | DT_EXPANDTABS | DT_NOCLIP | align;
        if (mirrored)
            flags |= DT_RIGHT;
        // Hides the underlines of the accelerators while the system does not want them shown.
        if (State & odNoAccel)
            flags |= DT_HIDEPREFIX;
        if (rtlReading)
            flags |= DT_RTLREADING;
        const auto write = [&](const String& Text, const TRect& At, UINT Flags) {
            WriteShownTurned(img.get(), At, Flags, turned, [&](TBitmap* B, const TRect& In, UINT F) {
                WriteSectionText(B->Canvas(), Text, enabled, m, state, section, F, In);
            });
        };
                write(caption, tr, flags);
        const String shortcut = ShortCutToText(item->ShortCut());
        if (!shortcut.empty()) {
            // Measured in the canvas's present font, bold for a default item. In an item 200 wide
            // a shortcut of 40 runs from 152 to 192.
            const int sw = TextWidth(c, shortcut);
            // Placed within the item's own bitmap, so a second column keeps its shortcuts too.
            TRect sr = mirrored ? TRect(6, 0, iw - 8, ih) : TRect(iw - sw - 8, 0, iw - 8, ih);
            write(shortcut, sr, DT_VCENTER | DT_SINGLELINE);
        }

        // The handler may free the item (with its menu) or the skin manager that owns these menus.
        if (!THandlerEntry::Fire(TStandsOn{item, m}, OnDrawItem, item, c, TRect(0, 0, iw, ih), State,
                                 smNormal))
            return;
        // A disabled item is composed in full and then mixed with the menu background beneath it,
        // so picture and text fade together.
        if (!enabled) {
            const int sx = R.left + ew * firstCol + BorderWidth, sy = R.top + BorderWidth;
            BlendBitmapOver(img.get(), 0, 0, TransparentKeyColor, 0.4,
                            TRect(sx, sy, sx + iw - 1, sy + ih - 1), bg);
        }
        BitBlt(dc, ew * firstCol + R.left, R.top, iw, ih, c->Handle(), 0, 0, SRCCOPY);
    }
    // The first item also paints the whole height of the extra line inside the client area, since
    // no item's own bitmap covers that strip.
    if (parent && parent->Count() > 0 && parent->Items(0) == item && ew > 0 &&
        (!IsNTPlatform || SystemMajorVersion() >= 6))
        BitBlt(dc, 0, 0, ew * firstCol, bgH, bgdc, 3, 3, SRCCOPY);
    // The item's own handler comes last and gets the real canvas, so it draws on top of the
    // finished skin picture.
    THandlerEntry::Fire({item, item->GetParentMenu()}, item->OnDrawItem, item, ACanvas, ARect, selected);
}

void TsSkinableMenus::DrawSeparator(TMenuItem* Item, TCanvas* ACanvas, TRect R, const TacMenuInfo& mi)
{
    TsSkinManager* m = FOwner;
    if (!m || !mi.Bmp)
        return;
    const int ew = ExtraWidth(mi);
    // In the item's own coordinates; the position within the menu is added when drawing.
    TRect line(ew + Margin + Spacing, 0, R.Width() - (ew + 2 * Margin + Spacing), R.Height());
    // Keeps the line clear of the icon column: with a column of 24 and no extra line, a start
    // below 24 moves to 26.
    if (line.left < ew + IconLineWidth)
        line.left = ew + IconLineWidth + 2;
    HDC dc = ACanvas->Handle();
    const int divider = m->GetSkinIndex(L"DIVIDERV");
    const int mask =
        m->IsValidSkinIndex(divider) ? m->GetMaskIndex(divider, L"DIVIDERV", L"BORDERSMASK") : -1;
    if (m->IsValidImgIndex(mask) && R.Width() > 0 && R.Height() > 0) {
        auto b = NewBitmap32(R.Width(), R.Height());
        // The item's piece of the menu background comes first, so the parts beside the divider
        // match the neighbouring items.
        BitBlt(DCOf(b.get()), 0, 0, R.Width(), R.Height(), DCOf(mi.Bmp), R.left + 3, R.top + 3, SRCCOPY);
        DrawMaskRect(b.get(), line, CacheOn(b.get(), 0, 0), m->ma[size_t(mask)], 0, true);
        ShowThroughKeyPixels(b.get(), line, mi.Bmp, TPoint(R.left + 3 + line.left, R.top + 3 + line.top));
        BitBlt(dc, R.left, R.top, R.Width(), R.Height(), DCOf(b.get()), 0, 0, SRCCOPY);
        return;
    }
    // Without a divider mask the separator is the background with a line one pixel high along its
    // top.
    BitBlt(dc, R.left, R.top, R.Width(), R.Height(), DCOf(mi.Bmp), R.left + 3, R.top + 3, SRCCOPY);
    TColor colour = m->SkinData ? m->SkinData->BorderColor : TransparentKeyColor;
    // The key colour stands for no colour given, and the system's button shadow takes its place.
    if (colour == TransparentKeyColor)
        colour = clBtnShadow;
    if (line.right > line.left)
        FillRectColor(dc, TRect(R.left + line.left, R.top, R.left + line.right, R.top + 1), colour);
}

void TsSkinableMenus::DrawCaptionItem(TMenuItem* Item, TCanvas* ACanvas, TRect R, const TacMenuInfo& mi)
{
    TsSkinManager* m = FOwner;
    if (!m || !mi.Bmp || R.Width() <= 0 || R.Height() <= 0)
        return;
    const int ew = ExtraWidth(mi);
    const int w = R.Width(), h = R.Height();
    auto b = NewBitmap32(w, h);
    HDC bdc = DCOf(b.get()), bgdc = DCOf(mi.Bmp);
    const int sx = R.left + 3, sy = R.top + 3;
    // Copies the extra line's strip and a rim of one pixel from the menu background; the toolbar
    // section fills the inside, so the caption looks set into the menu.
    BitBlt(bdc, 0, 0, ew + 1, h, bgdc, sx, sy, SRCCOPY);
    BitBlt(bdc, 0, 0, w, 1, bgdc, sx, sy, SRCCOPY);
    BitBlt(bdc, 0, h - 1, w, 1, bgdc, sx, sy + h - 1, SRCCOPY);
    BitBlt(bdc, w - 1, 0, 1, h, bgdc, sx + w - 1, sy, SRCCOPY);
    const int toolbar = m->GetSkinIndex(L"TOOLBAR");
    PaintSectionItem(toolbar, L"TOOLBAR", CacheOn(b.get(), 0, 0), -1, -1, m, b.get(), TPoint(ew + 1, 1),
                     TRect(ew + 1, 1, w - 1, h - 1), 0);
    ShowThroughKeyPixels(b.get(), TRect(ew + 1, 1, w - 1, h - 1), mi.Bmp, TPoint(sx + ew + 1, sy + 1));
    // The word between the dashes, kept in UTF-16 so no letter is lost to the 8-bit code page.
    const String word = ExtractWord(1, Item->Caption(), TacCharSet{'-'});
    b->Canvas()->Font()->Assign(&FCaptionFont);
    b->Canvas()->Brush()->SetStyle(bsClear);
    WriteShownTurned(b.get(), TRect(ew, 0, w, h), DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_HIDEPREFIX,
                     MirroredDC(ACanvas->Handle()), [&](TBitmap* B, const TRect& At, UINT Flags) {
                         WriteSectionText(B->Canvas(), word, Item->Enabled(), m, 0, toolbar, Flags, At);
                     });
    BitBlt(ACanvas->Handle(), R.left, R.top, w, h, bdc, 0, 0, SRCCOPY);
}

// --- menu-line items
// -------------------------------------------------------------------------------------------------

bool TsSkinableMenus::MDIChildIconVisible() const
{
    // True when the active child of the MDI parent is maximised and has a system menu, which is
    // when its icon belongs in the menu line.
    TsSkinProvider* p = MDIParentProvider;
    if (!p || !p->Form || p->Form->FormStyle() != fsMDIForm)
        return false;
    bool maximized = false;
    const HWND child = ActiveMDIChildOf(p->Form, &maximized);
    return child && maximized && (GetWindowLongW(child, GWL_STYLE) & WS_SYSMENU);
}

void TsSkinableMenus::sAdvancedDrawLineItem(TObject* Sender, TCanvas* ACanvas, TRect ARect,
                                            TOwnerDrawState State)
{
    // A menu-line item lives in the form's skinned frame: it is composed over the frame's menu-line strip,
    // which only the form's skin provider holds. Without one the item stays undrawn by the skin.
    auto* item = dynamic_cast<TMenuItem*>(Sender);
    TsSkinManager* m = FOwner;
    if (!item || !ACanvas || !m || !m->SkinData->Active || ARect.Width() <= 0 || ARect.Height() <= 0)
        return;
    TMenu* menu = item->GetParentMenu();
    HWND wnd = menu ? menu->WindowHandle() : nullptr;
    // The form's handle is used only if it already exists, so drawing an item does not create a
    // window.
    if (!wnd)
        if (TCustomForm* f = OwnerFormOf(menu ? static_cast<TComponent*>(menu) : item))
            wnd = f->HandleAllocated() ? f->Handle() : nullptr;
    TsSkinProvider* p = nullptr;
    if (wnd && IsWindow(wnd))
        p = reinterpret_cast<TsSkinProvider*>(SendSkinMessage(wnd, MakeSkinWParam(scGetProvider), 0));
    // A window that names no provider falls back on the one of the MDI parent.
    if (!p)
        p = MDIParentProvider;
    TBitmap* line = p ? MenuLineBitmap(p) : nullptr;
    if (!p || !p->Form || !p->FCommonData || !p->FCommonData->FCacheBmp || !line || line->Empty())
        return;
    TCustomForm* f = p->Form;
    const HWND fw = f->Handle();
    TacBorderForm* bf = p->BorderForm;
    const TRect sh = p->ShadowSize();
    int X, Y;
    // The item may be drawn into the form's cached picture or straight into a window. The two
    // count from different origins, so each has its own way to the matching point X, Y in the
    // menu-line bitmap.
    if (ACanvas == p->FCommonData->FCacheBmp->Canvas()) {
        Y = bf ? ARect.top - p->CaptionHeight(true) - sh.top
               : ARect.top - SysCaptionHeight(f) - WindowBorderWidth(fw, bf, false);
        X = ARect.left - sh.left - WindowBorderWidth(fw, bf, true);
    } else {
        Y = bf ? ARect.top + BorderFormCaptionOffset(bf) + (p->FSysExHeight ? 4 : 0) - p->CaptionHeight(true)
               : ARect.top + BorderFormCaptionOffset(bf) - SysCaptionHeight(f) -
                     WindowBorderWidth(fw, bf, false);
        int e = 0;
        if (bf && bf->AForm)
            e = WindowBorderWidth(bf->AForm->Handle(), bf, true) -
                WindowBorderWidth(bf->AForm->Handle(), bf, false);
        X = ARect.left + e - WindowBorderWidth(fw, bf, true);
    }
    auto b = std::make_unique<TBitmap>();
    b->SetPixelFormat(pf32bit);
    b->SetSize(ARect.Width(), ARect.Height());
    const bool enabled = item->Enabled();
    const bool active = enabled && (State & (odSelected | odHotLight));
    PaintSectionByName(b.get(), L"MENUITEM", L"", line->Canvas()->Handle(), TransparentKeyColor, TPoint(X, Y),
                       m, active ? 1 : 0);
    ShowThroughKeyPixels(b.get(), TRect(0, 0, b->Width(), b->Height()), line, TPoint(X, Y));
    // The glyph: the item's bitmap, else its image, vertically centred 3 pixels from the left (from the
    // right in a right-to-left menu, where the text follows it leftwards).
    const bool mirrored = SysLocale.MiddleEast && menu && menu->BiDiMode() == bdRightToLeft;
    TRect glyph(0, 0, 0, 0);
    TCustomImageList* images = menu ? menu->Images() : nullptr;
    TSize gs{0, 0};
    if (item->HasBitmap())
        gs = TSize(item->Bitmap()->Width(), item->Bitmap()->Height());
    else if (images && item->ImageIndex() >= 0 && item->ImageIndex() < images->Count())
        gs = TSize(images->Width(), images->Height());
    if (gs.cx > 0) {
        const int gy = enabled ? (ARect.Height() - gs.cy) / 2 : 1;
        const int gx = mirrored ? ARect.Width() - 3 - gs.cx : 3;
        // The rectangle includes 3 pixels of gap towards the text: a 16-pixel picture gives a
        // width of 19. Without a picture it stays empty, and the caption below starts at its
        // margin.
        glyph =
            mirrored ? TRect(gx - 3, gy, gx + gs.cx, gy + gs.cy) : TRect(gx, gy, gx + gs.cx + 3, gy + gs.cy);
        if (item->HasBitmap())
            b->Canvas()->Draw(gx, gy, item->Bitmap());
        else
            images->Draw(b->Canvas(), gx, gy, item->ImageIndex(), enabled);
    }
    SetMenuFont(b->Canvas(), item);
    // Follows the state passed in, whereas the width was measured in the normal weight.
    if (State & odDefault)
        b->Canvas()->Font()->SetStyle(b->Canvas()->Font()->Style() | fsBold);
    TRect tr = mirrored ? TRect(2 + Margin, 0, ARect.Width() - Margin - glyph.Width(), ARect.Height())
                        : TRect(2 + Margin + glyph.Width(), 0, ARect.Width() - Margin, ARect.Height());
    UINT flags = DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_EXPANDTABS | DT_NOCLIP;
    if (f->UseRightToLeftReading())
        flags |= DT_RTLREADING;
    if (State & odNoAccel)
        flags |= DT_HIDEPREFIX;
    flags |= Alignment == taRightJustify ? DT_RIGHT : Alignment == taCenter ? DT_CENTER : DT_LEFT;
    const int section = m->GetSkinIndex(L"MENULINE");
    b->Canvas()->Brush()->SetStyle(bsClear);
    // A mirrored form's window shows the picture turned: the caption is written turned to read.
    WriteShownTurned(
        b.get(), tr, flags, MirroredDC(ACanvas->Handle()), [&](TBitmap* B, const TRect& At, UINT F) {
            if (bf)
                WriteSectionText32(B, item->Caption(), true, At, F, section, active, m);
            else
                WriteSectionText(B->Canvas(), item->Caption(), enabled, m, active ? 1 : 0, section, F, At);
        });
    // A false result means that the item or the skin manager may be gone, so nothing of either is
    // touched after it.
    if (!THandlerEntry::Fire(TStandsOn{item, m}, OnDrawItem, item, b->Canvas(), glyph, State, smTopLine))
        return;
    if (!enabled) {
        // The constant 102 of 255 lays the empty menu line over the item at 40 percent, which dims
        // a disabled item.
        BLENDFUNCTION bl{AC_SRC_OVER, 0, 102, 0};
        // GDI may hold back drawing calls in a batch; flushing finishes them before the pixels are
        // read for the next step.
        GdiFlush();
        AlphaBlend(b->Canvas()->Handle(), 0, 0, b->Width(), b->Height(), line->Canvas()->Handle(), X, Y,
                   b->Width(), b->Height(), bl);
    }
    GdiFlush();
    BitBlt(ACanvas->Handle(), ARect.left, ARect.top, b->Width(), b->Height(), b->Canvas()->Handle(), 0, 0,
           SRCCOPY);
}

// --- the skin manager's menu messages
// ----------------------------------------------------------------------------------

bool AnswerMenuShapeMessage(TsSkinManager* Manager, TMessage& Message)
{
    if (Message.Msg != WM_ACMENUITEMSHAPE && Message.Msg != WM_ACMENUWNDSHAPE)
        return false;
    // False leaves the message to other handling, here when pop-ups are not skinned.
    if (!Manager || !Manager->SkinnedPopups() || !Manager->SkinableMenus())
        return false;
    TsSkinableMenus* menus = Manager->SkinableMenus();
    HWND wnd = nullptr;
    TacMenuInfo mi;
    if (Message.Msg == WM_ACMENUITEMSHAPE) {
        // The item was posted: it may have gone meanwhile.
        TMenuItem* item = FindMenuItemByData(ULONG_PTR(Message.LParam));
        TMenuItem* parent = item ? item->Parent() : nullptr;
        TMenu* menu = item ? item->GetParentMenu() : nullptr;
        if (parent && menu && parent->Count() > 0) {
            // Items at the root of a menu live in the menu's own handle, deeper ones in the handle
            // of their parent item.
            HMENU handle = parent == menu->Items() ? menu->Handle() : parent->Handle();
            RECT r;
            if (handle && GetMenuItemRect(nullptr, handle, 0, &r)) {
                // The system does not tell which window shows a menu, so the one under the middle
                // of the first item is taken, in screen coordinates.
                POINT centre{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
                wnd = WindowFromPoint(centre);
                wchar_t cls[16] = {};
                GetClassNameW(wnd, cls, 16);
                // This is the system's class name for menu windows. Another window lying over that
                // point fails the test and is not given a menu's shape.
                if (String(cls) == L"#32768")
                    mi = menus->GetMenuInfo(item, 0, 0, wnd);
                else
                    wnd = nullptr;
            }
        }
    } else {
        // This message carries the window itself, so the cache is searched by window and no item
        // is needed.
        wnd = reinterpret_cast<HWND>(Message.LParam);
        mi = menus->GetMenuInfo(nullptr, 0, 0, wnd);
    }
    if (wnd && mi.Bmp)
        menus->DrawWndBorder(wnd, mi.Bmp);
    // Reported as handled even when no menu was found, since the request has then simply come too
    // late.
    Message.Result = 1;
    return true;
}
