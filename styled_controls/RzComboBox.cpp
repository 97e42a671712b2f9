// The styled combo box: painting its face, colours and hot state, search and completion, read-only mode,
// the wheel, the list width, and the values behind the items.

#include "styled_controls/RzComboBox.h"

#include <commctrl.h>
#include <uxtheme.h>
#include <vssym32.h>

#include "framework/TypInfo.h"
#include "styled_controls/RzGrafx.h"

namespace {

// The character Ctrl+A types.
constexpr wchar_t CtrlA = 1;

// The frame controller writes the settings by name: the box publishes its flat button's besides those of
// every framed control.
void RegisterComboProperties()
{
    // Every constructor runs this, so the flag lets the registration happen once per process.
    static bool done = false;
    if (done)
        return;
    done = true;
    using C = TRzCustomComboBox;
    // The names are indexed by the ordinal value, so 0 writes as False and 1 as True.
    const std::vector<String> boolNames{L"False", L"True"};
    RegisterOrdProperty<C>(
        L"FlatButtonColor", tkInteger, [](C* B) { return int64_t(B->FlatButtonColor()); },
        [](C* B, int64_t V) { B->SetFlatButtonColor(TColor(V)); });
    RegisterOrdProperty<C>(
        L"FlatButtons", tkEnumeration, [](C* B) { return int64_t(B->FlatButtons()); },
        [](C* B, int64_t V) { B->SetFlatButtons(V != 0); }, boolNames);
}

// Where this is true, the box leaves out its own flat button and the hot redraw that goes with it.
bool VistaThemed()
{
    return IsWindowsVersionOrLater(7) && ThemesActive();
}

bool IsHighSurrogate(wchar_t C)
{
    // The first unit of a UTF-16 pair. U+1F600, for instance, is stored as D83D DE00, and D83D
    // falls in this range.
    return C >= 0xD800 && C <= 0xDBFF;
}

bool IsLowSurrogate(wchar_t C)
{
    return C >= 0xDC00 && C <= 0xDFFF;
}

// Removes the last character, a surrogate pair as a whole.
void DropLast(String& S)
{
    // pop_back on an empty string is undefined, so nothing is done.
    if (S.empty())
        return;
    S.pop_back();
    // A high surrogate at the end now has lost its partner and would be half a character. With "a"
    // followed by D83D DE00, the first pop removes DE00 and this one D83D, leaving "a".
    if (!S.empty() && IsHighSurrogate(S.back()))
        S.pop_back();
}

// Copies Picture's pixels onto the canvas at (X, Y), white pixels left out.
void CopyWhiteTransparent(TCanvas* Canvas, TBitmap* Picture, int X, int Y)
{
    // Source and target have the same size, so nothing is scaled. The key is exactly RGB(255, 255,
    // 255); a nearly white pixel is still drawn.
    TransparentBlt(Canvas->Handle(), X, Y, Picture->Width(), Picture->Height(), Picture->Canvas()->Handle(),
                   0, 0, Picture->Width(), Picture->Height(), RGB(255, 255, 255));
}

} // namespace

TRzCustomComboBox::TRzCustomComboBox(TComponent* AOwner)
    : TRzFramedControl(AOwner), FBitmaps(std::make_unique<TRzButtonBitmaps>()),
      FTimer(std::make_unique<TTimer>(nullptr)), FCanvas(std::make_unique<TCanvas>())
{
    RegisterComboProperties();
    // The timer stays off until a search key in a drop-down list starts it through RestartTimer.
    FTimer->SetEnabled(false);
    FTimer->SetInterval(ComboSearchInterval);
    FTimer->SetOnTimer([this](TObject* Sender) { SearchTimerExpired(Sender); });
    // A change to any of the button pictures repaints the whole box, as the face is chosen from
    // them at paint time.
    FBitmaps->OnChange = [this](TObject*) { Invalidate(); };
}

TRzCustomComboBox::~TRzCustomComboBox()
{
    // The handler captures this box, so it is unhooked before the members are torn down.
    FBitmaps->OnChange = nullptr;
}

// Read-only mode and the text limit may be set before there is a window, and a recreated window
// starts without them, so the stored values are applied here.
void TRzCustomComboBox::CreateWnd()
{
    TComboBox::CreateWnd();
    if (FReadOnly && EditHandle())
        SendMessageW(EditHandle(), EM_SETREADONLY, TRUE, 0);
    if (FMaxLength > 0)
        SendMessageW(FHandle, CB_LIMITTEXT, WPARAM(FMaxLength), 0);
}

void TRzCustomComboBox::SetMaxLength(int Value)
{
    // Negative values count as 0. Sending 0 to a live box puts the system's default limit back,
    // which lifts an earlier one.
    FMaxLength = std::max(0, Value);
    if (FHandle)
        SendMessageW(FHandle, CB_LIMITTEXT, WPARAM(FMaxLength), 0);
}

// --- items ------------------------------------------------------------------------------------------------

bool TRzCustomComboBox::Delete(int Index)
{
    // An index outside the list counts as done. False is kept for one case, that the box was freed
    // by the delete handler, so a caller that gets false must not touch the box again.
    if (Index < 0 || Index >= Items()->Count())
        return true;
    if (TObject* data = Items()->Objects(Index)) {
        // The handler sees the object while the item still exists. After false the box itself is
        // gone, so even Items() is out of reach.
        if (!DoDeleteItem(data))
            return false;
        Items()->PutObject(Index, nullptr);
    }
    Items()->Delete(Index);
    return true;
}

bool TRzCustomComboBox::ClearItems()
{
    // Deleting from the end keeps the remaining indices valid. The loop stops at once when Delete
    // reports that the box is gone.
    while (Items()->Count() > 0)
        if (!Delete(Items()->Count() - 1))
            return false;
    return true;
}

bool TRzCustomComboBox::DoDeleteItem(void* Item)
{
    // The deleting code is the program's own: a handler's exception reaches it and stops the deletion.
    TFreeWatch self(this);
    THandlerEntry::Call(OnDeleteItem, this, Item);
    return !self.Gone();
}

int TRzCustomComboBox::IndexOf(const String& S)
{
    // With a window the system searches the whole list, ignoring case, and answers -1 when nothing
    // fits. The loop below gives the same kind of answer before the window exists.
    if (FHandle)
        return int(SendMessageW(FHandle, CB_FINDSTRINGEXACT, WPARAM(-1), LPARAM(S.c_str())));
    for (int i = 0; i < Items()->Count(); ++i)
        if (AnsiSameText(Items()->Get(i), S))
            return i;
    return -1;
}

