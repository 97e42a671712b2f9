#pragma once
// Keeping a reference from one object to a component it does not own so that it never dangles: a watched
// reference (TComponentRef) that reads as empty once its component went, and ReferTo for a property
// linked by free notification (the referring component's Notification clears it on opRemove).

#include <type_traits>

#include "framework/Component.h"

// What a component (or a loop, or a drag) remembers of another across a call into handler code: the control
// to give the focus back to, the menu whose Popup runs, the control the mouse is over. It holds a count on
// the component's life record, so once the component goes (or starts going) it reads as nullptr, never as
// a pointer to freed memory. Set it like a pointer; read it through Get() or as a T*.
template <class T> class TComponentRef {
public:
    TComponentRef() = default;
    TComponentRef(T* Value) { Set(Value); }
    TComponentRef(const TComponentRef& Other)
        : FObject(Other.FObject), FLife(TComponentLife::Take(Other.FLife))
    {
    }
    TComponentRef& operator=(const TComponentRef& Other)
    {
        if (this != &Other) {
            TComponentLife* life = TComponentLife::Take(Other.FLife);
            TComponentLife::Release(FLife);
            FObject = Other.FObject;
            FLife = life;
        }
        return *this;
    }
    TComponentRef& operator=(T* Value)
    {
        Set(Value);
        return *this;
    }
    ~TComponentRef() { TComponentLife::Release(FLife); }

    // The component while it lives and is not being destroyed; nullptr otherwise.
    T* Get() const
    {
        if (!FLife || !FLife->Alive)
            return nullptr;
        if (static_cast<const TComponent*>(FObject)->ComponentState() & csDestroying)
            return nullptr;
        return FObject;
    }
    operator T*() const { return Get(); }
    T* operator->() const { return Get(); }
    // True when it was set to a component that has gone since (an empty reference is not gone).
    bool Gone() const { return FLife && !Get(); }
    void Clear() { Set(nullptr); }
    // Whether it was set to Component, gone or not: for the component's own destructor, which lets go of
    // what refers to it while it is already being taken apart.
    // Component may be named by any of its classes (a Notification hears a TComponent*).
    template <class U> bool SetTo(const U* Component) const
    {
        return FLife && static_cast<const TComponent*>(FObject) == static_cast<const TComponent*>(Component);
    }

private:
    void Set(T* Value)
    {
        TComponentLife* life = Value ? static_cast<const TComponent*>(Value)->TakeLife() : nullptr;
        TComponentLife::Release(FLife);
        FObject = Value;
        FLife = life;
    }

    T* FObject = nullptr;
    TComponentLife* FLife = nullptr;
};

// Points Self's Field at Value, linking Self to Value by free notification and dropping its link to the
// one Field named before.
template <class T> void ReferTo(TComponent& Self, T*& Field, std::type_identity_t<T>* Value)
{
    if (Field)
        Field->RemoveFreeNotification(&Self);
    Field = Value;
    if (Value)
        Value->FreeNotification(&Self);
}
