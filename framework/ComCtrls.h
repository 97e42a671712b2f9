#pragma once
// The page control: a system tab control whose tabs stand for the tab sheets it holds. Every sheet is a
// child window that fills the tab control's display area; only the active sheet is shown. A sheet whose
// tab is hidden keeps its place among the pages and can still be made active by code (its tab strip then
// shows no selection), which is how a page control with no tabs at all is used as a stack of panels.

#include <functional>
#include <memory>
#include <vector>

#include "framework/Controls.h"

class TCustomImageList;
class TCustomTabControl;
class TPageControl;

enum TTabStyle { tsTabs, tsButtons, tsFlatButtons };
enum TTabPosition { tpTop, tpBottom, tpLeft, tpRight };

using TTabChangingEvent = TFrameworkEvent<void(TObject* Sender, bool& AllowChange)>;
// Paints one tab of an owner-drawn tab control; TabIndex counts the tabs in the strip.
using TDrawTabEvent =
    TFrameworkEvent<void(TCustomTabControl* Control, int TabIndex, const TRect& Rect, bool Active)>;

// The system tab control with the framework's tab properties. Tab indexes count the tabs of the strip.
// A user's selection (click or arrow keys) asks OnChanging first, which may refuse it, then fires
// OnChange; changes made by code fire neither.
class TCustomTabControl : public TWinControl {
public:
    explicit TCustomTabControl(TComponent* AOwner);
    ~TCustomTabControl() override;

    // Changing one of these on a control with a window re-creates the window.
    TTabStyle Style() const { return FStyle; }
    void SetStyle(TTabStyle Value);
    TTabPosition TabPosition() const { return FTabPosition; }
    void SetTabPosition(TTabPosition Value);
    bool MultiLine() const { return FMultiLine; }
    void SetMultiLine(bool Value);
    // 0 lets the system size the tabs from the font (and the captions, for the width).
    int TabHeight() const { return FTabHeight; }
    void SetTabHeight(int Value);
    int TabWidth() const { return FTabWidth; }
    void SetTabWidth(int Value);
    bool OwnerDraw() const { return FOwnerDraw; }
    void SetOwnerDraw(bool Value);
    TCustomImageList* Images() const { return FImages; }
    void SetImages(TCustomImageList* Value);
    // The canvas OnDrawTab paints with.
    TCanvas* Canvas() const { return FCanvas.get(); }

    int TabCount();
    // A tab's rectangle in client coordinates; empty for an index outside the strip.
    TRect TabRect(int Index);
    // The tab under a client point, or -1.
    int IndexOfTabAt(int X, int Y);
    // The area the tab strip leaves for the pages, in client coordinates.
    TRect DisplayRect();
    int RowCount();

    TTabChangingEvent OnChanging;
    TNotifyEvent OnChange;
    TDrawTabEvent OnDrawTab;

protected:
    void CreateParams(TCreateParams& Params) override;
    void CreateWnd() override;
    void Dispatch(TMessage& Message) override;
    void AdjustClientRect(RECT& Rect) override;
    void Notification(TComponent* AComponent, TOperation Operation) override;
    void CMFontChanged(TMessage& Message) override;
    virtual bool CanChange();
    virtual void Change();
    // The user selected the tab; the base only reports the change.
    virtual void TabSelected(int TabIndex);
    // Paints an owner-drawn tab with OnDrawTab, or as a plain caption when there is none.
    virtual void DrawTab(int TabIndex, const TRect& Rect, bool Active);
    // Fills the window's tab strip after it was (re)created.
    virtual void FillTabs() {}
    // Replaces the window's tabs with these (caption and image index), then selects Selected.
    struct TTabItem {
        String Caption;
        int ImageIndex = -1;
    };
    void SetTabItems(const std::vector<TTabItem>& Items, int Selected);
    void SetSelectedTab(int Index);
    String TabCaption(int Index);

private:
    void StyleChanged();
    TTabStyle FStyle = tsTabs;
    TTabPosition FTabPosition = tpTop;
    bool FMultiLine = false;
    int FTabHeight = 0;
    int FTabWidth = 0;
    bool FOwnerDraw = false;
    TCustomImageList* FImages = nullptr;
    std::unique_ptr<TCanvas> FCanvas;
};

// One page of a page control. Its caption is its tab's text.
class TTabSheet : public TWinControl {
public:
    explicit TTabSheet(TComponent* AOwner);
    ~TTabSheet() override;

    TPageControl* PageControl() const { return FPageControl; }
    // Moves the sheet to another page control (nullptr takes it out of its page control).
    void SetPageControl(TPageControl* Value);
    void SetParent(TWinControl* AParent) override;
    // The sheet's place among its page control's pages; -1 outside a page control.
    int PageIndex() const;
    void SetPageIndex(int Value);
    bool TabVisible() const { return FTabVisible; }
    void SetTabVisible(bool Value);
    // The sheet's place in the tab strip; -1 when its tab is hidden or it has no page control.
    int TabIndex() const;
    int ImageIndex() const { return FImageIndex; }
    void SetImageIndex(int Value);

protected:
    void CreateParams(TCreateParams& Params) override;
    void CMTextChanged(TMessage& Message) override;

private:
    TPageControl* FPageControl = nullptr;
    bool FTabVisible = true;
    int FImageIndex = -1;
    friend class TPageControl;
};

class TPageControl : public TCustomTabControl {
public:
    explicit TPageControl(TComponent* AOwner);
    ~TPageControl() override;

    int PageCount() const { return int(FPages.size()); }
    // Raises EListError for an index outside 0..PageCount()-1.
    TTabSheet* Pages(int Index) const;
    TTabSheet* ActivePage() const { return FActivePage; }
    // Shows the sheet (one of ours, or nullptr for none) and selects its tab. A sheet of another page
    // control raises EInvalidOperation.
    void SetActivePage(TTabSheet* Value);
    int ActivePageIndex() const;
    // -1 shows no page; an index outside the pages raises EListError.
    void SetActivePageIndex(int Value);
    // The selected tab of the strip, -1 when the active page's tab is hidden or no page is active.
    int TabIndex() const;

    // The page after (or before) CurPage, wrapping around; CheckTabVisible skips hidden tabs. A CurPage
    // that is not ours starts from the first (or last) page. nullptr when no page qualifies.
    TTabSheet* FindNextPage(TTabSheet* CurPage, bool GoForward, bool CheckTabVisible) const;
    // What Ctrl+Tab does: the next page becomes active, if OnChanging allows it, and OnChange fires.
    void SelectNextPage(bool GoForward, bool CheckTabVisible = true);

protected:
    void CreateParams(TCreateParams& Params) override;
    // Ctrl+Tab and Ctrl+Shift+Tab with the focus inside turn the page as a click on its tab does.
    void Dispatch(TMessage& Message) override;
    void AlignControls(TControl* AControl, RECT& Rect) override;
    void TabSelected(int TabIndex) override;
    void FillTabs() override;

private:
    friend class TTabSheet;
    void InsertPage(TTabSheet* Page);
    void RemovePage(TTabSheet* Page);
    void MovePage(TTabSheet* Page, int Index);
    void ChangeActivePage(TTabSheet* Page);
    TTabSheet* PageForTab(int TabIndex) const;
    std::vector<TTabSheet*> FPages;
    TTabSheet* FActivePage = nullptr;
};