int TRzCustomComboBox::FindString(const String& S)
{
    if (FHandle)
        return int(SendMessageW(FHandle, CB_FINDSTRING, WPARAM(-1), LPARAM(S.c_str())));
    // The start of the item, cut to the length of S, is compared without regard to case: for "ber"
    // the item "Berlin" is cut to "Ber" and fits. An item shorter than S is compared whole and
    // fails. The first fitting item wins.
    for (int i = 0; i < Items()->Count(); ++i)
        if (AnsiSameText(Items()->Get(i).substr(0, S.size()), S))
            return i;
    return -1;
}

bool TRzCustomComboBox::FindItem(const String& S)
{
    // Without a match the current selection stays as it is.
    int i = IndexOf(S);
    if (i >= 0)
        SetItemIndex(i);
    return i >= 0;
}

bool TRzCustomComboBox::FindClosestItem(const String& S)
{
    int i = FindString(S);
    if (i >= 0)
        SetItemIndex(i);
    return i >= 0;
}

void TRzCustomComboBox::ForceText(const String& Value)
{
    if (Text() != Value) {
        // Completion is off while the text is set. Otherwise CMTextChanged would look for an item
        // that starts with Value and select that item instead.
        FAutoComplete = false;
        SetText(Value);
    }
    FAutoComplete = true;
}

// --- colours and frame ------------------------------------------------------------------------------------

void TRzCustomComboBox::UpdateFrame(bool ViaMouse, bool Value)
{
    (ViaMouse ? FOverControl : FInControl) = Value;
    // Nothing is redrawn here while the list is open or before the window exists, but the state is
    // stored and the colours are updated all the same.
    if (((FFlatButtons && !VistaThemed()) || FFrameHotTrack) && !FDroppedDown && FHandle) {
        RECT r;
        GetClientRect(FHandle, &r);
        // When the frame does not follow the mouse, the button strip is enough. With a client
        // width of 120 and a scroll bar width of 17 the strip starts at 101.
        if (!FFrameHotTrack)
            r.left = r.right - GetSystemMetrics(SM_CXVSCROLL) - 2;
        // No erasing is asked for: PaintComboBox fills the whole client area itself, and erasing
        // first would flicker.
        RedrawWindow(FHandle, &r, nullptr, RDW_INVALIDATE | RDW_NOERASE);
    }
    // The bitmap button shows its hot picture, so a box painted from bitmaps follows the hot state too.
    if (BitmapPresent(FBitmaps->Hot()) && FHandle)
        RedrawWindow(FHandle, nullptr, nullptr, RDW_INVALIDATE | RDW_NOERASE);
    UpdateColors();
}

bool TRzCustomComboBox::MouseStillOver() const
{
    POINT p;
    GetCursorPos(&p);
    RECT r;
    // The cursor and the window rectangle are both in screen coordinates, so they compare
    // directly. A list-style box answers false wherever the mouse is.
    return FHandle && !ListStyle() && GetWindowRect(FHandle, &r) && PtInRect(&r, p);
}

void TRzCustomComboBox::SetReadOnly(bool Value)
{
    if (!Store(FReadOnly, Value))
        return;
    // The edit child enforces read-only mode for itself. If it does not exist yet, CreateWnd sends
    // the same message later.
    if (EditHandle())
        SendMessageW(EditHandle(), EM_SETREADONLY, Value, 0);
    UpdateColors();
    Invalidate();
}

// --- painting ---------------------------------------------------------------------------------------------

void TRzCustomComboBox::WMPaint(TMessage& M)
{
    PAINTSTRUCT ps;
    // A DC passed in WParam belongs to the sender, so BeginPaint and EndPaint are both left out
    // for it.
    HDC dc = M.WParam ? HDC(M.WParam) : BeginPaint(FHandle, &ps);
    FCanvas->Lock();
    FCanvas->SetHandle(dc);
    try {
        FCanvas->Refresh();
        PaintComboBox(FCanvas.get());
    } catch (...) {
        // The canvas lets go of the DC before EndPaint gives it back, and the lock is released, so
        // an exception from painting leaves neither a stale handle nor a locked canvas behind.
        FCanvas->SetHandle(nullptr);
        FCanvas->Unlock();
        if (!M.WParam)
            EndPaint(FHandle, &ps);
        throw;
    }
    FCanvas->SetHandle(nullptr);
    FCanvas->Unlock();
    if (!M.WParam)
        EndPaint(FHandle, &ps);
    M.Result = 0;
}

