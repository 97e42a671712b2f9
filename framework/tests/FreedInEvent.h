#pragma once
// Test support for controls freed inside their own events: the input that fires each event (mouse, keys,
// focus), a case runner that frees the control (or its form) from the handler, a count of the faults that
// the system would otherwise pass over inside a window procedure, and the set-up the tests of the framework
// and of the styled controls share (an off-screen form, a pop-up menu opened by a right-click; both heaps
// from framework/testing).

#include <gtest/gtest.h>

#include <windows.h>

#include <cstring>
#include <cwchar>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "framework/Forms.h"
#include "framework/Menus.h"
#include "framework/StdCtrls.h"
#include "framework/WindowParking.h"
#include "framework/testing/BothHeaps.h"
#include "framework/tests/OwnWindows.h"

namespace freedinevent {

enum class TEvent {
    Click,
    MouseUp,
    MouseEnter,
    MouseLeave,
    KeyDown,
    Exit,
    Change,
    CloseUp,
    DropDown,
    Select
};
// A combo box's roads: Key is its usual key (Down, F4, Escape), Typing a character, the pastes by both keys
// into the edit part.
enum class TInput { Mouse, Space, Enter, Key, Tab, FocusAway, Typing, PasteCtrlV, PasteShiftInsert };
enum class TVictim { Control, Form };

inline const char* Name(TEvent E)
{
    static const char* const names[] = {"OnClick", "OnMouseUp", "OnMouseEnter", "OnMouseLeave", "OnKeyDown",
                                        "OnExit",  "OnChange",  "OnCloseUp",    "OnDropDown",   "OnSelect"};
    return names[int(E)];
}

// The combo box's events and an edit's change come from the system's notifications, sent from inside its
// own code, which goes on with the window once the handler returns.
inline bool FromSystemNotification(TEvent E)
{
    return E == TEvent::Change || E == TEvent::CloseUp || E == TEvent::DropDown || E == TEvent::Select;
}

inline const char* Name(TInput I)
{
    static const char* const names[] = {"mouse",  "space",  "enter",       "key", "tab", "the focus leaving",
                                        "typing", "Ctrl+V", "Shift+Insert"};
    return names[int(I)];
}

// Counts access violations as they are raised, before anyone handles them: Wine carries on after a fault
// in a window procedure that the system called, so the test would not see one otherwise.
class TFaultCount {
public:
    TFaultCount() { FHandler = AddVectoredExceptionHandler(1, Count); }
    ~TFaultCount() { RemoveVectoredExceptionHandler(FHandler); }
    TFaultCount(const TFaultCount&) = delete;
    TFaultCount& operator=(const TFaultCount&) = delete;
    static LONG Faults() { return FFaults; }

private:
    static LONG CALLBACK Count(EXCEPTION_POINTERS* Info)
    {
        if (Info->ExceptionRecord->ExceptionCode == EXCEPTION_ACCESS_VIOLATION)
            InterlockedIncrement(&FFaults);
        return EXCEPTION_CONTINUE_SEARCH;
    }
    static inline volatile LONG FFaults = 0;
    void* FHandler = nullptr;
};

// Counts the faults from its making on.
class TNewFaults {
public:
    LONG Count() const { return TFaultCount::Faults() - FBefore; }

private:
    TFaultCount FCounter;
    LONG FBefore = TFaultCount::Faults();
};

inline void Pump()
{
    for (int i = 0; i < 5; ++i)
        Application->ProcessMessages();
}

// A borderless form out of sight: its windows are real, but take no place on the display.
inline TForm* OffScreenForm(int Width = 320, int Height = 200, int Top = -2000)
{
    auto* form = new TForm(nullptr);
    form->SetBorderStyle(bsNone);
    form->SetBounds(-2000, Top, Width, Height);
    return form;
}

template <class TBox, TComboBoxStyle Style = csDropDownList> TControl* MakeCombo(TForm* Form)
{
    auto* c = new TBox(Form);
    c->SetStyle(Style);
    c->Items()->Add(L"one");
    c->Items()->Add(L"two");
    return c;
}

inline TPopupMenu* MenuWithAnItem(TComponent* Owner)
{
    auto* menu = new TPopupMenu(Owner);
    auto* item = new TMenuItem(menu);
    item->SetCaption(L"Item");
    menu->Items()->Add(item);
    return menu;
}

inline LPARAM KeyData(WORD Vk, bool Up)
{
    UINT scan = MapVirtualKeyW(Vk, MAPVK_VK_TO_VSC);
    return LPARAM(1 | (scan << 16) | (Up ? 0xC0000000u : 0u));
}

inline void PostKey(HWND Wnd, WORD Vk)
{
    PostMessageW(Wnd, WM_KEYDOWN, Vk, KeyData(Vk, false));
    PostMessageW(Wnd, WM_KEYUP, Vk, KeyData(Vk, true));
}

inline void PutOnClipboard(const wchar_t* Text)
{
    // Another process on the same desktop may hold the clipboard a moment.
    for (int i = 0; i < 50 && !OpenClipboard(nullptr); ++i)
        Sleep(10);
    EmptyClipboard();
    const size_t bytes = (wcslen(Text) + 1) * sizeof(wchar_t);
    if (HGLOBAL mem = GlobalAlloc(GMEM_MOVEABLE, bytes)) {
        memcpy(GlobalLock(mem), Text, bytes);
        GlobalUnlock(mem);
        if (!SetClipboardData(CF_UNICODETEXT, mem))
            GlobalFree(mem);
    }
    CloseClipboard();
}

// Pastes into the focused edit as the user's keys do: Ctrl+V arrives as its control character, Shift+Insert
// as the key with Shift held in the thread's key state.
inline void PostPaste(TInput I)
{
    PutOnClipboard(L"two");
    const HWND focus = GetFocus();
    if (I == TInput::PasteCtrlV) {
        PostMessageW(focus, WM_CHAR, 0x16, KeyData('V', false));
        return;
    }
    BYTE keys[256]{};
    GetKeyboardState(keys);
    keys[VK_SHIFT] = 0x80;
    SetKeyboardState(keys);
    PostMessageW(focus, WM_KEYDOWN, VK_INSERT, KeyData(VK_INSERT, false) | 0x01000000);
    for (int i = 0; i < 5; ++i)
        Application->ProcessMessages();
    keys[VK_SHIFT] = 0;
    SetKeyboardState(keys);
}

// The window the control's mouse messages arrive in and the control's centre in its coordinates.
inline HWND MouseWindow(TControl* C, POINT& P)
{
    P = POINT{C->Width() / 2, C->Height() / 2};
    if (auto* w = dynamic_cast<TWinControl*>(C))
        return w->Handle();
    P.x += C->Left();
    P.y += C->Top();
    return C->Parent()->Handle();
}

inline void PostMouse(HWND Wnd, UINT Msg, POINT P, WPARAM Keys = 0)
{
    PostMessageW(Wnd, Msg, Keys, MAKELPARAM(P.x, P.y));
}

inline void PostClick(HWND Wnd, POINT P)
{
    PostMouse(Wnd, WM_MOUSEMOVE, P);
    PostMouse(Wnd, WM_LBUTTONDOWN, P, MK_LBUTTON);
    PostMouse(Wnd, WM_LBUTTONUP, P);
}

// Clicks an item of the combo box's dropped list, as the user picks one.
inline void PickItem(TComboBox* Combo, int Index)
{
    COMBOBOXINFO info{};
    info.cbSize = sizeof(info);
    ASSERT_TRUE(GetComboBoxInfo(Combo->Handle(), &info));
    RECT r{};
    SendMessageW(info.hwndList, LB_GETITEMRECT, WPARAM(Index), LPARAM(&r));
    PostClick(info.hwndList, POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2});
}

