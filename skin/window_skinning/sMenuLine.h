#pragma once
// The skinned form's menu line and the MDI parent's upkeep of it: menu presence, wrapped lines and height,
// rebuilding the native bar, hooking the form's menus for skinned drawing, the window list of the MDI
// parent's window menu and the cover over the MDI buttons during a menu loop. Stands on the provider.

#include <windows.h>

#include <memory>
#include <vector>

#include "framework/Forms.h"
#include "framework/Menus.h"
#include "skin/window_skinning/sTitleButtons.h"

class TsSkinProvider;
class TsSkinManager;

// Marks a generated item of the MDI window list (in its Tag).
constexpr intptr_t WindowListItemFlag = 0x200;

// What the menu line keeps per provider.
struct TacMenuLineState {
    int FLinesCount = -1; // -1: work it out again
    bool MenuChanged = false;
    bool InMenu = false;
    // The menu-line strip of the frame image, the background its items are composed over.
    std::shared_ptr<TBitmap> MenuLineBmp;
    // The buttons of a maximized active MDI child at the right end of the parent's menu line, in window
    // coordinates (left -1: not shown), and the hit code of the one hot and the one pressed (0: none).
    TsCaptionButton MDIClose, MDIMax, MDIMin;
    int MDIHot = 0, MDIPressed = 0;
};

// Hit codes of the MDI buttons on the parent's menu line.
constexpr int HTMDICLOSE = 101, HTMDIRESTORE = 102, HTMDIMIN = 103;
// The MDI button at a point of the window (window coordinates), 0 for none or while none is shown.
int MDIButtonAt(TsSkinProvider* Provider, TPoint Pt);
TacMenuLineState& MenuLineState(const TsSkinProvider* Provider);
void ForgetMenuLineState(const TsSkinProvider* Provider);
void ResetMenuLinesCount(const TsSkinProvider* Provider);
// BGChanged is the caller's; this marks the menu line changed and its line count to be worked out again.
void MarkMenuChanged(const TsSkinProvider* Provider);

// The owner-draw state bit that tells a menu-line item it is painted into the frame image.
constexpr TOwnerDrawState odMenuLine = 0x400;
TBitmap* MenuLineBitmap(const TsSkinProvider* Provider);
// The top-level items the menu line shows, in their order: the parent's visible items with the visible
// items of the active MDI child's menu (Child, may be nullptr) merged in by group; a child's group replaces
// the parent's items of the same group.
std::vector<TMenuItem*> MergedLineItems(TMainMenu* Parent, TMainMenu* Child);
// Paints the menu-line strip below the caption into the frame image Cache (W wide) and its items over it.
void PaintMenuLine(TsSkinProvider* Provider, TBitmap* Cache, int W, int CaptionBottom);

// The provider of the MDI child activated or maximized last.
extern TsSkinProvider* ActiveChildProvider;
// The cover over the MDI buttons while a menu of the parent is open.
extern TForm* MDIIconsForm;

// The framework's forms keep no window menu of their own: the MDI parent's window list goes into the item
// named here (nullptr: none).
void SetMDIWindowMenu(TCustomForm* Form, TMenuItem* Item);
TMenuItem* MDIWindowMenu(TCustomForm* Form);

bool MenuPresent(TsSkinProvider* Provider);
bool MenuLineVisible(TsSkinProvider* Provider);
int LinesCount(TsSkinProvider* Provider);
int MenuHeight(TsSkinProvider* Provider);
// Has the framework rebuild the native menu bar; false when the form has no menu items or a rebuild is
// already running.
bool UpdateMenu(TsSkinProvider* Provider);
void InitMenuItems(TsSkinProvider* Provider, bool A);
void RepaintMenu(TsSkinProvider* Provider);
void RefreshMDIParent(bool Repaint);
bool ShowsMDIButtons(TsSkinProvider* Provider);
// The size of one MDI button from the close button's image (a mask index of the manager).
int MDIButtonWidth(TsSkinManager* Manager, int CloseImageIndex);
int MDIButtonHeight(TsSkinManager* Manager, int CloseImageIndex);
bool IconVisible(TsSkinProvider* Provider);
void MdiIcoFormPaint(TsSkinProvider* Provider, TObject* Sender);
void WindowMenuClick(TsSkinProvider* Provider, TObject* Sender);
void RebuildWindowMenu(TsSkinProvider* Provider, TMessage& Message);

// The provider's form became skinned or lost its skin: its MDI client and menus follow.
void MenuLineSkinChanged(TsSkinProvider* Provider, bool Skinned);

// The form is prepared for skinning: its menus are hooked with the skinned state and the native bar is
// rebuilt once (MenusInitialized), and a skinned MDI child marks its parent's menu line.
void PrepareMenuLine(TsSkinProvider* Provider);

// The skin was refreshed: the menus are hooked again (now with the skin marked active) and the bar rebuilt.
void MenuLineRefresh(TsSkinProvider* Provider);

// The skinned provider's handling of the menu-loop and pop-up messages; true when the message was handled
// (passed on included).
bool MenuLineMessage(TsSkinProvider* Provider, TMessage& Message);
