#pragma once
// The soft drop shadow of the borderless, rounded firewall windows: a layered top-level window behind its
// target form, larger by fixed margins, whose picture is built from a PNG's corners and edges. It follows
// the target by hooking the target's window procedure.

#include <memory>
#include <vector>

#include "framework/Forms.h"

class TPngImage;

constexpr int ShadowMarginSide = 26;
constexpr int ShadowMarginTop = 25;
constexpr int ShadowMarginBottom = 31;
constexpr int ShadowCorner = 50;

class TFrmShaddow : public TForm {
public:
    // The main window passes "shadow", true, false; the dialog host its picture name, false, true.
    TFrmShaddow(TForm* AFrm, const String& ApngRes, bool AUsePaintAsFirstShow, bool ADeskTopParent);
    ~TFrmShaddow() override;

    // Rebuilds the picture from the PNG resource AShadRes (empty keeps the current one), premultiplied and
    // ready to push.
    void Init2(const String& AShadRes);
    // The picture to push := the finished picture (Init2 already builds it in place).
    void ClearBitmap();
    // Pushes the picture to the screen with constant alpha bb.
    void UpdateWindow(uint8_t bb);
    // Places the shadow around the target's current bounds (or the given ones).
    void UpdatePos();
    void UpdatePos(int ALeft, int ATop, int AWidth, int AHeight);
    // Resizes for a target of that size, rebuilds and pushes the picture.
    void UpdateSize_(int AWidth, int AHeight);
    void UpdateSize_();
    // Shows the shadow when it may appear: the target is visible and has been shown once.
    void Show_();

    // The bands of a W x H shadow's picture outside which it is clear: the top and bottom margins across the
    // whole width, and left and right between them as wide as a corner. None when they would meet.
    static std::vector<RECT> EdgeBands(int W, int H);

    bool UsePaintAsFirstShow = false;
    bool InitVisible = true;

    TForm* TargetFrm() const { return FTargetFrm; }
    const String& PngRes() const { return FPngRes; }
    bool FirstFlag() const { return FFirstFlag; }
    // Whether restack ticks are still to push the picture again after a showing.
    bool Repushing() const { return FRepushTicks > 0; }
    // The picture to push (premultiplied), for those who check what the screen is given. The layered window
    // keeps what it was given, so the picture lives only for a push: the showing and a resize build it, push
    // it and let it go (the restack ticks after a showing push its edge bands alone); UpdateWindow builds it
    // when there is none.
    TBitmap& WorkBitmap() { return *FWorkBMP; }

protected:
    void CreateParams(TCreateParams& Params) override;
    void CreateWnd() override;
    void Dispatch(TMessage& Message) override;
    void DoHide() override;
    virtual void TargetWndProc(TMessage& Message);

private:
    void LoadPicture(TPngImage& Png) const;
    // The pixels the edges of the present W x H picture repeat: across its width and down its height (both
    // empty when the corners meet).
    struct TEdgeRows {
        std::vector<uint32_t> Across, Down;
    };
    TEdgeRows EdgeRows(const TPngImage& Png) const;
    // Draws the rectangle Part of the picture (in the window) into Target, sized to it.
    void DrawPart(const TPngImage& Png, const TEdgeRows& Edges, TBitmap& Target, const RECT& Part);
    static void DrawCorners(const TPngImage& Png, TBitmap& Target, const RECT& Part, int W, int H);
    void ClearUnderTarget(TBitmap& Target, const RECT& Part, int W, int H);
    // Builds the picture, pushes it whole and lets it go.
    void PushWhole();
    // Draws and pushes the edge bands alone, one at a time; false when the window's picture is not a whole
    // one of its size or the system refused a band.
    bool PushBands();

    bool FDesktopParent = false;
    bool FFirstFlag = true;
    // Restack ticks left that push the picture again after a showing.
    int FRepushTicks = 0;
    // The finished picture, premultiplied, pushed to the layered window. Nothing draws on a shadow, so it
    // needs neither a straight copy nor a kept alpha: one window-sized bitmap instead of three.
    std::unique_ptr<TBitmap> FWorkBMP;
    // The size of the whole picture the layered window was last given.
    SIZE FPushed{};
    TPoint FTopLeft;
    TForm* FTargetFrm = nullptr;
    String FPngRes;
    TWndMethod FOldWindowProc;
    // What the target's hook calls: us while we live, nobody after.
    std::shared_ptr<TFrmShaddow*> FAlive;
};