// Painting runs from back to front: white ground, text area, ring, strip beside the button,
// button, frame. Later steps cover the edges of earlier ones, so their order matters.
void TRzCustomComboBox::PaintComboBox(TCanvas* Canvas)
{
    const int w = Width(), h = Height();
    const int cx = GetSystemMetrics(SM_CXVSCROLL);
    const bool rtl = FHandle && (GetWindowLongW(FHandle, GWL_EXSTYLE) & WS_EX_LAYOUTRTL);
    const bool themed = ThemesActive();
    const bool hot = Hot();
    TRect client(0, 0, w, h);

    Canvas->Brush()->SetStyle(bsSolid);
    Canvas->Brush()->SetColor(TColor(0xFFFFFF));
    Canvas->FillRect(client);

    // The button is as wide as a scroll bar and keeps two pixels from the edge. Left to right,
    // with a box of 120 by 22 and a scroll bar width of 17, it spans x 101 to 118 and y 2 to 20;
    // the text area, shrunk by 3, spans x 3 to 97 and y 3 to 19.
    TRect b = rtl ? TRect(2, 2, cx + 2, h - 2) : TRect(w - cx - 2, 2, w - 2, h - 2);
    TRect t = client;
    t.right = b.left - 1;
    InflateRect(&t, -3, -3);

    // The highlight shows that the closed box has the focus; once the list is open, the list shows
    // the selection instead.
    bool highlighted = FIsFocused && !FDroppedDown;
    // The box's own font: the canvas's default one grows with the screen's resolution while the box and
    // its neighbours keep theirs, and its line lost its lower part at 120 and 144 dpi.
    Canvas->Font()->Assign(Font());
    Canvas->Brush()->SetColor(highlighted ? clHighlight : clWindow);
    Canvas->Font()->SetColor(highlighted ? clHighlightText : clWindowText);
    // A drop-down list has no edit child, so its text is drawn here. In the other styles the edit
    // shows the text.
    if (Style() == csDropDownList) {
        Canvas->FillRect(t);
        HDC dc = Canvas->Handle();
        SaveDC(dc);
        // The clip keeps a long text from running under the button.
        IntersectClipRect(dc, t.left, t.top, t.right, t.bottom);
        Canvas->Brush()->SetStyle(bsClear);
        Canvas->TextOut(t.left + 1, t.top + 1, Text());
        RestoreDC(dc, -1);
        // RestoreDC puts back the objects selected before the text as well as the old clip region,
        // so the canvas must not go on relying on its earlier selections.
        Canvas->Refresh();
        Canvas->Brush()->SetStyle(bsSolid);
    }

    // The ring between the text area and the frame.
    TRect e = client;
    if (rtl)
        e.left = b.right;
    else
        e.right = b.left;
    InflateRect(&e, -1, -1);
    if (FFrameVisible && !UseThemes() && !VistaThemed()) {
        if (themed) {
            // With themes active, the outer edge and the ring inside it both take the box's
            // colour, so no white ground shows around the text.
            PaintFrameRect(Canvas, client, Color());
            PaintBevel(Canvas, e, Color(), Color(), 2);
        } else {
            PaintBevel(Canvas, client, Color(), Color(), 2);
        }
    } else if (themed) {
        // ColorToRGB resolves a system colour such as clWindow before the comparison. On a white
        // box the ring would look like the ground already painted, so it is left out.
        bool white = (ColorToRGB(Color()) & 0xFFFFFF) == 0xFFFFFF;
        bool readOnlyList = Style() == csDropDownList && IsWindowsVersionOrLater(7) && FReadOnly;
        if (!white && !readOnlyList)
            PaintBevel(Canvas, e, Color(), Color(), 2);
    }
    if (themed &&
        ((IsWindowsVersion(5) && Style() != csSimple) || (IsWindowsVersion(7) && Style() == csDropDown))) {
        // The strip closes the two-pixel gap beside the button with the box's colour. With the
        // button's left edge at 101 it covers x 99 to 101.
        TRect strip =
            rtl ? TRect(b.right, b.top, b.right + 2, b.bottom) : TRect(b.left - 2, b.top, b.left, b.bottom);
        Canvas->Brush()->SetColor(Color());
        Canvas->FillRect(strip);
    }

    // The button.
    if (BitmapPresent(FBitmaps->Up())) {
        // The normal picture is the fallback: an open list or a hot box whose own picture is empty
        // keeps it. The open state is tested first, so it wins over hot.
        TBitmap* picture = FBitmaps->Up();
        TBitmap* glyph = FBitmaps->GlyphUP();
        if (FDroppedDown && BitmapPresent(FBitmaps->Down())) {
            picture = FBitmaps->Down();
            glyph = FBitmaps->GlyphDown();
        } else if (hot && BitmapPresent(FBitmaps->Hot())) {
            picture = FBitmaps->Hot();
            glyph = FBitmaps->GlyphHot();
        }
        DrawSmartScaledBitmap(Canvas, picture, b, TRect(0, 0, picture->Width(), picture->Height()), clNone,
                              -1);
        // The glyph is centred: 7 pixels wide in a button of 17, it starts 5 pixels in. It belongs
        // to the state picture chosen above, so a state whose glyph slot is empty shows the
        // picture alone.
        if (BitmapPresent(glyph))
            CopyWhiteTransparent(Canvas, glyph, b.left + (b.Width() - glyph->Width()) / 2,
                                 b.top + (b.Height() - glyph->Height()) / 2);
    } else if (FFlatButtons && !VistaThemed() && !FReadOnly) {
        // A flat button at rest is just the arrow on the box's own colour; its edges appear when
        // the box turns hot.
        if (!hot) {
            Canvas->Brush()->SetColor(Color());
            Canvas->FillRect(b);
            PaintDropDownArrow(Canvas, b, themed ? 1 : 0, Enabled());
        } else if (themed) {
            if (HTHEME theme = OpenThemeData(FHandle, L"COMBOBOX")) {
                RECT r = b;
                DrawThemeBackground(theme, Canvas->Handle(), CP_DROPDOWNBUTTON,
                                    FDroppedDown ? CBXS_PRESSED : CBXS_HOT, &r, nullptr);
                CloseThemeData(theme);
            }
        } else {
            Canvas->Brush()->SetColor(FFlatButtonColor);
            // The border painters return the area left inside, which is then filled and holds the
            // arrow. For clBtnFace the light and dark edges change places while the list is open,
            // which makes the button look pressed.
            TRect inner = b;
            if (FFlatButtonColor == clBtnFace)
                inner = FDroppedDown ? PaintBevel(Canvas, b, clBtnShadow, clBtnHighlight, 1)
                                     : PaintBevel(Canvas, b, clBtnHighlight, clBtnShadow, 1);
            else
                inner = PaintColorFrameBorder(Canvas, b, FFlatButtonColor, FDroppedDown ? fsStatus : fsPopup);
            Canvas->Brush()->SetColor(FFlatButtonColor);
            Canvas->FillRect(inner);
            PaintDropDownArrow(Canvas, inner, 0, Enabled());
        }
    } else if (FReadOnly && Style() != csDropDownList) {
        // A read-only box with an edit offers no list to open, so the button's place is filled
        // with the box's colour.
        Canvas->Brush()->SetColor(Color());
        Canvas->FillRect(b);
    } else if (!FFlatButtons) {
        // Without pictures the box still needs a button a user can see.
        if (HTHEME theme = themed ? OpenThemeData(FHandle, L"COMBOBOX") : nullptr) {
            RECT r = b;
            // The order decides: a disabled box looks disabled even when hot, and an open one
            // looks pressed before it looks hot.
            int state = !Enabled()     ? CBXS_DISABLED
                        : FDroppedDown ? CBXS_PRESSED
                        : hot          ? CBXS_HOT
                                       : CBXS_NORMAL;
            DrawThemeBackground(theme, Canvas->Handle(), CP_DROPDOWNBUTTON, state, &r, nullptr);
            CloseThemeData(theme);
        } else {
            RECT r = b;
            // Reached without themes and also when the theme data could not be opened.
            DrawFrameControl(Canvas->Handle(), &r, DFC_SCROLL,
                             DFCS_SCROLLCOMBOBOX | (FDroppedDown ? DFCS_PUSHED | DFCS_FLAT : 0) |
                                 (Enabled() ? 0 : DFCS_INACTIVE));
        }
    }

    // The frame.
    if (BitmapPresent(FBitmaps->BevelUp())) {
        TBitmap* bevel = FBitmaps->BevelUp();
        // The bevel is scaled on a bitmap of its own and then copied without its white pixels.
        // Scaled straight onto the canvas, its white middle would cover the text and button
        // painted before.
        TBitmap temp(w, h, pf32bit);
        DrawSmartScaledBitmap(temp.Canvas(), bevel, client, TRect(0, 0, bevel->Width(), bevel->Height()),
                              clNone, -1);
        CopyWhiteTransparent(Canvas, &temp, 0, 0);
    } else if (FFrameVisible && !UseThemes()) {
        bool hotFrame = FFrameHotTrack && hot;
        // The chosen colour matters for the two flat styles. The other styles take their shades
        // from the style and the box's colour.
        TFrameStyle style = hotFrame ? FFrameHotStyle : FFrameStyle;
        TColor color = hotFrame ? FFrameHotColor : FFrameColor;
        if (style == fsFlat)
            PaintSides(Canvas, client, color, color, FFrameSides);
        else if (style == fsFlatBold)
            PaintBevel(Canvas, client, color, color, 2, FFrameSides);
        else if (Color() == clWindow)
            PaintFrameBorderSides(Canvas, client, style, FFrameSides);
        else
            PaintColorFrameBorderSides(Canvas, client, Color(), style, FFrameSides);
    }
}

