#pragma once
// acAlphaImageList: an image list that keeps its pictures as PNG or ICO file data with full 8-bit alpha
// and builds the system image list from them, so standard controls still work while skinned painting
// draws the images with their real alpha (DrawImageListItem).

#include <functional>
#include <memory>
#include <vector>

#include "framework/ImageList.h"
#include "framework/Streams.h"

class TsAlphaImageList;

enum TsImageFormat { ifPNG, ifICO };

class TsImgListItem : public TObject {
public:
    TsImgListItem();
    // Copies format, pixel format and data; a null partner raises EConvertError.
    void Assign(const TsImgListItem* Source);
    void AssignTo(TsImgListItem* Dest) const;
    TsImageFormat ImageFormat = ifPNG;
    TPixelFormat PixelFormat = pf32bit;
    std::unique_ptr<TMemoryStream> ImgData;
};

class TsImgListItems {
public:
    explicit TsImgListItems(TsAlphaImageList* AOwner) : FOwner(AOwner) {}
    TsImgListItem* Add();
    int Count() const { return int(FItems.size()); }
    TsImgListItem* Items(int Index) const { return FItems.at(size_t(Index)).get(); }
    void Delete(int Index);
    void Clear() { FItems.clear(); }
    void Assign(const TsImgListItems& Source);
    TsAlphaImageList* FOwner;

private:
    std::vector<std::unique_ptr<TsImgListItem>> FItems;
};

class TsAlphaImageList : public TCustomImageList {
public:
    explicit TsAlphaImageList(TComponent* AOwner);
    TsAlphaImageList(TComponent* AOwner, int AWidth, int AHeight);
    ~TsAlphaImageList() override;

    TsImgListItems* Items() { return &FItems; }
    void SetItems(const TsImgListItems& Value) { FItems.Assign(Value); }
    void GenerateStdList();
    // The image as a 32-bit bitmap of the list's size; false for an index outside the list.
    bool GetBitmap32(int Index, TBitmap* Image);
    // Adds a PNG or ICO file; LoadFromFile shows "Cannot load <name>" with the reason when it cannot.
    bool TryLoadFromFile(const String& FileName);
    void LoadFromFile(const String& FileName);
    void CopyImages(TsAlphaImageList* Source);
    void Assign(TPersistent* Source) override;
    void SetNewDimensions(HIMAGELIST Value);
    void AcBeginUpdate() { AcChanging = true; }
    void AcEndUpdate(bool DoChange);
    // Draws one image with its alpha over what the canvas holds at (X, Y).
    void DrawListImage(int Index, TCanvas* Canvas, int X, int Y);

    bool StdListIsGenerated = false;
    bool AcChanging = false;
    // The items keep their file data after the system list was built.
    bool DoubleData = true;

    // How LoadFromFile reports a file it cannot take (a message box by default).
    static std::function<void(const String& Text)> ShowLoadError;

protected:
    void Change() override;
    // Whoever draws through the list's Draw gets the images with their alpha; the disabled look is not
    // asked of these lists.
    void DoDraw(int Index, TCanvas* Canvas, int X, int Y, bool Enabled) override;

private:
    TsImgListItems FItems{this};
};

// The image Index of any image list drawn with its alpha into the 32-bit Dst at (X, Y): frame FrameIndex
// of FrameCount frames side by side (beyond the last: the last). Size receives the frame's size.
void DrawImageListItem(TCustomImageList* List, TBitmap* Dst, int X, int Y, int Index, int Transparency,
                       TColor TintColor, int FrameIndex, int FrameCount, bool Reflection, TSize& Size);
// Gives a 32-bit image without any alpha an opaque alpha everywhere but its bottom-left colour.
void RepairAlpha(TBitmap* Bmp);
