// A picture kept as its distinct rows: packing rows as they come, and drawing runs of them with the blend
// a decoded picture is drawn with.

#include "firewall_ui/PackedPicture.h"

#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

#include <windows.h>
#include <zlib.h>

#include "framework/Imaging.h"
#include "framework/Inflate.h"
#include "framework/Streams.h"

// Rows Top to Top + Count of the picture come from the kept rows: when Repeated, one row kept Copies times
// from Source on, else Source, Source + 1, ... one for one.
struct TRowRun {
    int Top = 0;
    int Count = 0;
    int Source = 0;
    bool Repeated = false;
    int Copies = 1;
};

namespace {

// A repeated row is kept this many times over, so its run is blended in bands of that many rows at their own
// size. Stretched from a single row, the system would first lay the whole run out in a buffer of its own, as
// large as the picture's middle and left in the C heap afterwards.
constexpr int RepeatBand = 32;

} // namespace

struct TPackedRows {
    int Width = 0;
    int Height = 0;
    std::vector<TRowRun> Runs;
    // The kept rows, premultiplied as AlphaBlend reads them, in a section the blend reads straight from.
    mutable TBitmap Kept;
};

struct TPackedPicture::TPacker::TState {
    int Width = 0;
    int Height = 0;
    int Added = 0;
    std::vector<uint32_t> Kept;      // straight, as handed over
    std::vector<int> SegmentLengths; // how many rows in a row each kept row stands for
};

TPackedPicture::TPacker::TPacker(int Width, int Height) : FState(std::make_unique<TState>())
{
    if (Width <= 0 || Height <= 0)
        throw EInvalidGraphic(L"A packed picture needs rows and columns");
    FState->Width = Width;
    FState->Height = Height;
}

TPackedPicture::TPacker::~TPacker() = default;

void TPackedPicture::TPacker::AddRow(const uint32_t* Row)
{
    TState& s = *FState;
    if (s.Added == s.Height)
        throw EInvalidGraphicOperation(L"More rows than the packed picture has");
    const size_t w = size_t(s.Width);
    if (!s.SegmentLengths.empty() && std::memcmp(s.Kept.data() + s.Kept.size() - w, Row, w * 4) == 0) {
        ++s.SegmentLengths.back();
    } else {
        s.Kept.insert(s.Kept.end(), Row, Row + w);
        s.SegmentLengths.push_back(1);
    }
    ++s.Added;
}

std::unique_ptr<TPackedPicture> TPackedPicture::TPacker::Finish()
{
    TState& s = *FState;
    if (s.Added != s.Height)
        throw EInvalidGraphicOperation(L"The packed picture lacks rows");
    auto rows = std::make_shared<TPackedRows>();
    rows->Width = s.Width;
    rows->Height = s.Height;
    // A row standing for several is drawn in bands from its copies; single rows in a row go together, each
    // as itself.
    int top = 0, kept = 0;
    std::vector<int> distinctRow; // the distinct row each kept row holds
    for (int k = 0; k < int(s.SegmentLengths.size()); ++k) {
        const int n = s.SegmentLengths[size_t(k)];
        const int copies = std::min(n, RepeatBand);
        TRowRun* last = rows->Runs.empty() ? nullptr : &rows->Runs.back();
        if (n == 1 && last && !last->Repeated)
            ++last->Count;
        else
            rows->Runs.push_back({top, n, kept, n > 1, copies});
        distinctRow.insert(distinctRow.end(), size_t(copies), k);
        top += n;
        kept += copies;
    }
    rows->Kept.SetPixelFormat(pf32bit);
    rows->Kept.SetSize(s.Width, kept);
    for (int y = 0; y < kept; ++y) {
        const uint32_t* from = s.Kept.data() + size_t(distinctRow[size_t(y)]) * size_t(s.Width);
        auto* to = static_cast<uint32_t*>(rows->Kept.ScanLine(y));
        // Premultiplied and rounded as a decoded picture is for its blend, so both draw the same pixels.
        for (int x = 0; x < s.Width; ++x) {
            const uint32_t p = from[x];
            const unsigned a = p >> 24;
            auto mul = [a](unsigned c) { return (c * a + 127) / 255; };
            to[x] = mul(p & 0xFF) | (mul((p >> 8) & 0xFF) << 8) | (mul((p >> 16) & 0xFF) << 16) | (a << 24);
        }
    }
    GdiFlush();
    s = TState{};
    auto picture = std::make_unique<TPackedPicture>();
    picture->FRows = std::move(rows);
    return picture;
}

