#pragma once
// Panel, image, timer, notebook and tray icon.

#include <memory>

#include "framework/Controls.h"
#include "framework/StdCtrls.h"

class TPopupMenu;

enum TBevelCut { bvNone, bvLowered, bvRaised, bvSpace };

class TCustomPanel : public TCustomControl {
public:
    explicit TCustomPanel(TComponent* AOwner);
    TBevelCut BevelInner() const { return FBevelInner; }
    void SetBevelInner(TBevelCut Value);
    TBevelCut BevelOuter() const { return FBevelOuter; }
    void SetBevelOuter(TBevelCut Value);
    int BevelWidth() const { return FBevelWidth; }
    void SetBevelWidth(int Value);
    int BorderWidth() const { return FBorderWidth; }
    void SetBorderWidth(int Value);
    TAlignment Alignment() const { return FAlignment; }
    void SetAlignment(TAlignment Value);
    bool ParentBackground = false;
    bool FullRepaint = true;

protected:
    void CreateParams(TCreateParams& Params) override;
    void Paint() override;
    void AdjustClientRect(RECT& Rect) override;
    void Dispatch(TMessage& Message) override;

private:
    TBevelCut FBevelInner = bvNone;
    TBevelCut FBevelOuter = bvRaised;
    int FBevelWidth = 1;
    int FBorderWidth = 0;
    TAlignment FAlignment = taCenter;
};

class TPanel : public TCustomPanel {
public:
    using TCustomPanel::TCustomPanel;
};

class TImage : public TGraphicControl {
public:
    explicit TImage(TComponent* AOwner);
    ~TImage() override;
    TPicture* Picture() const { return FPicture.get(); }
    void SetPicture(TPicture* Value) { FPicture->Assign(Value); }
    bool Stretch() const { return FStretch; }
    void SetStretch(bool Value);
    bool Center() const { return FCenter; }
    void SetCenter(bool Value);
    bool Proportional() const { return FProportional; }
    void SetProportional(bool Value);
    bool Transparent() const { return FTransparent; }
    void SetTransparent(bool Value);
    bool AutoSize() const { return FAutoSize; }
    void SetAutoSize(bool Value);
    // The rectangle the picture is drawn into, in the control's coordinates.
    TRect DestRect() const;

protected:
    void Paint() override;

private:
    void PictureChanged();
    std::unique_ptr<TPicture> FPicture;
    bool FStretch = false;
    bool FCenter = false;
    bool FProportional = false;
    bool FTransparent = false;
    bool FAutoSize = false;
};

// Fires OnTimer every Interval milliseconds while Enabled. Changing Enabled, Interval or OnTimer starts
// the count again. Ticks arrive through the message loop, so they keep coming inside modal loops.
class TTimer : public TComponent {
public:
    explicit TTimer(TComponent* AOwner);
    ~TTimer() override;
    bool Enabled() const { return FEnabled; }
    void SetEnabled(bool Value);
    unsigned Interval() const { return FInterval; }
    void SetInterval(unsigned Value);
    const TNotifyEvent& OnTimer() const { return FOnTimer; }
    void SetOnTimer(TNotifyEvent Value);

protected:
    virtual void Timer();

private:
    friend struct TTimerWindow;
    void UpdateTimer();
    // The window the system timer runs on: the timer window of the thread that started it.
    HWND FWindow = nullptr;
    bool FEnabled = true;
    unsigned FInterval = 1000;
    TNotifyEvent FOnTimer;
};

// One page of a notebook.
class TPage : public TCustomControl {
public:
    explicit TPage(TComponent* AOwner);

protected:
    void CreateParams(TCreateParams& Params) override;
};

// A stack of pages of which one is visible.
class TNotebook : public TCustomControl {
public:
    explicit TNotebook(TComponent* AOwner);
    int PageCount() const { return int(FPages.size()); }
    TPage* Pages(int Index) const { return FPages.at(size_t(Index)); }
    TPage* AddPage(const String& Name);
    int PageIndex() const { return FPageIndex; }
    void SetPageIndex(int Value);
    String ActivePage() const;
    void SetActivePage(const String& Name);
    TNotifyEvent OnPageChanged;

protected:
    void CreateParams(TCreateParams& Params) override;
    void Notification(TComponent* AComponent, TOperation Operation) override;

private:
    std::vector<TPage*> FPages;
    int FPageIndex = -1;
};

// An icon in the taskbar's notification area.
class TTrayIcon : public TComponent {
public:
    explicit TTrayIcon(TComponent* AOwner);
    ~TTrayIcon() override;
    TIcon* Icon() const { return FIcon.get(); }
    void SetIcon(TIcon* Value);
    const String& Hint() const { return FHint; }
    void SetHint(const String& Value);
    bool Visible() const { return FVisible; }
    void SetVisible(bool Value);
    TPopupMenu* PopupMenu() const;
    void SetPopupMenu(TPopupMenu* Value);
    // Shows a balloon above the icon.
    void ShowBalloonHint(const String& Title, const String& Text, DWORD Flags = 1 /* NIIF_INFO */);
    // The notification area window's data, for callers that need the raw identity.
    HWND WindowHandle() const { return FWindow; }
    UINT IconId() const { return 1; }

    TNotifyEvent OnClick;
    TNotifyEvent OnDblClick;
    TMouseEvent OnMouseDown;
    TMouseEvent OnMouseUp;
    TMouseMoveEvent OnMouseMove;
    TNotifyEvent OnBalloonClick;

private:
    void Refresh(DWORD Message);
    void WndProc(TMessage& Message);
    std::unique_ptr<TIcon> FIcon;
    String FHint;
    bool FVisible = false;
    bool FAdded = false;
    // Read after OnMouseUp, which may free the menu.
    TComponentRef<TPopupMenu> FPopupMenu;
    HWND FWindow = nullptr;
    UINT FTaskbarCreated = 0;
    bool FClickPending = false;
};