// Calls Step from a timer once the loop under test runs (a modal form's, a menu's).
inline std::function<void()> PendingStep;
inline void CALLBACK RunPendingStep(HWND, UINT, UINT_PTR Id, DWORD)
{
    KillTimer(nullptr, Id);
    auto step = std::move(PendingStep);
    PendingStep = nullptr;
    if (step)
        step();
}
inline void Soon(std::function<void()> Step)
{
    PendingStep = std::move(Step);
    SetTimer(nullptr, 0, 30, RunPendingStep);
}

// Right-clicks the control where it lies and returns the menu that opened, or nullptr.
inline TPopupMenu* MenuOpenedByRightClick(TControl* Control, std::initializer_list<TPopupMenu*> Menus)
{
    TPopupMenu* opened = nullptr;
    for (TPopupMenu* m : Menus)
        m->OnPopup = [&opened, m](TObject*) {
            opened = m;
            Soon([] { EndMenu(); });
        };
    POINT p;
    HWND wnd = MouseWindow(Control, p);
    PostMouse(wnd, WM_RBUTTONDOWN, p, MK_RBUTTON);
    PostMouse(wnd, WM_RBUTTONUP, p);
    Pump();
    return opened;
}

// Hooks a handler to the event that frees what it is given.
inline void Hook(TControl* C, TEvent E, std::function<void()> Free)
{
    auto* w = dynamic_cast<TWinControl*>(C);
    auto* combo = dynamic_cast<TComboBox*>(C);
    switch (E) {
    case TEvent::Click:
        C->OnClick = [Free](TObject*) { Free(); };
        break;
    case TEvent::MouseUp:
        C->OnMouseUp = [Free](TObject*, TMouseButton, TShiftState, int, int) { Free(); };
        break;
    case TEvent::MouseEnter:
        C->OnMouseEnter = [Free](TObject*) { Free(); };
        break;
    case TEvent::MouseLeave:
        C->OnMouseLeave = [Free](TObject*) { Free(); };
        break;
    case TEvent::KeyDown:
        w->OnKeyDown = [Free](TObject*, WORD&, TShiftState) { Free(); };
        break;
    case TEvent::Exit:
        w->OnExit = [Free](TObject*) { Free(); };
        break;
    case TEvent::Change:
        if (combo)
            combo->OnChange = [Free](TObject*) { Free(); };
        else
            dynamic_cast<TCustomEdit*>(C)->OnChange = [Free](TObject*) { Free(); };
        break;
    case TEvent::CloseUp:
        combo->OnCloseUp = [Free](TObject*) { Free(); };
        break;
    case TEvent::DropDown:
        combo->OnDropDown = [Free](TObject*) { Free(); };
        break;
    case TEvent::Select:
        combo->OnSelect = [Free](TObject*) { Free(); };
        break;
    }
}