TPackedPicture::TPackedPicture(const TWICGraphic& Source)
{
    if (Source.Empty())
        return;
    TPacker packer(Source.Width(), Source.Height());
    for (int y = 0; y < Source.Height(); ++y)
        packer.AddRow(Source.ScanLine(y));
    FRows = packer.Finish()->FRows;
}

std::unique_ptr<TPackedPicture> TPackedPicture::FromPlainPng(const uint8_t* Data, size_t Size)
{
    // Refused beyond what a window could show: the rows below are sized from the header.
    constexpr uint32_t MaxSide = 32768;
    uint32_t w = 0, h = 0, y = 0;
    size_t pixelBytes = 0, rowBytes = 0, filled = 0;
    // The row being inflated (its filter byte first) and the row above it, unfiltered; a few bytes spare
    // at their ends for the row filters' wide loads.
    std::vector<uint8_t> current, prior;
    std::vector<uint32_t> pixels;
    std::unique_ptr<TPacker> packer;
    TInflateStream inflater;
    z_stream& z = inflater.Z;
    bool streamEnded = false;
    auto header = [&](uint32_t W, uint32_t H, int PixelBytes) {
        if (W > MaxSide || H > MaxSide)
            return false;
        w = W;
        h = H;
        pixelBytes = size_t(PixelBytes);
        rowBytes = size_t(w) * pixelBytes;
        current.assign(rowBytes + 1 + 4, 0);
        prior.assign(rowBytes + 4, 0);
        pixels.resize(w);
        packer = std::make_unique<TPacker>(int(w), int(h));
        if (!inflater.Start())
            return false;
        return true;
    };
    auto data = [&](const uint8_t* Body, uint32_t Length) {
        z.next_in = const_cast<uint8_t*>(Body);
        z.avail_in = uInt(Length);
        while (z.avail_in && !streamEnded) {
            // Past the last row only the stream's end may follow.
            uint8_t extra = 0;
            const bool rowsDone = y == h;
            z.next_out = rowsDone ? &extra : current.data() + filled;
            z.avail_out = rowsDone ? 1 : uInt(rowBytes + 1 - filled);
            const int r = inflate(&z, Z_NO_FLUSH);
            if (r != Z_OK && r != Z_STREAM_END && !(r == Z_BUF_ERROR && !z.avail_in))
                return false;
            streamEnded = r == Z_STREAM_END;
            if (rowsDone) {
                if (z.avail_out != 1)
                    return false; // more data than the rows hold
                continue;
            }
            filled = size_t(z.next_out - current.data());
            if (filled < rowBytes + 1)
                continue;
            if (current[0] > 4)
                return false; // a filter type the format does not have
            UnfilterPngRow(current[0], current.data() + 1, rowBytes, pixelBytes, prior.data());
            const uint8_t* s = current.data() + 1;
            for (uint32_t x = 0; x < w; ++x, s += pixelBytes)
                pixels[x] = (pixelBytes == 4 ? uint32_t(s[3]) << 24 : 0xFF000000u) | uint32_t(s[0]) << 16 |
                            uint32_t(s[1]) << 8 | s[2];
            packer->AddRow(pixels.data());
            std::memcpy(prior.data(), current.data() + 1, rowBytes);
            filled = 0;
            ++y;
        }
        return true;
    };
    if (!WalkPlainPng(Data, Size, header, data))
        return nullptr;
    // Every row arrived and the stream ended with them.
    if (!packer || y != h || !streamEnded)
        return nullptr;
    return packer->Finish();
}

int TPackedPicture::Width() const
{
    return FRows ? FRows->Width : 0;
}

int TPackedPicture::Height() const
{
    return FRows ? FRows->Height : 0;
}

