// The object model: class names, Assign, component ownership, free-notification and the free watches of
// code that calls out of a component.

#include "framework/Component.h"

#include <cxxabi.h>

#include <algorithm>
#include <cstdlib>
#include <typeinfo>

#include "framework/Exceptions.h"

// Lifetime, naming and assignment for the object model rest on links kept in pairs. Ownership is
// an entry in the owner's list plus a back pointer in the owned component, and free-notification
// is one entry in each partner's list. Destruction marks the life record dead, flags the owned
// tree, tells the partners, frees the owned components and then leaves the owner. Loading sets
// csLoading down the tree and clears it through Loaded, while Route decides where an exception
// caught around handler code goes.
String TObject::ClassName() const
{
    const char* mangled = typeid(*this).name();
    int status = 0;
    // The demangler allocates its result with malloc, so the text is copied into name before it is
    // freed; when demangling fails, the mangled name serves instead.
    char* plain = abi::__cxa_demangle(mangled, nullptr, nullptr, &status);
    std::string name = status == 0 && plain ? plain : mangled;
    std::free(plain);
    // Namespaces are not part of the name users see in messages.
    size_t colon = name.rfind("::");
    // "ns::TFoo" has its last "::" at 2, so four characters go and "TFoo" remains. A template name
    // stays whole, since the last "::" may lie inside an argument: "TBox<ns::TItem>" would be cut
    // to "TItem>".
    if (colon != std::string::npos && name.find('<') == std::string::npos)
        name.erase(0, colon + 2);
    return String(name.begin(), name.end());
}

void TPersistent::Assign(TPersistent* Source)
{
    if (Source) {
        Source->AssignTo(this);
        return;
    }
    // Naming this object as its own destination stands for a nil source, which the base AssignTo
    // reports as "nil".
    AssignTo(this);
}

void TPersistent::AssignTo(TPersistent* Dest)
{
    String source = ClassNameForErrors();
    String dest = Dest ? Dest->ClassNameForErrors() : String(L"nil");
    if (Dest == this)
        source = L"nil";
    throw EConvertError(L"Cannot assign a " + source + L" to a " + dest);
}

TComponent::TComponent(TComponent* AOwner)
{
    if (AOwner)
        AOwner->InsertComponent(this);
}

TComponent::~TComponent()
{
    AnnounceGone();
    DestroyComponents();
    if (FOwner)
        FOwner->RemoveComponent(this);
    // A watch made while we were being taken apart (a handler of something we owned) learns it too.
    EndLife();
}

void TComponent::AnnounceGone()
{
    // Whoever called out of us or remembers us learns now that we went: nothing of ours is touched after
    // the call returns, and a remembered reference reads as empty.
    EndLife();
    Destroying();
    // Tell everyone who refers to us, then forget them; each may ask to be removed while we loop.
    while (!FFreeNotifies.empty()) {
        TComponent* other = FFreeNotifies.back();
        FFreeNotifies.pop_back();
        auto& theirs = other->FFreeNotifies;
        theirs.erase(std::remove(theirs.begin(), theirs.end(), this), theirs.end());
        other->Notification(this, opRemove);
    }
}

// Leaves FOwner null, so the destructor that runs later does not call the owner again.
void TComponent::Withdraw()
{
    AnnounceGone();
    if (FOwner)
        FOwner->RemoveComponent(this);
}

void TComponent::EndLife() noexcept
{
    if (TComponentLife* life = FLife) {
        // Cleared before the release, so a second call finds nothing to do unless a new watch has
        // made another record.
        FLife = nullptr;
        life->Alive = false;
        TComponentLife::Release(life);
    }
}

TComponentLife* TComponent::TakeLife() const
{
    // A new record starts with the component's own count, so the first caller brings Refs to 2.
    if (!FLife)
        FLife = new TComponentLife;
    return TComponentLife::Take(FLife);
}

void TComponent::Destroying()
{
    if (FComponentState & csDestroying)
        return;
    FComponentState |= csDestroying;
    for (TComponent* c : FComponents)
        c->Destroying();
}

TComponent* TComponent::Components(int Index) const
{
    if (Index < 0 || Index >= ComponentCount())
        throw EListError(L"List index out of bounds (" + std::to_wstring(Index) + L")");
    return FComponents[size_t(Index)];
}

