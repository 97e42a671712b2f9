#pragma once
// What a form's designer adds to a skinned caption: extra title buttons with glyphs and mouse events, an own
// picture and size for the caption icon, and a second caption text with its own font. The frame painting
// and hit testing of the form skin provider show and answer them.

#include <memory>

#include "framework/Collection.h"
#include "framework/Controls.h"
#include "framework/Forms.h"
#include "framework/Graphics.h"

class TsSkinProvider;

// One caption button of a skinned frame or dialog: its image in the skin, where it was laid out in the
// window image, its look (0 normal, 1 hot, 2 pressed, -1 none) and its glow window, if any.
class TacSBAnimation;

struct TsCaptionButton {
    int ImageIndex = -1;
    int HitCode = 0;
    int State = 0;
    TRect Rect;
    bool HaveAlignment = false;
    int GlowID = -1;
    TacSBAnimation* Timer = nullptr; // the running fade of this button, owned by the provider
};

// The caption icon's own picture and size; 0 means by the caption height.
class TsTitleIcon : public TPersistent {
public:
    TsTitleIcon() : FGlyph(std::make_unique<TBitmap>()) {}
    TBitmap* Glyph() const { return FGlyph.get(); }
    void SetGlyph(TBitmap* Value) { FGlyph->Assign(Value); }
    int Width = 0;
    int Height = 0;

private:
    std::unique_ptr<TBitmap> FGlyph;
};

class TsTitleButton : public TCollectionItem {
public:
    explicit TsTitleButton(TCollection* Collection);
    void AssignTo(TPersistent* Dest) const;
    String DisplayName() const override { return FName; }

    bool Enabled = true;
    String Hint;
    bool UseSkinData = true;
    TMouseEvent OnMouseDown;
    TMouseEvent OnMouseUp;
    TsCaptionButton BtnData;
    std::unique_ptr<THintWindow> HintWnd; // while its hint shows

    TBitmap* Glyph() const { return FGlyph.get(); }
    // A new glyph ends the button's glow: the fade shows the old picture, the next hover makes a new one.
    void SetGlyph(TBitmap* Value);
    String Name() const { return FName; }
    void SetName(const String& Value);
    bool Visible() const { return FVisible; }
    // Repaints the frame at once when it changes.
    void SetVisible(bool Value);

private:
    TsSkinProvider* Provider() const;
    std::unique_ptr<TBitmap> FGlyph;
    String FName = L"TsTitleButton";
    bool FVisible = true;
};

class TsTitleButtons : public TCollection {
public:
    explicit TsTitleButtons(TsSkinProvider* AOwner);
    TsTitleButton* Items(int Index) const { return static_cast<TsTitleButton*>(TCollection::Items(Index)); }
    TsTitleButton* Add() { return static_cast<TsTitleButton*>(TCollection::Add()); }
    TPersistent* GetOwner() const override;
    TsSkinProvider* FOwner;
};

// A second caption text after the form's caption (or in its place without ShowMainCaption). A font colour of
// clNone or clWindowText takes the title section's.
class TacAddedTitle : public TPersistent {
public:
    explicit TacAddedTitle(TsSkinProvider* AOwner);
    TFont* Font() const { return FFont.get(); }
    void SetFont(TFont* Value);
    String Text() const { return FText; }
    void SetText(const String& Value);
    bool ShowMainCaption() const { return FShowMainCaption; }
    void SetShowMainCaption(bool Value);
    TsSkinProvider* FOwner;

private:
    void Repaint();
    std::unique_ptr<TFont> FFont;
    String FText;
    bool FShowMainCaption = true;
};

// The hint of a title button under the pointer: shown below and right of the cursor, inside the work area.
void ShowTitleButtonHint(TsTitleButton* Button);
void HideTitleButtonHint(TsTitleButton* Button);
