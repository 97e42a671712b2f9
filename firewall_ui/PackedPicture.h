#pragma once
// A picture kept as its distinct rows, premultiplied and ready to blend: the windows' big backgrounds are a
// frame around one colour, so most of their rows repeat the row above and a few rows stand for all of them.
// Stands on the framework's pictures; drawn exactly as the same pixels drawn as a TPngImage.

#include <cstdint>
#include <memory>

#include "framework/Graphics.h"

class TWICGraphic;
struct TPackedRows;

class TPackedPicture : public TGraphic {
public:
    TPackedPicture() = default;
    // Packs Source's pixels (straight alpha, rows top-down).
    explicit TPackedPicture(const TWICGraphic& Source);
    // Packs Width x Height pixels of 0xAARRGGBB with straight alpha handed over a row at a time, top row
    // first.
    class TPacker {
    public:
        TPacker(int Width, int Height);
        ~TPacker();
        void AddRow(const uint32_t* Row);
        // The picture, once every row is in.
        std::unique_ptr<TPackedPicture> Finish();

    private:
        struct TState;
        std::unique_ptr<TState> FState;
    };

    // The plain PNG at Data (eight bits a sample, RGB or RGBA, not interlaced, nothing beside the pixels that
    // could change their colours) packed a row at a time as it inflates, so its decoded pixels are never
    // all in memory; nullptr for any other file, broken ones included, which the caller decodes whole.
    static std::unique_ptr<TPackedPicture> FromPlainPng(const uint8_t* Data, size_t Size);

    int Width() const override;
    int Height() const override;
    // Drawn from only: a packed picture is made whole, never resized.
    void SetWidth(int) override;
    void SetHeight(int) override;
    bool Empty() const override { return !FRows; }
    // Decodes a PNG or any format the system knows, and packs it.
    void LoadFromStream(TStream& Stream) override;
    // Raises EInvalidGraphicOperation: the straight colours of its see-through pixels are no longer kept.
    void SaveToStream(TStream& Stream) override;

    void Draw(TCanvas* Canvas, const TRect& Rect) override;
    void DrawTransparent(TCanvas* Canvas, const TRect& Rect, uint8_t Opacity) override;

    // The rows kept for the picture's Height() rows: each distinct row, a repeated one a band's worth of
    // times.
    int RowsKept() const;
    // The rows without a hold on them: copies share them, and a cache watches them by this.
    std::weak_ptr<const TPackedRows> Watch() const { return FRows; }
    // Shares the rows Watched while anything still holds them; false, and nothing changed, otherwise.
    bool Adopt(const std::weak_ptr<const TPackedRows>& Watched);

    // Shares another packed picture's rows, or packs a decoded picture's pixels; nullptr empties it.
    void Assign(TPersistent* Source) override;

protected:
    String ClassNameForErrors() const override { return L"TPackedPicture"; }

private:
    std::shared_ptr<const TPackedRows> FRows;
};
