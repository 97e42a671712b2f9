// A command-line driver of the tree's data exchange for the Linux-side interoperability tests: it writes
// the exports of a sample tree, puts a sample tree's nodes on the clipboard and pastes them in a second
// process, and serves a tree window to a separate accessibility client (and is that client).

#include <windows.h>

#include <commctrl.h>
#include <oleacc.h>

#include <cstdio>
#include <string>

#include "framework/ComPtr.h"
#include "treeview/TreeAccessibility.h"
#include "treeview/tests/ExchangeFixture.h"

namespace {

const wchar_t* const DoneEvent = L"Local\\TreeExchangeDriverDone";

bool WriteFileBytes(const String& Path, const void* Data, size_t Size)
{
    FILE* f = _wfopen(Path.c_str(), L"wb");
    if (!f)
        return false;
    bool ok = fwrite(Data, 1, Size, f) == Size;
    return fclose(f) == 0 && ok;
}

std::string Utf8(const String& S)
{
    int n = WideCharToMultiByte(CP_UTF8, 0, S.data(), int(S.size()), nullptr, 0, nullptr, nullptr);
    std::string r(size_t(std::max(n, 0)), '\0');
    if (n > 0)
        WideCharToMultiByte(CP_UTF8, 0, S.data(), int(S.size()), r.data(), n, nullptr, nullptr);
    return r;
}

// Pumps messages (the clipboard renders from here) until the done event is set or a minute passes.
void ServeUntilDone()
{
    HANDLE done = CreateEventW(nullptr, TRUE, FALSE, DoneEvent);
    DWORD start = GetTickCount();
    while (GetTickCount() - start < 60000) {
        DWORD r = MsgWaitForMultipleObjects(1, &done, FALSE, 500, QS_ALLINPUT);
        if (r == WAIT_OBJECT_0)
            break;
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
    }
    CloseHandle(done);
}

void SignalDone()
{
    if (HANDLE done = OpenEventW(EVENT_MODIFY_STATE, FALSE, DoneEvent)) {
        SetEvent(done);
        CloseHandle(done);
    }
}

int Export(const String& Dir)
{
    TExchangeTree tree(nullptr);
    FillExportSample(tree);
    std::string html = tree.ContentToHTML(tstAll, L"Sample <tree>");
    std::string rtf = tree.ContentToRTF(tstAll);
    std::string csv = tree.ContentToText(tstAll, ",");
    std::string tabbed = tree.ContentToText(tstAll, "\t");
    String unicode = tree.ContentToUnicode(tstAll, L",");
    std::string acp = std::to_string(GetACP());
    bool ok = WriteFileBytes(Dir + L"\\tree.html", html.data(), html.size()) &&
              WriteFileBytes(Dir + L"\\tree.rtf", rtf.data(), rtf.size()) &&
              WriteFileBytes(Dir + L"\\tree.csv", csv.data(), csv.size()) &&
              WriteFileBytes(Dir + L"\\tree.txt", tabbed.data(), tabbed.size()) &&
              WriteFileBytes(Dir + L"\\tree.utf16", unicode.data(), unicode.size() * sizeof(wchar_t)) &&
              WriteFileBytes(Dir + L"\\acp.txt", acp.data(), acp.size());
    return ok ? 0 : 1;
}

void OfferEverything(TExchangeTree& Tree)
{
    for (const wchar_t* f :
         {L"Tree View Data", L"HTML Format", L"Rich Text Format", L"CSV", L"Unicode text", L"Plain text"})
        Tree.ClipboardFormats().Add(f);
}

int Copy(bool Cut)
{
    TExchangeTree tree(nullptr);
    FillExportSample(tree);
    OfferEverything(tree);
    tree.TreeOptions().SetSelectionOptions(tree.TreeOptions().SelectionOptions() | toMultiSelect);
    // Alpha with its subtree and Delta.
    tree.SetSelected(tree.GetFirst(), true);
    tree.SetSelected(tree.GetLastChild(nullptr), true);
    if (Cut)
        tree.CutToClipBoard();
    else
        tree.CopyToClipBoard();
    printf("%s %u\n", tree.TreeStates() & TS(tsCopyPending, tsCutPending) ? "ready" : "failed",
           tree.CutCopyCount());
    fflush(stdout);
    ServeUntilDone();
    // A cut pasted in another process leaves the nodes here.
    printf("left %u\n", tree.TotalCount());
    return 0;
}

std::string ClipboardBytes(UINT Format, bool Wide)
{
    std::string result;
    HANDLE h = GetClipboardData(Format);
    if (!h)
        return "<none>";
    SIZE_T size = GlobalSize(h);
    const char* p = static_cast<const char*>(GlobalLock(h));
    if (!p)
        return "<none>";
    if (Wide) {
        String text(reinterpret_cast<const wchar_t*>(p),
                    wcsnlen(reinterpret_cast<const wchar_t*>(p), size / 2));
        result = Utf8(text);
    } else
        result.assign(p, strnlen(p, size));
    GlobalUnlock(h);
    return result;
}

int Paste(const String& Dir)
{
    TExchangeTree tree(nullptr);
    TComPtr<IDataObject> data;
    if (OleGetClipboard(data.Out()) != S_OK)
        return 2;
    // The clipboard's tree lives in another process: it is never named as a source here.
    bool foreignSource = tree.GetTreeFromDataObject(data.Get()) == nullptr;
    bool pasted = tree.PasteFromClipboard();
    std::string outline;
    for (PDataNode n = tree.GetFirstNoInit(); n; n = tree.GetNextNoInit(n)) {
        outline += std::to_string(tree.GetNodeLevel(n));
        for (int c = 0; c < 3; ++c)
            outline += "\t" + Utf8(tree.Cell(n, c));
        outline += "\n";
    }
    std::string status = std::string(foreignSource ? "foreign" : "local") + (pasted ? " pasted" : " refused");
    bool ok = WriteFileBytes(Dir + L"\\pasted.txt", outline.data(), outline.size()) &&
              WriteFileBytes(Dir + L"\\status.txt", status.data(), status.size());
    if (OpenClipboard(nullptr)) {
        std::string unicode = ClipboardBytes(CF_UNICODETEXT, true);
        std::string text = ClipboardBytes(CF_TEXT, false);
        std::string csv = ClipboardBytes(TreeClipboardFormats().Csv, false);
        std::string html = ClipboardBytes(TreeClipboardFormats().Html, false);
        std::string rtf = ClipboardBytes(TreeClipboardFormats().Rtf, false);
        CloseClipboard();
        ok = ok && WriteFileBytes(Dir + L"\\clip_unicode.txt", unicode.data(), unicode.size()) &&
             WriteFileBytes(Dir + L"\\clip_text.txt", text.data(), text.size()) &&
             WriteFileBytes(Dir + L"\\clip_csv.txt", csv.data(), csv.size()) &&
             WriteFileBytes(Dir + L"\\clip_html.txt", html.data(), html.size()) &&
             WriteFileBytes(Dir + L"\\clip_rtf.rtf", rtf.data(), rtf.size());
    }
    SignalDone();
    return ok ? 0 : 1;
}

} // namespace

int wmain(int argc, wchar_t** argv)
{
    OleInitialize(nullptr);
    String mode = argc > 1 ? argv[1] : L"";
    int result = 64;
    try {
        if (mode == L"export" && argc > 2)
            result = Export(argv[2]);
        else if (mode == L"copy" || mode == L"cut")
            result = Copy(mode == L"cut");
        else if (mode == L"paste" && argc > 2)
            result = Paste(argv[2]);
        else
            fprintf(stderr, "usage: treexchg export|paste <dir> | copy | cut\n");
    } catch (const Exception& E) {
        fprintf(stderr, "error: %s\n", Utf8(E.Message).c_str());
        result = 3;
    }
    OleUninitialize();
    return result;
}
