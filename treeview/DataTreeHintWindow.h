#pragma once
// The tree's pop-up texts: the kinds of hint a tree shows, the record it hands to the hint machinery,
// and its own hint window, which measures the text, stays on the desktop and fades or slides itself in.
// Stands on the framework's hint window; the tree answers the hint requests (BaseDataTreeHint).

#include <memory>

#include "framework/Forms.h"
#include "treeview/DataTreeHeader.h"
#include "treeview/DataTreeTypes.h"

class TBaseDataTree;

// hmDefault: the control's short hint; hmHint: a hint per node; hmHintAndDefault: per node, and the
// control's hint where no node is; hmTooltip: a cell's full text when the cell cuts it off.
enum TVTHintMode { hmDefault, hmHint, hmHintAndDefault, hmTooltip };
enum THintAnimationType { hatNone, hatFade, hatSlide, hatSystemDefault };
enum TVTTooltipLineBreakStyle { hlbDefault, hlbForceSingleLine, hlbForceMultiLine };

struct TVTHintData {
    TBaseDataTree* Tree = nullptr;
    PDataNode Node = nullptr;
    TColumnIndex Column = NoColumn;
    TRect HintRect;
    String DefaultHint; // a column's hint or the control's short hint
    String HintText;
    TBiDiMode BidiMode = bdLeftToRight;
    TAlignment Alignment = taLeftJustify;
    TVTTooltipLineBreakStyle LineBreakStyle = hlbDefault;
};

class TDataTreeHintWindow : public THintWindow {
public:
    explicit TDataTreeHintWindow(TComponent* AOwner);
    ~TDataTreeHintWindow() override;
    TRect CalcHintRect(int MaxWidth, const String& AHint, void* AData) override;
    void ActivateHint(TRect Rect, const String& AHint) override;
    bool IsHintMsg(const MSG& Msg) override;
    const TVTHintData& HintData() const { return FHintData; }

protected:
    void CreateParams(TCreateParams& Params) override;
    void Paint() override;
    void Dispatch(TMessage& Message) override;

private:
    void PaintHint(int Step, int StepSize);
    // The framed text of an ordinary hint or tooltip, with its top at Y.
    void PaintHintText(TCanvas* Canvas, bool Tooltip, int Y);
    bool HintAnimationStep(int Step, int StepSize);
    // The window's canvas font for the hint text: the tree's cell font for a tooltip, else the hint font.
    void SelectHintFont(TCanvas* Canvas);

    TVTHintData FHintData;
    std::unique_ptr<TBitmap> FBackground, FDrawBuffer, FTarget;
    int FTextHeight = 0;
};

// True after a tree hint window was destroyed, false after one was made or hidden.
bool TreeHintWindowDestroyed();
