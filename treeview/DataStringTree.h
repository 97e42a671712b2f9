#pragma once
// The tree with a text per cell, as the firewall's windows place it on their forms. The texts themselves
// are asked from the application; this layer adds the per-node internal value the text code keeps and the
// options with the string options.

#include "treeview/BaseDataTree.h"

class TCustomDataStringTree : public TBaseDataTree {
public:
    explicit TCustomDataStringTree(TComponent* AOwner);
    TCustomStringTreeOptions& TreeOptions() const
    {
        return static_cast<TCustomStringTreeOptions&>(*FOptions);
    }
    // Offset of the 32-bit internal value every node carries for the text code.
    uint32_t InternalDataOffset() const { return FInternalDataOffset; }

private:
    uint32_t FInternalDataOffset;
};

class TDataStringTree : public TCustomDataStringTree {
public:
    using TCustomDataStringTree::TCustomDataStringTree;

protected:
    const wchar_t* WindowClassName() const override { return L"TDataStringTree"; }
};
