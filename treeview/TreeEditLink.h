#pragma once
// In-place editing of a tree's cells: the edit link a tree talks to while a cell is edited, and the
// string tree's own link, which lays the system's EDIT window over the cell.

#include "framework/ComPtr.h"
#include "framework/StdCtrls.h"
#include "treeview/DataTreeTypes.h"

class TBaseDataTree;
class TCustomDataStringTree;

// What a tree needs of an editor. Reference counted: the tree holds one reference while it edits.
class IVTEditLink {
public:
    virtual unsigned long AddRef() = 0;
    virtual unsigned long Release() = 0;
    // Shows the editor and focuses it; false refuses.
    virtual bool BeginEdit() = 0;
    // Leaves without storing; false means the editor goes on.
    virtual bool CancelEdit() = 0;
    // Stores the text and leaves; false means the editor goes on.
    virtual bool EndEdit() = 0;
    // Sets up for one cell; false refuses.
    virtual bool PrepareEdit(TBaseDataTree* Tree, PDataNode Node, TColumnIndex Column) = 0;
    virtual TRect GetBounds() = 0;
    virtual void ProcessMessage(TMessage& Message) = 0;
    virtual void SetBounds(TRect R) = 0;

protected:
    ~IVTEditLink() = default;
};

class TStringEditLink;

// The edit control of the string tree's link: always a multi-line EDIT, so that the formatting rectangle
// can place the text exactly where the cell drew it. It keeps its link alive while they are linked.
class TVTEdit : public TCustomEdit {
public:
    explicit TVTEdit(TStringEditLink* Link);
    ~TVTEdit() override;
    // Frees the control from the message loop (its window may be in the middle of a message now).
    void Release();
    TStringEditLink* Link() const { return FLink; }

protected:
    void CreateParams(TCreateParams& Params) override;
    void CreateWnd() override;
    void Dispatch(TMessage& Message) override;

private:
    friend class TStringEditLink;
    void Unlink();
    void AutoAdjustSize();

    TComPtr<IVTEditLink> FRefLink;
    TStringEditLink* FLink = nullptr;
    // The link that made this control, until that link goes away (it is not cleared by unlinking).
    TStringEditLink* FCreator = nullptr;
    bool FReleasing = false;
};

// The string tree's default editor.
class TStringEditLink : public IVTEditLink {
public:
    TStringEditLink();
    virtual ~TStringEditLink();
    unsigned long AddRef() override { return ++FRefCount; }
    unsigned long Release() override;
    bool BeginEdit() override;
    bool CancelEdit() override;
    bool EndEdit() override;
    bool PrepareEdit(TBaseDataTree* Tree, PDataNode Node, TColumnIndex Column) override;
    TRect GetBounds() override;
    void ProcessMessage(TMessage& Message) override;
    void SetBounds(TRect R) override;

    // The edit control; assigning another frees the current one first.
    TVTEdit* Edit() const { return FEdit; }
    void SetEdit(TVTEdit* Value);
    TCustomDataStringTree* Tree() const { return FTree; }
    PDataNode Node() const { return FNode; }
    TColumnIndex Column() const { return FColumn; }
    bool Stopping() const { return FStopping; }
    TAlignment Alignment() const { return FAlignment; }

private:
    friend class TVTEdit;
    unsigned long FRefCount = 0;
    TVTEdit* FEdit = nullptr;
    TCustomDataStringTree* FTree = nullptr;
    PDataNode FNode = nullptr;
    TColumnIndex FColumn = NoColumn;
    TAlignment FAlignment = taLeftJustify;
    TRect FTextBounds;
    bool FStopping = false;
};

// The message the edit posts itself to resize after a change on systems that cannot do it at once.
constexpr unsigned WM_VTEDITAUTOSIZE = 0xB7D5;