// Makes the user's gesture that fires the event.
inline void Drive(TControl* C, TForm* Form, TEvent E, TInput I)
{
    auto* w = dynamic_cast<TWinControl*>(C);
    POINT p;
    HWND wnd = MouseWindow(C, p);
    switch (E) {
    case TEvent::Click:
    case TEvent::MouseUp:
        if (I == TInput::Mouse) {
            PostClick(wnd, p);
        } else {
            w->SetFocus();
            PostKey(w->Handle(), I == TInput::Space ? VK_SPACE : VK_RETURN);
        }
        break;
    case TEvent::MouseEnter:
        PostMouse(wnd, WM_MOUSEMOVE, p);
        break;
    case TEvent::MouseLeave:
        PostMouse(wnd, WM_MOUSEMOVE, p);
        Pump();
        PostMouse(Form->Handle(), WM_MOUSEMOVE, POINT{Form->Width() - 2, Form->Height() - 2});
        break;
    case TEvent::KeyDown:
        w->SetFocus();
        PostKey(GetFocus(), 'A');
        break;
    case TEvent::Exit:
        w->SetFocus();
        PostKey(GetFocus(), VK_TAB);
        break;
    case TEvent::Change:
    case TEvent::CloseUp:
    case TEvent::Select:
        w->SetFocus();
        if (!dynamic_cast<TComboBox*>(C)) { // an edit: a typed character changes its text
            PostMessageW(w->Handle(), WM_CHAR, L'a', KeyData('A', false));
        } else if (I == TInput::Typing) { // the start of the second item
            PostMessageW(GetFocus(), WM_CHAR, L't', KeyData('T', false));
        } else if (I == TInput::PasteCtrlV || I == TInput::PasteShiftInsert) {
            PostPaste(I);
        } else if (E == TEvent::Select && I == TInput::Key) { // Down in the open list
            static_cast<TComboBox*>(C)->SetDroppedDown(true);
            PostKey(GetFocus(), VK_DOWN);
        } else if (E == TEvent::CloseUp && I == TInput::Enter) {
            static_cast<TComboBox*>(C)->SetDroppedDown(true);
            PostKey(GetFocus(), VK_RETURN);
        } else if (I == TInput::Mouse) {
            static_cast<TComboBox*>(C)->SetDroppedDown(true);
            PickItem(static_cast<TComboBox*>(C), 1);
        } else if (I == TInput::FocusAway) {
            static_cast<TComboBox*>(C)->SetDroppedDown(true);
            ::SetFocus(Form->Handle());
        } else if (E == TEvent::Change) {
            PostKey(w->Handle(), VK_DOWN);
        } else {
            static_cast<TComboBox*>(C)->SetDroppedDown(true);
            PostKey(w->Handle(), VK_ESCAPE);
        }
        break;
    case TEvent::DropDown:
        w->SetFocus();
        if (I == TInput::Mouse)
            PostClick(wnd, p);
        else
            PostKey(w->Handle(), VK_F4);
        break;
    }
    Pump();
}

