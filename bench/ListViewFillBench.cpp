// Filling a report-style list view row by row, as a dialog fills its lists, and the paint that shows the
// rows: the system's own list (the floor) against the same list under the skin's list view adapter, whose
// scroll bars the skin draws. Rows per second; the two run side by side in each repetition.

#include <benchmark/benchmark.h>

#include <windows.h>

#include <commctrl.h>

#include <memory>
#include <string>

#include "skin/window_skinning/acAdapters.h"
#include "skin/window_skinning/acListViewWnd.h"
#include "skin/window_skinning/tests/ScrollTestSkin.h"

namespace {

constexpr int Rows = 100;

// A shown top-level window off screen with a report list of three columns in it.
struct TListWindow {
    HWND Top = CreateWindowExW(0, L"STATIC", L"", WS_POPUP | WS_VISIBLE, -3000, -3000, 500, 400, nullptr,
                               nullptr, nullptr, nullptr);
    HWND List = nullptr;
    TListWindow()
    {
        InitCommonControls();
        List = CreateWindowExW(WS_EX_CLIENTEDGE, WC_LISTVIEWW, L"", WS_CHILD | WS_VISIBLE | LVS_REPORT, 10, 10,
                               300, 200, Top, nullptr, nullptr, nullptr);
        const wchar_t* names[] = {L"Program", L"Address", L"Port"};
        for (int i = 0; i < 3; ++i) {
            LVCOLUMNW c{};
            c.mask = LVCF_TEXT | LVCF_WIDTH;
            c.cx = 90;
            c.pszText = const_cast<wchar_t*>(names[i]);
            SendMessageW(List, LVM_INSERTCOLUMNW, WPARAM(i), LPARAM(&c));
        }
    }
    ~TListWindow() { DestroyWindow(Top); }
    TListWindow(const TListWindow&) = delete;
    TListWindow& operator=(const TListWindow&) = delete;

    void Fill()
    {
        for (int i = 0; i < Rows; ++i) {
            std::wstring program = L"program" + std::to_wstring(i) + L".exe";
            std::wstring address = L"10.0.0." + std::to_wstring(i);
            LVITEMW item{};
            item.mask = LVIF_TEXT;
            item.iItem = i;
            item.pszText = program.data();
            const int at = int(SendMessageW(List, LVM_INSERTITEMW, 0, LPARAM(&item)));
            item.iItem = at;
            item.iSubItem = 1;
            item.pszText = address.data();
            SendMessageW(List, LVM_SETITEMTEXTW, WPARAM(at), LPARAM(&item));
            item.iSubItem = 2;
            item.pszText = const_cast<wchar_t*>(L"443");
            SendMessageW(List, LVM_SETITEMTEXTW, WPARAM(at), LPARAM(&item));
        }
        UpdateWindow(List);
    }
};

void BM_ListViewFill(benchmark::State& State)
{
    const bool skinned = State.range(0) != 0;
    TScrollTestSkin skin;
    InitAdapters();
    TListWindow w;
    std::unique_ptr<TacListViewWnd> adapter;
    if (skinned)
        adapter.reset(new TacListViewWnd(w.List, nullptr, skin.M.get(), L"EDIT"));
    for (auto _ : State) {
        w.Fill();
        State.PauseTiming();
        SendMessageW(w.List, LVM_DELETEALLITEMS, 0, 0);
        UpdateWindow(w.List);
        State.ResumeTiming();
    }
    State.SetItemsProcessed(State.iterations() * Rows);
    State.SetLabel(skinned ? "skinned" : "system");
    adapter.reset();
}

BENCHMARK(BM_ListViewFill)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

} // namespace
