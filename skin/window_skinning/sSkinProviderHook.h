#pragma once
// How the form skin provider and the frame adapter stand in front of a framework control's WindowProc:
// the entry they install forwards to what it replaced once its owner is gone, so a hook installed later by
// someone else is never overwritten, and the chain unwinds in reverse order of installation.

#include <memory>

#include "framework/Controls.h"

template <class TOwner> struct TacMethodLink {
    TOwner* Owner = nullptr;
    TControl* Control = nullptr;
    TWndMethod Old;
};

template <class TOwner> struct TacMethodThunk {
    std::shared_ptr<TacMethodLink<TOwner>> Link;
    void operator()(TMessage& Message) const
    {
        const std::shared_ptr<TacMethodLink<TOwner>> l = Link; // this thunk may be replaced below
        if (l->Owner) {
            l->Owner->NewWndProc(Message);
            return;
        }
        // A forwarding entry steps out as soon as it is on top again.
        if (l->Control) {
            const auto* top = l->Control->WindowProc.template target<TacMethodThunk>();
            if (top && top->Link == l) {
                l->Control->WindowProc = l->Old;
                l->Control = nullptr;
            }
        }
        if (l->Old)
            l->Old(Message);
    }
};

template <class TOwner>
std::shared_ptr<TacMethodLink<TOwner>> InstallMethodHook(TOwner* Owner, TControl* Control)
{
    auto link = std::make_shared<TacMethodLink<TOwner>>();
    link->Owner = Owner;
    link->Control = Control;
    link->Old = Control->WindowProc;
    Control->WindowProc = TacMethodThunk<TOwner>{link};
    return link;
}

// Gives the control its old WindowProc back when the entry is on top; otherwise the entry stays and
// forwards until whatever was installed after it has gone. A control being destroyed is not touched: when
// its owned components go, its own members may be gone already.
template <class TOwner> void RemoveMethodHook(std::shared_ptr<TacMethodLink<TOwner>>& Link)
{
    if (!Link)
        return;
    Link->Owner = nullptr;
    if (Link->Control && (Link->Control->ComponentState() & csDestroying))
        Link->Control = nullptr;
    if (Link->Control) {
        const auto* top = Link->Control->WindowProc.template target<TacMethodThunk<TOwner>>();
        if (top && top->Link == Link) {
            Link->Control->WindowProc = Link->Old;
            Link->Control = nullptr;
        }
    }
    Link.reset();
}