// One case: a shown form holds the control and another focusable control after it; the event's handler
// frees the control or the whole form; the gesture follows. Nothing of the freed may be touched after the
// handler: no fault, the handler ran once, and a form that stays keeps only the other control. A window the
// system's code still works on when the handler returns lives until that code is done, and no window of
// the case outlives it.
inline void RunCase(const std::string& Kind, const std::function<TControl*(TForm*)>& Make, TEvent E, TInput I,
                    TVictim V)
{
    SCOPED_TRACE(Kind + " freeing " + (V == TVictim::Form ? "its form" : "itself") + " in " + Name(E) +
                 " by " + Name(I));
    const int windowsBefore = ownwindows::ThreadWindowCount();
    TNewFaults faults;
    auto* form = OffScreenForm();
    TControl* control = Make(form);
    control->SetParent(form);
    control->SetBounds(10, 10, 120, 24);
    auto* other = new TEdit(form);
    other->SetParent(form);
    other->SetBounds(10, 100, 120, 24);
    form->Show();
    Pump();
    auto* windowed = dynamic_cast<TWinControl*>(control);
    const HWND wnd = windowed ? windowed->Handle() : nullptr;
    int fired = 0;
    bool windowLivedThroughHandler = false;
    TFreeWatch formWatch(form);
    Hook(control, E, [&] {
        if (++fired > 1)
            return;
        // This handler lives in the control: what it needs after the delete is copied out first.
        bool* lived = &windowLivedThroughHandler;
        const HWND handlerWnd = wnd;
        if (V == TVictim::Form)
            delete form;
        else
            delete control;
        *lived = handlerWnd && IsWindow(handlerWnd);
    });
    // Another program taking the foreground between a key's press and release takes the focus, and the
    // press with it: the gesture is made again, a bounded number of times, until the event fires.
    for (int attempt = 0; attempt < 5 && fired == 0; ++attempt)
        Drive(control, form, E, I);
    EXPECT_EQ(faults.Count(), 0) << "a freed object was touched";
    EXPECT_EQ(fired, 1);
    EXPECT_EQ(formWatch.Gone(), V == TVictim::Form);
    // A character the box completes itself fires the change from the box's own code, not the system's.
    if (FromSystemNotification(E) && I != TInput::Typing) {
        EXPECT_TRUE(windowLivedThroughHandler) << "the system's code under the handler lost its window";
    }
    EXPECT_FALSE(wnd && IsWindow(wnd)) << "the freed control's window is destroyed once its message is done";
    EXPECT_EQ(ParkedWindowCount(), 0);
    if (!formWatch.Gone()) {
        EXPECT_EQ(form->ControlCount(), 1);
        // The form still answers its keys and the mouse.
        PostKey(other->Handle(), VK_TAB);
        PostMouse(form->Handle(), WM_MOUSEMOVE, POINT{5, 5});
        Pump();
        EXPECT_EQ(faults.Count(), 0);
        delete form;
    }
    Pump();
    EXPECT_EQ(ownwindows::ThreadWindowCount(), windowsBefore) << "a window of the case was left behind";
}

struct TKind {
    const char* Name;
    std::function<TControl*(TForm*)> Make;
};

struct TEventInput {
    TEvent Event;
    TInput Input;
};

// The gestures that make a combo box's notification: the keyboard and the mouse, and for the list's
// close-up the focus leaving too.
inline std::vector<TEventInput> ComboGestures(TEvent E)
{
    std::vector<TEventInput> gestures{{E, TInput::Key}, {E, TInput::Mouse}};
    if (E == TEvent::CloseUp)
        gestures.push_back({E, TInput::FocusAway});
    return gestures;
}

// Runs every event of the table on every kind, on both heaps.
inline void RunTable(const std::vector<TKind>& Kinds, const std::vector<TEventInput>& Events,
                     std::initializer_list<TVictim> Victims = {TVictim::Control, TVictim::Form})
{
    OnBothHeaps([&] {
        for (const TKind& k : Kinds)
            for (const TEventInput& e : Events)
                for (TVictim v : Victims)
                    RunCase(k.Name, k.Make, e.Event, e.Input, v);
    });
}

} // namespace freedinevent
