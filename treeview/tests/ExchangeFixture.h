#pragma once
// A string tree whose nodes carry their three cells' texts as plain data, streamed with the nodes: the
// fixture of the clipboard, drag-and-drop and export tests and of the exchange driver.

#include <cstring>
#include <string>
#include <vector>

#include "framework/Forms.h"
#include "treeview/DataStringTree.h"
#include "treeview/DataTreeHeader.h"

struct TExchangeRow {
    wchar_t Cells[3][48];
};

class TExchangeTree : public TDataStringTree {
public:
    explicit TExchangeTree(TComponent* AOwner, bool WithColumns = true) : TDataStringTree(AOwner)
    {
        SetNodeDataSize(int(sizeof(TExchangeRow)));
        OnGetText = [](TBaseDataTree* Sender, PDataNode Node, TColumnIndex Column, TVSTTextType,
                       String& Text) {
            auto* row = Sender->GetNodeData<TExchangeRow>(Node);
            Text = row->Cells[Column < 0 ? 0 : Column % 3];
        };
        OnSaveNode = [](TBaseDataTree* Sender, PDataNode Node, TStream& Stream) {
            Stream.WriteBuffer(Sender->GetNodeData(Node), int32_t(sizeof(TExchangeRow)));
        };
        OnLoadNode = [](TBaseDataTree* Sender, PDataNode Node, TStream& Stream) {
            Stream.ReadBuffer(Sender->GetNodeData(Node), int32_t(sizeof(TExchangeRow)));
        };
        if (WithColumns) {
            static const wchar_t* const Captions[3] = {L"Name", L"Value, with comma", L"Note \"q\""};
            for (const wchar_t* caption : Captions) {
                TDataTreeColumn* column = Header().Columns().Add();
                column->SetText(caption);
                column->SetWidth(120);
            }
            Header().SetOptions(Header().Options() | hoVisible);
        }
    }
    PDataNode Add(PDataNode Parent, const String& A, const String& B = {}, const String& C = {})
    {
        PDataNode node = AddChild(Parent);
        auto* row = GetNodeData<TExchangeRow>(node);
        const String* cells[3] = {&A, &B, &C};
        for (int i = 0; i < 3; ++i)
            wcsncpy(row->Cells[i], cells[i]->c_str(), 47);
        return node;
    }
    String Cell(PDataNode Node, int Column) { return GetNodeData<TExchangeRow>(Node)->Cells[Column]; }
    // Every node as "level:name" in tree order, for comparing structures.
    std::vector<std::string> Outline()
    {
        std::vector<std::string> result;
        for (PDataNode n = GetFirstNoInit(); n; n = GetNextNoInit(n)) {
            std::string line = std::to_string(GetNodeLevel(n)) + ":";
            for (wchar_t c : Cell(n, 0))
                line += char(c < 128 ? c : '?');
            result.push_back(line);
        }
        return result;
    }
    using TBaseDataTree::DispatchExchange;
};

// The export sample: columns, three levels, checked, pressed and hidden nodes, and texts with markup
// characters, separators, quotes and line breaks.
inline void FillExportSample(TExchangeTree& Tree)
{
    PDataNode alpha = Tree.Add(nullptr, L"Alpha <b>", L"1 & 2", L"say \"hi\"");
    PDataNode beta = Tree.Add(alpha, L"Beta, comma", L"line1\r\nline2", L"plain");
    Tree.Add(beta, L"Gamma", L"x;y", L"caf\u00E9 \u8BED");
    PDataNode hidden = Tree.Add(alpha, L"Hidden", L"h", L"h");
    Tree.Add(nullptr, L"Delta", L"", L"last 'one'");
    Tree.SetNodeVisible(hidden, false);
    alpha->CheckState = csCheckedNormal;
    beta->CheckState = csUncheckedNormal;
    Tree.GetNext(beta)->CheckState = csCheckedNormal;
    hidden->CheckState = csCheckedPressed;
    Tree.FullExpand();
}