int TPackedPicture::RowsKept() const
{
    return FRows ? FRows->Kept.Height() : 0;
}

void TPackedPicture::SetWidth(int)
{
    throw EInvalidGraphicOperation(L"A packed picture cannot be resized");
}

void TPackedPicture::SetHeight(int)
{
    throw EInvalidGraphicOperation(L"A packed picture cannot be resized");
}

void TPackedPicture::LoadFromStream(TStream& Stream)
{
    TPngImage decoded;
    decoded.LoadFromStream(Stream);
    Assign(&decoded);
}

void TPackedPicture::SaveToStream(TStream&)
{
    throw EInvalidGraphicOperation(L"A packed picture cannot be saved");
}

void TPackedPicture::Assign(TPersistent* Source)
{
    if (!Source) {
        FRows.reset();
    } else if (auto* p = dynamic_cast<TPackedPicture*>(Source)) {
        if (p == this)
            return;
        FRows = p->FRows;
        FTransparent = p->FTransparent;
    } else if (auto* w = dynamic_cast<TWICGraphic*>(Source)) {
        FRows = TPackedPicture(*w).FRows;
        FTransparent = w->Transparent();
    } else {
        TGraphic::Assign(Source);
        return;
    }
    Changed();
}

bool TPackedPicture::Adopt(const std::weak_ptr<const TPackedRows>& Watched)
{
    auto rows = Watched.lock();
    if (!rows)
        return false;
    FRows = std::move(rows);
    Changed();
    return true;
}

void TPackedPicture::Draw(TCanvas* Canvas, const TRect& Rect)
{
    DrawTransparent(Canvas, Rect, 255);
}

void TPackedPicture::DrawTransparent(TCanvas* Canvas, const TRect& Rect, uint8_t Opacity)
{
    if (!FRows || Rect.IsEmpty() || Opacity == 0)
        return;
    const TPackedRows& p = *FRows;
    HDC dst = Canvas->Handle();
    HDC src = p.Kept.Canvas()->Handle();
    BLENDFUNCTION bf{AC_SRC_OVER, 0, Opacity, AC_SRC_ALPHA};
    if (Rect.Width() != p.Width || Rect.Height() != p.Height) {
        // Stretched, the picture goes whole, as a decoded one does: laid out again for the one draw.
        TBitmap whole(p.Width, p.Height, pf32bit);
        for (const TRowRun& r : p.Runs)
            for (int y = 0; y < r.Count; ++y)
                std::memcpy(whole.ScanLine(r.Top + y), p.Kept.ScanLine(r.Source + (r.Repeated ? 0 : y)),
                            size_t(p.Width) * 4);
        GdiFlush();
        AlphaBlend(dst, Rect.left, Rect.top, Rect.Width(), Rect.Height(), whole.Canvas()->Handle(), 0, 0,
                   p.Width, p.Height, bf);
        return;
    }
    // At its own size every pixel blends on its own, so each run goes in one blend, a repeated row in bands
    // of its copies, and runs the clip leaves out are not drawn at all.
    int first = 0, last = p.Height;
    RECT clip;
    if (GetClipBox(dst, &clip) != ERROR) {
        first = std::clamp(int(clip.top) - int(Rect.top), 0, p.Height);
        last = std::clamp(int(clip.bottom) - int(Rect.top), first, p.Height);
        if (clip.right <= Rect.left || clip.left >= Rect.right)
            return;
    }
    for (const TRowRun& r : p.Runs) {
        const int from = std::max(r.Top, first), to = std::min(r.Top + r.Count, last);
        if (from >= to)
            continue;
        if (r.Repeated)
            for (int y = from; y < to; y += r.Copies) {
                const int rows = std::min(r.Copies, to - y);
                AlphaBlend(dst, Rect.left, Rect.top + y, p.Width, rows, src, 0, r.Source, p.Width, rows, bf);
            }
        else
            AlphaBlend(dst, Rect.left, Rect.top + from, p.Width, to - from, src, 0, r.Source + from - r.Top,
                       p.Width, to - from, bf);
    }
}
