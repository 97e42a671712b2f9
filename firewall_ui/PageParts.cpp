// The plain parts of the firewall's pages.

#include "firewall_ui/PageParts.h"

#include "firewall_ui/SharedPictures.h"
#include "framework/ExtCtrls.h"
#include "framework/Graphics.h"
#include "framework/StdCtrls.h"
#include "styled_controls/RzBmpBtn.h"
#include "treeview/DataTreeHeader.h"

// Like the other builders here, it passes Owner to the constructor and returns a plain pointer for
// further setup.
TPanel* NewPagePanel(TComponent* Owner, TWinControl* Parent, const String& Name, int L, int T, int W, int H)
{
    auto* p = new TPanel(Owner);
    p->SetName(Name);
    p->SetParent(Parent);
    p->SetBevelOuter(bvNone);
    p->SetCaption(L"");
    p->SetColor(clWhite);
    p->SetBounds(L, T, W, H);
    return p;
}

TImage* NewPageImage(TComponent* Owner, TWinControl* Parent, const String& Picture, int L, int T, int W,
                     int H)
{
    auto* img = new TSharedPngImage(Owner);
    img->SetParent(Parent);
    img->SetBounds(L, T, W, H);
    img->SetStretch(true);
    // Only the name is checked now: a missing resource raises EResNotFound out of this call, while
    // decoding waits for the first painting.
    img->ShowWhenPainted(Picture);
    return img;
}

TLabel* NewPageLabel(TComponent* Owner, TWinControl* Parent, const String& Name, int L, int T)
{
    auto* lb = new TLabel(Owner);
    lb->SetName(Name);
    lb->SetParent(Parent);
    lb->SetTransparent(true);
    lb->SetParentFont(false);
    lb->SetBounds(L, T, 100, 14);
    return lb;
}

TRzBmpButton* NewPageButton(TComponent* Owner, TWinControl* Parent, const String& Name, int L, int T, int W,
                            int H)
{
    auto* b = new TRzBmpButton(Owner);
    b->SetName(Name);
    b->SetParent(Parent);
    b->SetBounds(L, T, W, H);
    b->SetButtonSize(bszSmartScale);
    return b;
}

void CycleHeaderSort(TVTHeader& Header, TColumnIndex Column)
{
    if (Header.SortColumn() != Column) {
        Header.SetSortColumn(Column);
        Header.SetSortDirection(sdAscending);
    } else if (Header.SortDirection() == sdDescending) {
        // No column has index -1, so the next click on any column starts again at ascending.
        Header.SetSortColumn(-1);
        Header.SetSortDirection(sdAscending);
    } else {
        Header.SetSortDirection(sdDescending);
    }
}

// Shrinks the label's own font a pixel at a time until the caption fits; the last height tried
// stays set. From -11 it tries -11, -10, -9 and -8.
void FitLabelFont(TLabel* Lb, int FontHeight, int Width, int Height)
{
    const String text = Lb->Caption();
    // Without accelerator keys an ampersand is drawn, so it must be measured too.
    const UINT flags = DT_EXPANDTABS | (Lb->ShowAccelChar() ? 0 : DT_NOPREFIX);
    int h = FontHeight;
    for (;;) {
        Lb->Font()->SetHeight(h);
        HDC dc = MeasuringDC();
        HGDIOBJ old = SelectObject(dc, Lb->Font()->Handle());
        RECT r{0, 0, Width, 0};
        DrawTextW(dc, text.c_str(), int(text.size()), &r,
                  DT_CALCRECT | flags | (Lb->WordWrap() ? DT_WORDBREAK : DT_SINGLELINE));
        // When wrapping, DrawTextW widens the rectangle for a word longer than Width, so such a
        // word counts as not fitting.
        const int w = Lb->WordWrap() ? int(r.right) : TextLineWidth(dc, text, flags | DT_SINGLELINE);
        // The label's font leaves the DC before the next round changes it.
        SelectObject(dc, old);
        const int size = h < 0 ? -h : h;
        // At 8 pixels or less it stops even if the caption is still too large, which also bounds
        // the loop.
        if ((w <= Width && r.bottom <= Height) || size <= 8)
            return;
        // Steps towards zero, keeping the sign and so its meaning: negative for character height,
        // positive for cell height.
        h += h < 0 ? 1 : -1;
    }
}
