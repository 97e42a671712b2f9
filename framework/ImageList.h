#pragma once
// A list of equally sized images over a system image list, drawn enabled or in the embossed disabled look.

#include <windows.h>

#include <commctrl.h>

#include <vector>

#include "framework/Component.h"
#include "framework/Graphics.h"

class TCustomImageList;

// One component's interest in the changes of an image list, besides the list's own OnChange: a list
// calls every link registered with it. A link leaves its list when it goes, and a list that goes first
// tells its links.
class TChangeLink {
public:
    TChangeLink() = default;
    TChangeLink(const TChangeLink&) = delete;
    TChangeLink& operator=(const TChangeLink&) = delete;
    ~TChangeLink();
    TCustomImageList* Sender() const { return FSender; }
    TNotifyEvent OnChange;

private:
    friend class TCustomImageList;
    TCustomImageList* FSender = nullptr;
};

class TCustomImageList : public TComponent {
public:
    explicit TCustomImageList(TComponent* AOwner);
    TCustomImageList(TComponent* AOwner, int AWidth, int AHeight);
    ~TCustomImageList() override;

    int Width() const { return FWidth; }
    int Height() const { return FHeight; }
    // Changing the size clears the list.
    void SetWidth(int Value);
    void SetHeight(int Value);
    void SetSize(int AWidth, int AHeight);
    int Count() const;
    HIMAGELIST Handle();
    // Takes an existing system image list (its image size becomes the list's); the one held before is
    // destroyed unless shared.
    void SetHandle(HIMAGELIST Value);
    // A shared handle belongs to someone else (the shell's system list): it is never destroyed here.
    bool ShareImages = false;
    TColor BkColor = clNone;

    // Adds one image per Width pixels of Image; Mask (may be nullptr) is white where the image is
    // transparent. 32-bit images with alpha keep it. Returns the index of the first added image.
    int Add(TBitmap* Image, TBitmap* Mask);
    // Pixels of MaskColor become transparent.
    int AddMasked(TBitmap* Image, TColor MaskColor);
    int AddIcon(TIcon* Icon);
    void Replace(int Index, TBitmap* Image, TBitmap* Mask);
    void Delete(int Index);
    void Clear();
    // Draws image Index with its top-left at X, Y; disabled images are drawn embossed in the button
    // highlight and shadow colours. An index outside the list draws nothing.
    void Draw(TCanvas* Canvas, int X, int Y, int Index, bool Enabled = true);
    // Copies image Index into Image (pf32bit, the list's size) over the canvas brush colour.
    void GetBitmap(int Index, TBitmap* Image);
    TNotifyEvent OnChange;
    // A link registers with one list at a time; registering it again here changes nothing.
    void RegisterChanges(TChangeLink* Value);
    void UnRegisterChanges(TChangeLink* Value);

protected:
    String ClassNameForErrors() const override { return L"TCustomImageList"; }
    virtual void Change();
    // The drawing of one image behind Draw, which has checked Canvas and Index: a list that keeps its
    // pictures its own way draws them here.
    virtual void DoDraw(int Index, TCanvas* Canvas, int X, int Y, bool Enabled);

private:
    void CreateList();
    void FreeList();
    int FWidth = 16;
    int FHeight = 16;
    HIMAGELIST FHandle = nullptr;
    std::vector<TChangeLink*> FLinks;
};

class TImageList : public TCustomImageList {
public:
    using TCustomImageList::TCustomImageList;
};