// --- search in drop-down lists ----------------------------------------------------------------------------

void TRzCustomComboBox::InvalidKeyBeep()
{
    if (FBeepOnInvalidKey)
        MessageBeep(0);
}

void TRzCustomComboBox::RestartTimer()
{
    // Switching off and on again restarts the full interval, so the search string lasts until the
    // user pauses for that long.
    FTimer->SetEnabled(false);
    FTimer->SetInterval(ComboSearchInterval);
    FTimer->SetEnabled(true);
}

void TRzCustomComboBox::SearchTimerExpired(TObject*)
{
    // A key is still being handled, perhaps by a handler that runs its own message loop. Clearing
    // the string now would pull it from under that key; the timer stays on, so a later tick does
    // it.
    if (FKeyCount != 0)
        return;
    FTimer->SetEnabled(false);
    FSearchString.clear();
}

void TRzCustomComboBox::SelectMatch(const String& S, wchar_t Key)
{
    // A text that fits no item leaves selection and search string alone. After "Be", a stray "x"
    // looks for "Bex", beeps and is dropped, so a following "r" still finds "Berlin" through
    // "Ber".
    int i = FindString(S);
    if (i < 0) {
        InvalidKeyBeep();
        return;
    }
    SetItemIndex(i);
    FSearchString = S;
    TFreeWatch self(this);
    // Selecting an item by code sends no notification, so the click and the change are raised by
    // hand. Each handler may free the box, hence the test after each.
    Click();
    if (self.Gone())
        return;
    Change();
    if (self.Gone())
        return;
    // ListChar takes the character away from the normal handling, so the key press is raised here,
    // after the selection has moved.
    KeyPress(Key);
    if (!self.Gone())
        Invalidate();
}

bool TRzCustomComboBox::ListChar(wchar_t Key)
{
    String s = FSearchString;
    if (Key == L'\b') {
        // There is nothing left to shorten. The empty text fits the first item, so Backspace ends
        // there.
        if (s.empty()) {
            InvalidKeyBeep();
            SelectMatch(L"", Key);
            return true;
        }
        DropLast(s);
        if (!s.empty()) {
            SelectMatch(s, Key);
        } else {
            // The last search character was removed, which returns to the first item. The search
            // string itself is cleared after the handlers have run.
            SetItemIndex(0);
            TFreeWatch self(this);
            Click();
            if (self.Gone())
                return true;
            Change();
            if (self.Gone())
                return true;
            FSearchString.clear();
            KeyPress(Key);
            if (!self.Gone())
                Invalidate();
        }
        return true;
    }
    // Characters outside this range are left to the system's box.
    if (Key >= 32 && Key <= 255) {
        // The count holds SearchTimerExpired off while the handlers run. It returns to 0 after the
        // timer has been restarted, so a slow handler does not cost the user the search.
        FKeyCount = 1;
        TFreeWatch self(this);
        SelectMatch(s + Key, Key);
        if (self.Gone())
            return true;
        RestartTimer();
        FKeyCount = 0;
        return true;
    }
    return false;
}

// --- completion in editable boxes -------------------------------------------------------------------------

int TRzCustomComboBox::EditSelStart()
{
    DWORD start = 0, end = 0;
    SendMessageW(FHandle, CB_GETEDITSEL, WPARAM(&start), LPARAM(&end));
    return int(start);
}

int TRzCustomComboBox::EditSelLength()
{
    DWORD start = 0, end = 0;
    SendMessageW(FHandle, CB_GETEDITSEL, WPARAM(&start), LPARAM(&end));
    return int(end) - int(start);
}

void TRzCustomComboBox::SetEditSel(int Start, int Length)
{
    // The message takes the start and end positions, not a length: start 2 and length 4 select 2
    // to 6. Each position travels in 16 bits.
    SendMessageW(FHandle, CB_SETEDITSEL, 0, MAKELPARAM(Start, Start + Length));
}

// Finds the first item starting with S, shows it and selects the part the user did not type, so
// the next key replaces that part. Returns true when the key is dealt with, and false with nothing
// changed when no item fits.
bool TRzCustomComboBox::CompleteText(const String& S)
{
    int old = ItemIndex();
    int i = FindString(S);
    if (i < 0)
        return false;
    String item = Items()->Get(i);
    if (FKeepSearchCase) {
        FTyping = true;
        // The typed letters keep their case and the item supplies the rest: "be" with the item
        // "Berlin" gives "berlin". FTyping tells CMTextChanged that the text is the box's own, so
        // the search string stays "be".
        SetText(S + item.substr(std::min(S.size(), item.size())));
        FTyping = false;
    } else {
        // Clearing the selection first makes the second call write the item's text again even when
        // that item was already selected. The base method is called directly, as the override
        // would replace the typed search string with the full text.
        TComboBox::SetItemIndex(-1);
        TComboBox::SetItemIndex(i);
    }
    // The handlers may free the box: the key is then taken, as nothing is left to pass it to.
    TFreeWatch self(this);
    Click();
    if (self.Gone())
        return true;
    Change();
    if (self.Gone())
        return true;
    // For "be" and "Berlin" this selects 2 to 6. It comes after the handlers, which could have
    // moved the caret.
    SetEditSel(int(S.size()), int(item.size()) - int(S.size()));
    if (ItemIndex() != old)
        Match();
    return true;
}