void TComponent::DestroyComponents()
{
    while (!FComponents.empty()) {
        TComponent* last = FComponents.back();
        // Unlinking first clears the component's FOwner, so its destructor does not come back to
        // this list.
        RemoveComponent(last);
        delete last;
    }
}

TComponent* TComponent::FindComponent(const String& AName) const
{
    if (AName.empty())
        return nullptr;
    for (TComponent* c : FComponents)
        if (SameText(c->FName, AName))
            return c;
    return nullptr;
}

void TComponent::SetName(const String& NewName)
{
    // Without this case, a change of letter case alone would find this very component below and
    // raise as a duplicate.
    if (SameText(NewName, FName)) {
        FName = NewName;
        return;
    }
    if (FOwner && !NewName.empty() && FOwner->FindComponent(NewName))
        throw EInvalidOperation(L"A component named " + NewName + L" already exists");
    FName = NewName;
}

void TComponent::InsertComponent(TComponent* AComponent)
{
    if (!AComponent || AComponent->FOwner == this)
        return;
    // Checked before the old owner lets go, so a name clash leaves the ownership as it was.
    if (!AComponent->FName.empty() && FindComponent(AComponent->FName))
        throw EInvalidOperation(L"A component named " + AComponent->FName + L" already exists");
    if (AComponent->FOwner)
        AComponent->FOwner->RemoveComponent(AComponent);
    FComponents.push_back(AComponent);
    AComponent->FOwner = this;
    // When called from the TComponent constructor, the derived parts of AComponent are not built
    // yet, so a Notification override may use it only as a TComponent.
    Notification(AComponent, opInsert);
}

void TComponent::RemoveComponent(TComponent* AComponent)
{
    auto it = std::find(FComponents.begin(), FComponents.end(), AComponent);
    if (it == FComponents.end())
        return;
    Notification(AComponent, opRemove);
    // The notification may have reshuffled the list; look the component up again.
    it = std::find(FComponents.begin(), FComponents.end(), AComponent);
    if (it != FComponents.end())
        FComponents.erase(it);
    AComponent->FOwner = nullptr;
}

void TComponent::FreeNotification(TComponent* AComponent)
{
    if (!AComponent || AComponent == this)
        return;
    if (std::find(FFreeNotifies.begin(), FFreeNotifies.end(), AComponent) == FFreeNotifies.end()) {
        FFreeNotifies.push_back(AComponent);
        // The mutual call ends by itself: A lists B, B lists A, and the call back to A finds B
        // already listed.
        AComponent->FreeNotification(this);
    }
    FComponentState |= csFreeNotification;
}

void TComponent::RemoveFreeNotification(TComponent* AComponent)
{
    auto& mine = FFreeNotifies;
    mine.erase(std::remove(mine.begin(), mine.end(), AComponent), mine.end());
    if (AComponent) {
        auto& theirs = AComponent->FFreeNotifies;
        theirs.erase(std::remove(theirs.begin(), theirs.end(), this), theirs.end());
    }
}

void TComponent::Notification(TComponent* AComponent, TOperation Operation)
{
    if (Operation == opRemove && AComponent)
        RemoveFreeNotification(AComponent);
    // Iterates over a copy, because a notified component may insert or remove components here.
    for (TComponent* c : std::vector<TComponent*>(FComponents))
        c->Notification(AComponent, Operation);
}

void TComponent::Loaded()
{
    // An override has to call this one, or csLoading stays set.
    FComponentState &= ~csLoading;
}

void TComponent::SetComponentState(TComponentState Flags, bool On)
{
    if (On)
        FComponentState |= Flags;
    else
        FComponentState &= ~Flags;
}

void TComponentLoader::BeginLoading(TComponent* Root)
{
    Root->SetComponentState(csLoading, true);
    for (TComponent* c : Root->FComponents)
        BeginLoading(c);
}

void TComponentLoader::EndLoading(TComponent* Root)
{
    // Owned components finish first, so a component's Loaded can rely on theirs having run.
    for (TComponent* c : std::vector<TComponent*>(Root->FComponents))
        EndLoading(c);
    Root->Loaded();
}

void THandlerEntry::Route(TObject* Sender)
{
    // Rethrows the exception in flight, which is valid only while a catch block is handling one,
    // as in THandlerEntry::Run.
    if (!FRouter)
        throw;
    FRouter(Sender);
}
