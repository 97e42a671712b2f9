#pragma once
// One chain of nodes, each the only child of the one before, in the tree's stream format: the deep-tree
// tests and the benchmarks build their trees far deeper than adding node by node allows.

#include <cstdint>
#include <cstring>
#include <vector>

#include <windows.h>

#include "framework/ComPtr.h"
#include "treeview/BaseDataTree.h"
#include "treeview/TreeDataObject.h"

inline void Put32(std::vector<uint8_t>& B, uint32_t V)
{
    uint8_t b[4];
    std::memcpy(b, &V, 4);
    B.insert(B.end(), b, b + 4);
}

// The chain's Levels nodes in version 2 chunks, all expanded unless Collapsed.
inline void PutChain(std::vector<uint8_t>& b, int Levels, bool Collapsed = false)
{
    for (int level = 0; level < Levels; ++level) {
        uint32_t below = uint32_t(Levels - level - 1) * 33; // the child chunks inside this node's base chunk
        Put32(b, 1);
        Put32(b, 8 + 17 + below);
        Put32(b, 2);
        Put32(b, 17 + below);
        Put32(b, level + 1 < Levels ? 1 : 0);
        Put32(b, 18);
        bool leaf = level + 1 == Levels;
        uint16_t states = vsInitialized | vsVisible | (leaf ? 0 : vsHasChildren);
        if (!leaf && !Collapsed)
            states |= vsExpanded;
        b.push_back(uint8_t(states));
        b.push_back(uint8_t(states >> 8));
        b.push_back(50);
        b.push_back(0);
        b.push_back(0);
        Put32(b, 0);
    }
}

// The chain as pasted tree data; empty when the data object refuses it.
inline TComPtr<IDataObject> ChainData(int Levels, bool Collapsed = false)
{
    std::vector<uint8_t> chain;
    PutChain(chain, Levels, Collapsed);
    TComPtr<IDataObject> data(new TVTDataObject(nullptr, false));
    FORMATETC format{TreeClipboardFormats().TreeData, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
    STGMEDIUM medium{};
    medium.tymed = TYMED_HGLOBAL;
    uint32_t size = uint32_t(chain.size());
    medium.hGlobal = GlobalAlloc(GHND, 4 + size);
    auto* p = static_cast<uint8_t*>(GlobalLock(medium.hGlobal));
    std::memcpy(p, &size, 4);
    std::memcpy(p + 4, chain.data(), size);
    GlobalUnlock(medium.hGlobal);
    if (data->SetData(&format, &medium, TRUE) != S_OK)
        return {};
    return data;
}
