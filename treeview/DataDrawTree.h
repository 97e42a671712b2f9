#pragma once
// The tree whose cells the application draws entirely: the tree lays out rows, images and selection and
// hands each cell's content, its width and its margins to events.

#include <functional>

#include "treeview/BaseDataTree.h"

class TCustomDataDrawTree : public TBaseDataTree {
public:
    using TBaseDataTree::TCellMargin;
    using TVTDrawNodeEvent = TEventOf<TTreeHandlerKey, void(TBaseDataTree*, const TVTPaintInfo& PaintInfo)>;
    using TVTGetNodeWidthEvent =
        TEventOf<TTreeHandlerKey,
                 void(TBaseDataTree*, TCanvas* Canvas, PDataNode Node, TColumnIndex Column, int& NodeWidth)>;
    using TVTGetCellContentMarginEvent =
        TEventOf<TTreeHandlerKey,
                 void(TBaseDataTree*, TCanvas* Canvas, PDataNode Node, TColumnIndex Column,
                      TVTCellContentMarginType CellContentMarginType, TCellMargin& CellContentMargin)>;
    using TVTDrawHintEvent =
        TEventOf<TTreeHandlerKey, void(TBaseDataTree*, TCanvas* HintCanvas, PDataNode Node, const TRect& R,
                                       TColumnIndex Column)>;
    using TVTGetHintSizeEvent =
        TEventOf<TTreeHandlerKey, void(TBaseDataTree*, PDataNode Node, TColumnIndex Column, TRect& R)>;

    using TBaseDataTree::TBaseDataTree;

    TVTDrawNodeEvent OnDrawNode;
    TVTGetNodeWidthEvent OnGetNodeWidth;
    TVTGetCellContentMarginEvent OnGetCellContentMargin;
    // Drawing and sizing of the hint window's content, for the hints to call.
    TVTDrawHintEvent OnDrawHint;
    TVTGetHintSizeEvent OnGetHintSize;

protected:
    TCellMargin GetCellContentMargin(PDataNode Node, TColumnIndex Column,
                                     TVTCellContentMarginType CellContentMarginType = ccmtAllSides,
                                     TCanvas* Canvas = nullptr) override;
    void PaintNode(TVTPaintInfo& PaintInfo) override;
    int GetNodeWidth(TCanvas* Canvas, PDataNode Node, TColumnIndex Column) override;
    virtual void DoDrawHint(TCanvas* Canvas, PDataNode Node, const TRect& R, TColumnIndex Column);
    virtual void DoGetHintSize(PDataNode Node, TColumnIndex Column, TRect& R);
    // The hints ask a draw tree for its hint's size and let it draw the hint.
    friend class TBaseDataTree;
    friend class TDataTreeHintWindow;
};

class TDataDrawTree : public TCustomDataDrawTree {
public:
    using TCustomDataDrawTree::TCustomDataDrawTree;

protected:
    const wchar_t* WindowClassName() const override { return L"TDataDrawTree"; }
};
