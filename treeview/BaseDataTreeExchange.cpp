// Where the tree's window messages for data exchange arrive: the clipboard commands, the edit and
// drag-expand timers, the hint requests and the accessibility requests. Part of TBaseDataTree; the handlers
// live in the files of their concern.

#include <windows.h>

#include <commctrl.h>

#include <algorithm>

#include "framework/Messages.h"

#include "treeview/BaseDataTreeExchange.h"

bool TBaseDataTree::DispatchExchange(TMessage& Message)
{
    switch (Message.Msg) {
    case WM_COPY:
        CopyToClipBoard();
        break;
    case WM_CUT:
        CutToClipBoard();
        break;
    case WM_PASTE:
        PasteFromClipboard();
        break;
    case WM_TIMER:
        if (Message.WParam == EditTimer)
            StartEdit();
        else if (Message.WParam == ExpandTimer)
            ExpandOnDragHover();
        else
            return false;
        break;
    case CM_HINTSHOW:
        CMHintShow(Message);
        return true;
    case CM_HINTSHOWPAUSE:
        CMHintShowPause(Message);
        return true;
    case CM_MOUSELEAVE:
        // The next hint over this tree is asked for afresh; the leave goes on to the mouse handling.
        FExchange->LastHintRect = TRect();
        DoStateChange(0, TS(tsHint));
        return false;
    case WM_GETOBJECT:
        WMGetObject(Message);
        return true;
    case TVM_GETITEMW:
        TVMGetItem(Message);
        return true;
    case TVM_GETITEMRECT:
        TVMGetItemRect(Message);
        return true;
    case TVM_GETNEXTITEM:
        TVMGetNextItem(Message);
        return true;
    default:
        return false;
    }
    Message.Result = 0;
    return true;
}

void TBaseDataTree::ForgetExchangeNode(PDataNode Node)
{
    if (FExchange->HintData.Node == Node)
        FExchange->HintData.Node = nullptr;
    auto& drag = FExchange->DragSelection;
    if (!drag.empty())
        drag.erase(std::remove(drag.begin(), drag.end(), Node), drag.end());
}