void TRzCustomComboBox::SelectTextMatch()
{
    if (Style() != csDropDown)
        return;
    // The mark from an Enter press is used up once. In that case the search goes on with the
    // stored string rather than with the text in the edit.
    if (FEnterPressed)
        FEnterPressed = false;
    else
        FSearchString = Text();
    SelectSearchMatch();
}

void TRzCustomComboBox::SelectSearchMatch()
{
    // Every item starts with an empty text: clearing the box must not bring the first item back.
    if (FSearchString.empty())
        return;
    int i = FindString(FSearchString);
    if (i < 0)
        return;
    // The base method leaves the search string as typed, where the override would set it to the
    // completed text. The selected tail is measured from that string.
    TComboBox::SetItemIndex(i);
    SetEditSel(int(FSearchString.size()), int(Items()->Get(i).size()) - int(FSearchString.size()));
}

void TRzCustomComboBox::SetItemIndex(int Value)
{
    TComboBox::SetItemIndex(Value);
    // After a selection made through this method, typing goes on from the item's whole text.
    if (Editable())
        FSearchString = Text();
}

void TRzCustomComboBox::CMTextChanged(TMessage& M)
{
    TComboBox::CMTextChanged(M);
    // A text the program sets is where the user's next keys go on from, not the characters typed before
    // it; the box's own changes (FTyping) have set the search string themselves.
    if (!FTyping && Editable()) {
        FSearchString = Text();
        // A text set by the program is completed to an item as well, except while the list is open
        // or in the designer.
        if (FAutoComplete && !FDroppedDown && Style() == csDropDown && !(ComponentState() & csDesigning))
            SelectSearchMatch();
    }
    // The mark covers one text change, so it is dropped here whether or not it was used.
    FTyping = false;
}

// Updates the search string ahead of the edit's own handling. Returning true keeps the key from
// the edit.
bool TRzCustomComboBox::EditKeyDown(WPARAM& Key)
{
    FSysKeyDown = false;
    switch (Key) {
    case VK_UP:
    case VK_DOWN:
    case VK_PRIOR:
    case VK_NEXT:
        // These keys pick another item, which changes the text. The mark keeps that change from
        // being taken for typing and completed.
        FTyping = true;
        FSearchString.clear();
        return FReadOnly;
    case VK_HOME:
    case VK_END:
    case VK_LEFT:
    case VK_RIGHT:
        FSearchString = Text();
        return false;
    case VK_INSERT:
        // Shift+Insert pastes. The text is not there yet, so EditWndProc completes it once the
        // edit has handled the key.
        if (GetKeyState(VK_SHIFT) < 0)
            FPasting = true;
        if (!FAllowEdit)
            Key = 0;
        return Key == 0;
    case VK_DELETE: {
        // The search string is set to what the edit will hold after the deletion. In "Berlin" with
        // 2 to 6 selected it becomes "Be"; without a selection the character after the caret goes.
        String text = Text();
        int start = EditSelStart(), length = EditSelLength();
        int count = length > 0 ? length : 1;
        // A surrogate pair counts as one character and takes two units.
        if (length == 0 && start < int(text.size()) && IsHighSurrogate(text[size_t(start)]))
            count = 2;
        if (start < int(text.size()))
            text.erase(size_t(start), size_t(count));
        FSearchString = text;
        // Without free editing, the key passes when the whole text is selected, so the box can
        // still be emptied; deleting a part is refused.
        if (!FAllowEdit && length != int(Text().size()))
            return true;
        return false;
    }
    case VK_F4:
        return FReadOnly;
    default:
        return false;
    }
}

// Returns true when the character must not reach the edit, either because it was handled here or
// because the box is gone.
bool TRzCustomComboBox::EditChar(TMessage& M)
{
    // A character of a system key goes the framework's way: its key press, then the edit.
    if (FSysKeyDown) {
        FSysKeyDown = false;
        return !EditKey(M);
    }
    if (FReadOnly) {
        const wchar_t ch = wchar_t(M.WParam);
        // Enter moves the focus on in read-only mode too, as that does not change the text.
        if (ch == L'\r' && EnterMovesOn())
            PostMessageW(FHandle, WM_KEYDOWN, VK_TAB, 0);
        // Selecting all (Ctrl+A) and copying (Ctrl+C) change nothing: a read-only box lets them through.
        if (ch == CtrlA) {
            EditKey(M);
            return true;
        }
        return ch != 3;
    }
    // The key press handling comes first, as for any control's keys: OnKeyPress may change the character
    // or take it, and Enter may tab.
    if (!EditKey(M))
        return true;
    // Read after EditKey, since the key press handler may have put another character in its place.
    const wchar_t ch = wchar_t(M.WParam);
    String s = FSearchString;
    switch (ch) {
    case L'\b': {
        // With no search string there is nothing to complete, so the edit does its ordinary
        // Backspace.
        if (s.empty()) {
            InvalidKeyBeep();
            return false;
        }
        int start = EditSelStart(), length = EditSelLength();
        if (start < int(s.size())) {
            if (length > 0 && FAllowEdit) {
                s.erase(size_t(start), size_t(length));
                SendMessageW(FHandle, CB_SETCURSEL, WPARAM(-1), 0);
                SetEditSel(start, 0);
            } else if (length == 0 && FAllowEdit && start > 0) {
                // The character before the caret goes, as a whole pair if it is one. With the
                // caret at 3 in "Berlin" the string becomes "Belin".
                int n = start >= 2 && IsLowSurrogate(s[size_t(start - 1)]) ? 2 : 1;
                s.erase(size_t(start - n), size_t(n));
            }
        } else {
            // The usual case after a completion: "Ber" was typed, "Berlin" is shown and the
            // selection starts at 3, the end of the search string. Backspace shortens the typed
            // part to "Be" instead of just removing the completed tail.
            DropLast(s);
        }
        TFreeWatch self(this);
        Change();
        if (self.Gone())
            return true;
        if (s.empty()) {
            // Nothing typed is left, so the selection goes as well, and its handlers are told. If
            // the box survives, the edit still receives the key.
            SetItemIndex(-1);
            if (FKeepSearchCase)
                SetText(L"");
            FSearchString.clear();
            Click();
            if (self.Gone())
                return true;
            Change();
            return self.Gone();
        }
        FSearchString = s;
        // If no item fits the shortened text, false lets the edit carry out the Backspace itself.
        return CompleteText(s);
    }
    case L'\r':
        if (FDroppedDown) {
            TFreeWatch self(this);
            SelEndOk();
            if (self.Gone())
                return true;
        }
        FEnterPressed = true;
        return false;
    // Ctrl+V and Ctrl+X arrive as the characters 22 and 24. The mark has the resulting text
    // completed after the edit has done the work.
    case 22:
    case 24:
        if (!FAllowEdit)
            return true;
        FPasting = true;
        return false;
    case 27:
        FSearchString.clear();
        // Escape is kept from the edit while the list is closed and passed on while it is open.
        return !FDroppedDown;
    default:
        break;
    }
    if (ch < 32)
        return false;
    int start = EditSelStart(), length = EditSelLength();
    // The key replaces the selection, but just the part inside the search string counts. With "Be"
    // typed and "Berlin" shown, the selection starts at 2, the string's end, so nothing is erased
    // and "r" makes it "Ber".
    if (length > 0 && start < int(s.size()))
        s.erase(size_t(start), size_t(std::min<int>(length, int(s.size()) - start)));
    String saved = s;
    String typed = s;
    typed.insert(size_t(std::min<int>(start, int(typed.size()))), 1, ch);
    FSearchString = typed;
    if (CompleteText(typed))
        return true;
    if (FAllowEdit) {
        // Plain text: the completed tail goes, the character is inserted where the caret was.
        FTyping = true;
        // With "Be" typed, "Berlin" shown and "x" pressed, the text goes back to "Be" with the
        // caret at 2, and false lets the edit insert the "x". The search string already reads
        // "Bex", the same as the text will.
        SetText(saved);
        FTyping = false;
        SetEditSel(std::min<int>(start, int(saved.size())), 0);
        return false;
    }
    // Without free editing, a character that leads to no item is refused and the search string
    // returns to its state before the key.
    InvalidKeyBeep();
    FSearchString = saved;
    return true;
}

