// Incremental search: typing jumps to the next node whose text starts with the typed characters.
// Part of TBaseDataTree (BaseDataTree.h); the string tree answers the text comparison.
#include <windows.h>

#include "treeview/BaseDataTree.h"

void TBaseDataTree::SetIncrementalSearch(TVTIncrementalSearch Value)
{
    if (Value == FIncrementalSearch)
        return;
    FIncrementalSearch = Value;
    if (Value == isNone) {
        StopTimer(SearchTimer);
        ResetSearch();
    }
}

void TBaseDataTree::ResetSearch()
{
    FSearchBuffer.clear();
    FLastSearchNode = nullptr;
}

int TBaseDataTree::DoIncrementalSearch(PDataNode Node, const String& Text)
{
    int result = 0;
    if (OnIncrementalSearch)
        Fire(OnIncrementalSearch, this, Node, Text, result);
    return result;
}

void TBaseDataTree::ProcessSearchKey(wchar_t Key)
{
    StopTimer(SearchTimer);
    if (FIncrementalSearch == isNone)
        return;
    if (Key) {
        DoStateChange(TS(tsIncrementalSearching));
        // WM_CHAR already carries the UTF-16 unit of the keyboard layout: taken as it is, Cyrillic and
        // German letters match; decoding its low byte again through a code page would garble them.
        wchar_t newChar = Key;
        bool previous = newChar == 8;
        if (!previous || !FSearchBuffer.empty()) {
            PDataNode start = nullptr;
            if (IncrementalSearchStart == ssFocusedNode)
                start = FFocusedNode;
            else if (IncrementalSearchStart == ssLastHit)
                start = FLastSearchNode;
            if (start && FIncrementalSearch == isInitializedOnly && !(start->States & vsInitialized))
                start = nullptr;
            if (start && FIncrementalSearch == isVisibleOnly && !GetNodeFullyVisible(start))
                start = nullptr;
            PDataNode stop = start;
            bool forward = (IncrementalSearchDirection == sdForward) != previous;
            bool singleLetter = FSearchBuffer.size() == 1 && !previous && FSearchBuffer[0] == newChar;
            if (singleLetter && start && DoIncrementalSearch(start, FSearchBuffer + newChar) == 0)
                singleLetter = false;
            // The handler took the start away: the search begins again from the top.
            if (start && !Stands(start))
                start = stop = nullptr;
            auto step = [&](PDataNode N) -> PDataNode {
                switch (FIncrementalSearch) {
                case isInitializedOnly:
                    return forward ? GetNextNoInit(N) : GetPreviousNoInit(N);
                case isVisibleOnly:
                    return forward ? GetNextVisible(N, true) : GetPreviousVisible(N, true);
                default:
                    return forward ? GetNext(N) : GetPrevious(N);
                }
            };
            auto wrap = [&]() -> PDataNode {
                switch (FIncrementalSearch) {
                case isInitializedOnly:
                    return forward ? GetFirstNoInit() : GetLastNoInit();
                case isVisibleOnly:
                    return forward ? GetFirstVisible(nullptr, true) : GetLastVisible(nullptr, true);
                default:
                    return forward ? GetFirst() : GetLast();
                }
            };
            PDataNode run = start;
            if (FSearchBuffer.empty() || !start || singleLetter || previous) {
                run = start ? step(start) : nullptr;
                if (!run)
                    run = wrap();
            }
            if (run) {
                String newText;
                if (singleLetter)
                    newText = FSearchBuffer;
                else if (previous) {
                    FSearchBuffer.pop_back();
                    newText = FSearchBuffer;
                } else
                    newText = FSearchBuffer + newChar;
                PDataNode first = run;
                bool found = false;
                // Each node is tried at most once: the walk wraps around the end once and stops where
                // it began.
                for (;;) {
                    int answer = DoIncrementalSearch(run, newText);
                    // The handler freed the node it was asked about: there is no match to go to, and no
                    // place to step on from.
                    if (!Stands(run)) {
                        run = nullptr;
                        break;
                    }
                    if (answer == 0) {
                        found = true;
                        break;
                    }
                    // The marks the walk stops at were taken away: it stops when it comes round to here.
                    if (!Stands(first))
                        first = run;
                    if (stop && !Stands(stop))
                        stop = nullptr;
                    run = step(run);
                    if (!run)
                        run = wrap();
                    if (!run || run == stop || run == first)
                        break;
                }
                if (found) {
                    ClearSelection();
                    FSearchBuffer = newText;
                    FLastSearchNode = run;
                    SetFocusedNode(run);
                    // The focus handlers may have deleted the match.
                    if (Stands(run))
                        SetNodeSelected(run, true);
                } else if (run && DoIncrementalSearch(run, newText) != 0)
                    MessageBeep(0);
            }
        }
    }
    StartTimer(SearchTimer, IncrementalSearchTimeout);
}
