#pragma once
// MDI support of the form skin provider: TsMDIForm, the provider's companion on an MDI parent form, and
// TacMDIWnd, the adapter of the parent's MDI client window (background and edge from the form's cache,
// skinned bars, MDI events passed on). Stands on the scroll adapter and the provider's cache bitmap.

#include <windows.h>

#include <vector>

#include "skin/window_skinning/acEditWnd.h"

class TCustomForm;
class TForm;
class TsSkinProvider;

// The MDI client of a form (the child window of class "MDICLIENT"), or nullptr: the framework's forms make
// no client themselves, so whoever makes a form an MDI parent places one in it.
HWND MDIClientOf(TCustomForm* Form);
// The active MDI child of the form's client (nullptr for none) and whether it is maximized.
HWND ActiveMDIChildOf(TCustomForm* Form, bool* Maximized = nullptr);
// The MDI children of the form's client, top of the z-order first.
std::vector<HWND> MDIChildrenOf(TCustomForm* Form);
bool ActiveMDIChildMaximized(TCustomForm* Form);

class TacMDIWnd : public TacBaseWnd {
public:
    TacMDIWnd(HWND AHandle, TsSkinManager* ASkinManager, TsSkinProvider* AProvider);
    ~TacMDIWnd() override;

    TForm* FForm = nullptr;
    TsCommonData* MDISkinData = nullptr; // the provider's skin state, not owned
    TsSkinProvider* SkinProvider = nullptr;

    void acWndProc(TMessage& Message) override;
    // While a maximized child covers the client, the form paints the background under its own controls.
    void UpdateGraphControls();
    // The client's background from the form's cache into DC; ForErase skips the client edge in the source.
    void PaintBackground(HDC DC, bool ForErase);
    // The client's edge into its window DC.
    void PaintEdge(HDC DC);
    // The client's place in the provider's cache bitmap (its window rectangle within the form's).
    TRect PlaceInCache() const;

private:
    bool Skinned() const;
    void DefaultHandling(TMessage& Message);
    // Moves the client's children and the bar's position to where the thumb was let go.
    void ScrollToThumb(int Bar, int Position);
    void RepaintBars();
};

class TsMDIForm : public TPersistent {
public:
    explicit TsMDIForm(TsSkinProvider* AOwner);
    ~TsMDIForm() override;

    TCustomForm* FForm = nullptr;
    TacScrollWnd* ListSW = nullptr; // the client's adapter; nullptr while the form is not skinned
    TsSkinProvider* SkinProvider = nullptr;

    void ConnectToClient();
    void RefreshMDIScrolls();
    void DestroyScrolls();
    void UpdateMDIIconItem();
    TObject* MakeChildIconItem() { return nullptr; }
    void CloseClick(TObject* Sender);
    void MinClick(TObject* Sender);
    void RestoreClick(TObject* Sender);
};

// The provider of the MDI parent form; set when a provider hooks its MDI client, cleared when it goes.
extern TsSkinProvider* MDIParentProvider;

// The provider's MDI companion (nullptr when it has none).
TsMDIForm* MDIFormOf(const TsSkinProvider* Provider);
// Hooks (Active) or releases the MDI client of the provider's form; nothing for a form that is not an MDI
// parent. A companion whose client lost its adapter (the client was re-created) is replaced.
void HookMDI(TsSkinProvider* Provider, bool Active);
// The provider is going: its companion is freed and the program-wide references to it cleared.
void ProviderMDIGone(TsSkinProvider* Provider);
