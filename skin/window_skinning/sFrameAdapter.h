#pragma once
// The frame adapter (TsFrameAdapter): a component dropped on a frame that takes over the frame's WindowProc,
// paints the frame's background from its skin section and passes the skin commands on to the controls
// inside it. Stands on the skin engine's skin state and section painting.

#include <memory>

#include "framework/Forms.h"

class TsCommonData;
template <class TOwner> struct TacMethodLink;
class TsSkinManager;

class TsFrameAdapter : public TComponent {
public:
    // Raises Exception when AOwner is not a frame.
    explicit TsFrameAdapter(TComponent* AOwner);
    ~TsFrameAdapter() override;
    void AfterConstruction();

    TsCommonData* SkinData() const { return FCommonData; }
    TFrame* Frame = nullptr;
    TWndMethod OldWndProc;

    void NewWndProc(TMessage& Message);
    // The frame's background painted into DC.
    void PaintFrame(HDC DC);
    void RebuildCache();
    // The plain colour the frame answers to scGetColor: its section's colour mixed with the parent's by the
    // section's transparency percent, 0xFF00FF when the frame is painted through its cache.
    TColor FrameColor();
    // True while the adapter's entry is in the frame's WindowProc chain and still works for it.
    bool HooksFrame() const;

protected:
    void Loaded() override;
    TsCommonData* FCommonData = nullptr;

private:
    void CallOld(TMessage& Message);
    void PassToChildren(TMessage& Message);
    void PaintMessage(TMessage& Message);
    bool Skinned() const;
    std::shared_ptr<TacMethodLink<TsFrameAdapter>> FLink;
};
