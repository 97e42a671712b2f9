#pragma once
// Keeping a reference from one component to another it does not own, linked by free notification so that
// it never dangles (the referring component's Notification clears it on opRemove).

#include <type_traits>

#include "framework/Component.h"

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
