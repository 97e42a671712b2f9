// Where the tree's window messages for data exchange arrive: the clipboard commands and the
// accessibility requests. Part of TBaseDataTree; the handlers live in the files of their concern.

#include <windows.h>

#include <commctrl.h>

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