void TRzCustomComboBox::EditWndProc(TMessage& M)
{
    if (M.Msg == WM_GETDLGCODE) {
        // The edit's own answer comes first, because the flag for Enter is added to it.
        TComboBox::EditWndProc(M);
        if (EnterIsOurs(M))
            M.Result |= DLGC_WANTALLKEYS;
        return;
    }
    if (!FAutoComplete) {
        // With completion off, the filter for read-only characters is all that is added to the
        // base handling.
        if (FReadOnly && M.Msg == WM_CHAR && M.WParam != 3 && M.WParam != CtrlA)
            return;
        TComboBox::EditWndProc(M);
        return;
    }
    switch (M.Msg) {
    case WM_KEYDOWN:
        // The key handlers see the key before the box does, and either of them can keep it from
        // the edit. EditKeyDown receives WParam by reference and may set it to 0.
        if (!EditKey(M) || EditKeyDown(M.WParam))
            return;
        break;
    case WM_SYSKEYDOWN:
        if (!EditKey(M))
            return;
        // Tells EditChar that the character which follows belongs to a system key and is not to be
        // completed.
        FSysKeyDown = true;
        // A read-only box holds back the system keys, but F4 goes on, so Alt+F4 still closes the
        // window.
        if (FReadOnly && M.WParam != VK_F4)
            return;
        break;
    case WM_KEYUP:
    case WM_SYSKEYUP:
        if (!EditKey(M))
            return;
        break;
    case WM_CHAR:
        if (EditChar(M))
            return;
        break;
    case WM_CUT:
    case WM_PASTE:
        if (!FAllowEdit || FReadOnly)
            return;
        FPasting = true;
        break;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
        // A click moves the caret out of a completed tail: what is typed next extends the whole text,
        // not the characters typed before the completion.
        if (Style() == csDropDown && !FReadOnly)
            FSearchString = Text();
        break;
    default:
        break;
    }
    // The edit's own handling tells the box of a change, whose handler may free it. The edit's window may
    // outlive the box a while (parked until the system's code for it returns): the box's own watch answers.
    TFreeWatch self(this);
    DefaultEditHandler(M);
    if (self.Gone())
        return;
    // The clipboard's text is in the edit by now, so the search can start from the whole text. The
    // message test keeps an unrelated message from using up the mark.
    if (FPasting && (M.Msg == WM_CHAR || M.Msg == WM_KEYDOWN || M.Msg == WM_PASTE || M.Msg == WM_CUT)) {
        FPasting = false;
        if (FAllowEdit) {
            FSearchString = Text();
            CompleteText(FSearchString);
        }
    }
}

// --- keys, mouse, notifications ---------------------------------------------------------------------------

void TRzCustomComboBox::KeyDown(WORD& Key, TShiftState Shift)
{
    // The list closes on the Enter key's press, before its character arrives: the press tells whether
    // that Enter picked from the open list or stands alone.
    if (Key == VK_RETURN)
        FEnterPicked = FDroppedDown;
    TRzFramedControl<TComboBox>::KeyDown(Key, Shift);
}

bool TRzCustomComboBox::EnterMovesOn()
{
    // Enter picks when the list is open now or was open at the key's press. The stored answer is
    // cleared on reading, so this may be asked once per Enter.
    const bool picked = FEnterPicked || FDroppedDown;
    FEnterPicked = false;
    return FTabOnEnter && !picked;
}

void TRzCustomComboBox::KeyPress(wchar_t& Key)
{
    if (Key == L'\r' && EnterMovesOn()) {
        // The zero takes the Enter, and a Tab press stands in for it. It is posted, not sent, so
        // this key's handling ends before the focus moves.
        Key = 0;
        PostMessageW(FHandle, WM_KEYDOWN, VK_TAB, 0);
        return;
    }
    // A selection would be replaced by the key, so a full text is refused only when nothing is
    // selected. A MaxLength of 0 sets no limit here.
    if (Style() == csDropDown && MaxLength() >= 1 && Key >= 32 && int(Text().size()) >= MaxLength() &&
        FHandle && EditSelLength() == 0) {
        InvalidKeyBeep();
        Key = 0;
    }
    TFreeWatch self(this);
    TComboBox::KeyPress(Key);
    if (FAutoDropDown && Key != 0 && !self.Gone()) {
        // Tab closes an open list before the focus leaves. Other characters open it, except
        // Backspace and Escape, which take something back.
        if (Key == L'\t') {
            if (FDroppedDown)
                SetDroppedDown(false);
        } else if (Key != L'\b' && Key != 27 && !FDroppedDown) {
            SetDroppedDown(true);
        }
    }
}

