#pragma once
// OLE drag and drop of a tree's nodes: the drag manager that answers the system as one tree's drop target
// and drop source, and the drag image that follows the pointer when the system draws none. Both stand on
// the tree (TBaseDataTree) and the system's OLE drag loop.

#include <windows.h>

#include <objidl.h>
#include <ole2.h>

#include <memory>
#include <vector>

#include "framework/Graphics.h"
#include "treeview/TreeDataObject.h"

class TBaseDataTree;
struct IDropTargetHelper;

enum TDragState { dsDragEnter, dsDragLeave, dsDragMove };
// How the tree drags its nodes: through the system (OLE) or the framework's own control dragging.
enum TVTDragType { dtOLE, dtVCL };
// The operations a drag from this tree allows; the bits are the system's drop effects.
using TDragOperations = unsigned;
enum TDragOperation : unsigned {
    doCopy = DROPEFFECT_COPY,
    doMove = DROPEFFECT_MOVE,
    doLink = DROPEFFECT_LINK
};
enum TVTDragImageKind { diComplete, diMainColumnOnly, diNoImage };
enum TVTDragMoveRestriction { dmrNone, dmrHorizontalOnly, dmrVerticalOnly };
// Whether a press on a node starts a drag by itself or only when the application allows it.
enum TDragMode { dmManual, dmAutomatic };
using TFormatArray = std::vector<CLIPFORMAT>;

// What a tree and its drop handlers ask of the drag manager.
struct IVTDragManager : public IUnknown {
    virtual void STDMETHODCALLTYPE ForceDragLeave() = 0;
    // A new reference: the data object of the drag over the tree, else a new one of the tree's selection.
    virtual IDataObject* STDMETHODCALLTYPE DataObject() = 0;
    // The tree of this process the current drag comes from, else nil.
    virtual TBaseDataTree* STDMETHODCALLTYPE DragSource() = 0;
    virtual BOOL STDMETHODCALLTYPE HasDropTargetHelper() = 0;
    virtual BOOL STDMETHODCALLTYPE IsDropTarget() = 0;
};
extern const IID IID_IVTDragManager;

class TVTDragManager final : public IDropTarget, public IDropSource, public IVTDragManager {
public:
    explicit TVTDragManager(TBaseDataTree* AOwner);

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override;
    ULONG STDMETHODCALLTYPE AddRef() override;
    ULONG STDMETHODCALLTYPE Release() override;
    // IDropTarget
    HRESULT STDMETHODCALLTYPE DragEnter(IDataObject* DataObject, DWORD KeyState, POINTL Pt,
                                        DWORD* Effect) override;
    HRESULT STDMETHODCALLTYPE DragOver(DWORD KeyState, POINTL Pt, DWORD* Effect) override;
    HRESULT STDMETHODCALLTYPE DragLeave() override;
    HRESULT STDMETHODCALLTYPE Drop(IDataObject* DataObject, DWORD KeyState, POINTL Pt,
                                   DWORD* Effect) override;
    // IDropSource
    HRESULT STDMETHODCALLTYPE QueryContinueDrag(BOOL EscapePressed, DWORD KeyState) override;
    HRESULT STDMETHODCALLTYPE GiveFeedback(DWORD Effect) override;
    // IVTDragManager
    void STDMETHODCALLTYPE ForceDragLeave() override;
    IDataObject* STDMETHODCALLTYPE DataObject() override;
    TBaseDataTree* STDMETHODCALLTYPE DragSource() override;
    BOOL STDMETHODCALLTYPE HasDropTargetHelper() override { return FDropTargetHelper != nullptr; }
    BOOL STDMETHODCALLTYPE IsDropTarget() override { return FIsDropTarget; }

private:
    ~TVTDragManager();
    ULONG FRefCount = 1;
    // The system holds the manager as a window's drop target: the tree may be gone before it lets go.
    TTreeLink FOwner;
    TTreeLink FDragSource;
    BOOL FIsDropTarget = FALSE;
    IDataObject* FDataObject = nullptr;
    IDropTargetHelper* FDropTargetHelper = nullptr;
    BOOL FFullDragging = FALSE;
};

// The picture of the dragged rows, drawn by the tree itself over a saved copy of the screen.
class TVTDragImage {
public:
    enum TState : unsigned { disHidden = 1, disInDrag = 2, disPrepared = 4, disSystemSupport = 8 };
    explicit TVTDragImage(TBaseDataTree* AOwner);
    ~TVTDragImage();
    void PrepareDrag(TBitmap* DragImage, TPoint ImagePosition, TPoint HotSpot, IDataObject* DataObject);
    // Moves the image for pointer position P; true when anything moved or was repainted.
    bool DragTo(TPoint P, bool ForceRepaint);
    void ShowDragImage();
    void HideDragImage();
    void EndDrag();
    bool WillMove(TPoint P) const;
    // The screen rectangle of the shown image (empty when it is not shown).
    TRect GetDragImageRect() const;
    // Paints R (tree client coordinates) of the tree into the saved background and shows the image again.
    void RecaptureBackground(TBaseDataTree* Tree, TRect R, HRGN VisibleRegion, bool CaptureNCArea,
                             bool ReshowDragImage);

    bool Visible() const
    {
        return (FStates & (disHidden | disInDrag | disPrepared | disSystemSupport)) ==
               (disInDrag | disPrepared);
    }
    unsigned States() const { return FStates; }
    TColor ColorKey = clNone;
    bool Fade = false;
    TVTDragMoveRestriction MoveRestriction = dmrNone;
    int PreBlendBias = 0, PostBlendBias = 0; // -128..127
    int Transparency = 128;                  // 0..255
    TPoint ImagePosition() const { return FImagePosition; }
    TPoint LastPosition() const { return FLastPosition; }
    // The composed image with its alpha channel (nil while not prepared).
    TBitmap* DragImageBitmap() const { return FDragImage.get(); }

private:
    void InternalShowDragImage(HDC ScreenDC);
    void MakeAlphaChannel(TBitmap* Source, TBitmap* Target);
    TBaseDataTree* FOwner;
    std::unique_ptr<TBitmap> FBackImage, FAlphaImage, FDragImage;
    TPoint FImagePosition, FLastPosition;
    unsigned FStates = 0;
};

// The strips a move of the drag image by (DeltaX, DeltaY) uncovers and covers: RClip and RScroll as
// rectangles, the sample and draw entries as (x, y, width, height) blits in image coordinates.
void ComputeDragRectangles(int DragWidth, int DragHeight, int DeltaX, int DeltaY, TRect& RClip,
                           TRect& RScroll, TRect& RSamp1, TRect& RSamp2, TRect& RDraw1, TRect& RDraw2);