bool TRzCustomComboBox::DoMouseWheel(TShiftState Shift, int WheelDelta, POINT MousePos)
{
    if (TComboBox::DoMouseWheel(Shift, WheelDelta, MousePos))
        return true;
    // The wheel is taken without effect, so it does not change the selection of a read-only box.
    if (FReadOnly)
        return true;
    if (FDroppedDown) {
        // The default applies if the system does not answer.
        UINT lines = 3;
        SystemParametersInfoW(SPI_GETWHEELSCROLLLINES, 0, &lines, 0);
        int top = int(SendMessageW(FHandle, CB_GETTOPINDEX, 0, 0));
        // With an open list the wheel scrolls it and leaves the selection alone. At 3 lines a
        // notch, top item 10 becomes 13 or 7, and scrolling up from 1 stops at 0.
        top = WheelDelta < 0 ? top + int(lines) : std::max(0, top - int(lines));
        SendMessageW(FHandle, CB_SETTOPINDEX, WPARAM(top), 0);
        return true;
    }
    int index = ItemIndex();
    if (WheelDelta < 0) {
        // At the last item the wheel has no further effect; it does not wrap round.
        if (index + 1 < Items()->Count()) {
            SetItemIndex(index + 1);
            TFreeWatch self(this);
            Click();
            if (self.Gone())
                return true;
            Change();
            if (self.Gone())
                return true;
        }
    } else if (index <= 0) {
        // With nothing selected or the first item selected, the wheel up settles on the first item
        // and raises neither click nor change.
        if (Items()->Count() > 0)
            SetItemIndex(0);
    } else {
        SetItemIndex(index - 1);
        TFreeWatch self(this);
        Click();
        if (self.Gone())
            return true;
        Change();
        if (self.Gone())
            return true;
    }
    Invalidate();
    return true;
}

void TRzCustomComboBox::Match()
{
    THandlerEntry::Call(OnMatch, this);
}

void TRzCustomComboBox::NotInList()
{
    THandlerEntry::Call(OnNotInList, this);
}

void TRzCustomComboBox::SelEndCancel()
{
    THandlerEntry::Call(OnSelEndCancel, this);
}

void TRzCustomComboBox::SelEndOk()
{
    THandlerEntry::Call(OnSelEndOk, this);
}

void TRzCustomComboBox::Entered(bool Value)
{
    // A repeated notice of the same state is ignored, so NotInList is not raised twice for one
    // leaving.
    if (FIsFocused == Value)
        return;
    FIsFocused = Value;
    UpdateFrame(false, Value);
    if (!Value) {
        // The next visit to the box starts a new search.
        FSearchString.clear();
        // The text is checked when the focus leaves, not while the user types. An empty text is
        // accepted, and a difference in case still counts as in the list.
        if (Style() == csDropDown && !Text().empty() && IndexOf(Text()) < 0) {
            TFreeWatch self(this);
            NotInList();
            if (self.Gone())
                return;
        }
    }
    Invalidate();
}

void TRzCustomComboBox::DroppedDownChanged(bool Down)
{
    FDroppedDown = Down;
    if (Down) {
        // A width set by the program is used as it is. Otherwise the list is measured each time it
        // opens, so changed items or fonts are taken into account.
        int width = FDropDownWidth;
        if (width <= 0) {
            TCanvas* c = Canvas();
            HDC dc = GetDC(FHandle);
            c->SetHandle(dc);
            c->Font()->Assign(Font());
            int widest = 0;
            c->TextExtent(L"W"); // selects the font into the DC
            // The list inks its items at their glyphs' advances (see TextLineWidth).
            for (int i = 0; i < Items()->Count(); ++i)
                widest = std::max(widest, TextLineWidth(c->Handle(), Items()->Get(i), DT_NOPREFIX));
            // The DC is borrowed from the window, so the canvas drops it before it is released.
            c->SetHandle(nullptr);
            ReleaseDC(FHandle, dc);
            // With a widest item of 150, a scroll bar of 17 and more items than fit, the width is
            // 150 + 8 + 17 = 175. The list is made at least as wide as the box.
            width = widest + 8;
            if (Items()->Count() > DropDownCount)
                width += GetSystemMetrics(SM_CXVSCROLL);
            width = std::max(width, Width());
        }
        FActualDropDownWidth = width;
        SendMessageW(FHandle, CB_SETDROPPEDWIDTH, WPARAM(width), 0);
    }
    Invalidate();
}

// With TabOnEnter and the list closed, Enter moves the focus on: the box takes it, so the form's default
// button does not. With the list open it picks, and the system's box wants it anyway.
bool TRzCustomComboBox::EnterIsOurs(const TMessage& M) const
{
    return FTabOnEnter && !FDroppedDown && AskedAboutEnter(M);
}

void TRzCustomComboBox::Dispatch(TMessage& M)
{
    switch (M.Msg) {
    case WM_PAINT:
        // The box paints its whole face itself, so the system's painting does not run.
        WMPaint(M);
        return;
    case WM_GETDLGCODE:
        TComboBox::Dispatch(M);
        if (EnterIsOurs(M))
            M.Result |= DLGC_WANTALLKEYS;
        return;
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
        // A read-only list would change its selection on keys, so they stop here; Alt+F4 still
        // goes through.
        if (FReadOnly && ListStyle() && !(M.Msg == WM_SYSKEYDOWN && M.WParam == VK_F4))
            return;
        // The range covers Page Up, Page Down, End, Home and the four arrows. After such a move,
        // typing starts a new search.
        if ((M.WParam >= VK_PRIOR && M.WParam <= VK_DOWN) || M.WParam == VK_ESCAPE)
            FSearchString.clear();
        break;
    case WM_CHAR:
        if (ListStyle()) {
            if (FReadOnly)
                return;
            if (ListChar(wchar_t(M.WParam)))
                return;
        }
        break;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
        // The click is dropped, so a read-only box does not open its list.
        if (FReadOnly)
            return;
        if (Style() == csDropDown)
            FSearchString = Text();
        break;
    case WM_CUT:
    case WM_PASTE:
        if (!FAllowEdit || FReadOnly)
            return;
        break;
    case WM_SIZE:
        TComboBox::Dispatch(M);
        // The frame runs along the edges, so a new size leaves the old one in the wrong place
        // unless the whole box is repainted.
        if (FFrameVisible && !UseThemes())
            Invalidate();
        return;
    case CN_COMMAND: {
        // The handlers the framework calls here (OnChange, OnCloseUp, ...) may free the box.
        TFreeWatch self(this);
        switch (HIWORD(M.WParam)) {
        case CBN_SETFOCUS: {
            TComboBox::Dispatch(M);
            // OnEnter may have moved the focus on already (its leaving was told meanwhile): the box then
            // keeps the look of one without the focus.
            const HWND focus = GetFocus();
            if (!self.Gone() && focus && HandleAllocated() && (focus == Handle() || IsChild(Handle(), focus)))
                Entered(true);
            return;
        }
        case CBN_KILLFOCUS:
            TComboBox::Dispatch(M);
            if (!self.Gone())
                Entered(false);
            return;
        case CBN_DROPDOWN:
            TComboBox::Dispatch(M);
            if (!self.Gone())
                DroppedDownChanged(true);
            return;
        case CBN_CLOSEUP:
            TComboBox::Dispatch(M);
            if (!self.Gone())
                DroppedDownChanged(false);
            return;
        case CBN_SELENDOK:
            // Picking an item changes the text next. The mark makes that change count as the box's
            // own, so it is not completed again.
            FTyping = true;
            TComboBox::Dispatch(M);
            if (!self.Gone())
                SelEndOk();
            return;
        case CBN_SELENDCANCEL:
            TComboBox::Dispatch(M);
            if (!self.Gone())
                SelEndCancel();
            return;
        case CBN_SELCHANGE:
            TComboBox::Dispatch(M);
            if (!self.Gone())
                Invalidate();
            return;
        case CBN_EDITCHANGE:
            TComboBox::Dispatch(M);
            if (self.Gone())
                return;
            // Completion follows a change the user made in the edit. The box's own changes are
            // marked with FTyping, and with an open list the selection belongs to the list.
            if (FAutoComplete && !FTyping && !FDroppedDown)
                SelectTextMatch();
            FTyping = false;
            return;
        default:
            break;
        }
        break;
    }
    default:
        break;
    }
    TComboBox::Dispatch(M);
}

// --- values -----------------------------------------------------------------------------------------------

TRzComboBox::TRzComboBox(TComponent* AOwner)
    : TRzCustomComboBox(AOwner), FValues(std::make_unique<TStringList>())
{
    // Other values can move the current value to another item, or give it one for the first time.
    // FValue itself has not changed, so the early exit in SetValue must be overridden.
    FValues->OnChange = [this](TObject*) {
        FForceSetValue = true;
        SetValue(FValue);
        FForceSetValue = false;
    };
}

TRzComboBox::~TRzComboBox()
{
    // The handler would otherwise reach this box while its members are being destroyed.
    FValues->OnChange = nullptr;
}

void TRzComboBox::SetValues(TStrings* Value)
{
    FValues->Assign(Value);
}

String TRzComboBox::ItemValue(int Index)
{
    // Values belong to items by position. An item with an empty or absent value stands for itself
    // through its text.
    if (Index >= 0 && Index < FValues->Count() && !FValues->Get(Index).empty())
        return FValues->Get(Index);
    if (Index >= 0 && Index < Items()->Count())
        return Items()->Get(Index);
    return L"";
}

String TRzComboBox::Value()
{
    // A list-style box goes by the selected index. With an edit the text decides, so a typed text
    // equal to an item gives that item's value, and a text that fits no item is returned as it is.
    int index = ListStyle() ? ItemIndex() : (Text().empty() ? -1 : IndexOf(Text()));
    if (index >= 0 && index < FValues->Count() && !FValues->Get(index).empty())
        return FValues->Get(index);
    return Text();
}

void TRzComboBox::SetValue(const String& V)
{
    if (V == FValue && !FForceSetValue)
        return;
    // Keeps Click and Change from running handlers or replacing FValue while the program sets the
    // value.
    FInSetValue = true;
    int found = -1;
    // The first fitting item wins. With items "Red" and "Green" and values "1" and "", the value
    // "1" selects the first and "Green" the second.
    for (int i = 0; i < Items()->Count(); ++i)
        if (ItemValue(i) == V) {
            found = i;
            break;
        }
    SetItemIndex(found);
    FInSetValue = false;
    // The value is kept even when no item has it and the selection was cleared. When the values
    // change later, the search runs again and can then select it.
    FValue = V;
    Invalidate();
}

void TRzComboBox::ClearItemsValues()
{
    // After false the box is gone, so its values may not be touched.
    if (!ClearItems())
        return;
    FValues->Clear();
}

void TRzComboBox::AddItemValue(const String& Item, const String& V)
{
    // The item goes in first: adding the value searches the items again, and the new one must
    // already be there. Both lists need the same length beforehand, or the value lands beside
    // another item.
    Items()->Add(Item);
    FValues->Add(V);
}

void TRzComboBox::InsertItemValue(int Index, const String& Item, const String& V)
{
    Items()->Insert(Index, Item);
    FValues->Insert(Index, V);
}

void TRzComboBox::DeleteItemValue(int Index)
{
    if (!Delete(Index))
        return;
    // The list of values may be shorter than the items, so the index is checked against it
    // separately.
    if (Index >= 0 && Index < FValues->Count())
        FValues->Delete(Index);
}

void TRzComboBox::Change()
{
    // Setting the value by program is not a change made by the user, so no handler hears of it.
    if (FInSetValue || FForceSetValue)
        return;
    TFreeWatch self(this);
    TRzCustomComboBox::Change();
    // FValue is read after the handlers, so a selection they change is the one that counts.
    // Without a selected item it keeps its last value.
    if (!self.Gone() && ItemIndex() >= 0)
        FValue = ItemValue(ItemIndex());
}

void TRzComboBox::Click()
{
    // Selecting the item for a value set by the program must not look like a click.
    if (FInSetValue)
        return;
    TFreeWatch self(this);
    TRzCustomComboBox::Click();
    if (!self.Gone() && ItemIndex() >= 0)
        FValue = ItemValue(ItemIndex());
}
