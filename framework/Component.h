#pragma once
// The object model the rest of the program builds on: TObject with a virtual destructor, TPersistent with
// Assign, and TComponent with ownership (an owner frees what it owns) and free-notification (a component
// that refers to another is told before that one goes away).

#include <functional>
#include <vector>

#include "framework/Strings.h"

class TFreeWatch;

class TObject {
public:
    virtual ~TObject() = default;
    // The dynamic class's name as written in the source ("TStringList").
    String ClassName() const;
};

using TNotifyEvent = std::function<void(TObject* Sender)>;

class TPersistent : public TObject {
public:
    // Copies Source into this object; raises EConvertError ("Cannot assign a X to a Y") when neither side
    // knows how.
    virtual void Assign(TPersistent* Source);

protected:
    virtual void AssignTo(TPersistent* Dest);
    virtual String ClassNameForErrors() const { return ClassName(); }
};

enum TOperation { opInsert, opRemove };

enum TComponentStateFlag : unsigned {
    csLoading = 1u << 0,
    csReading = 1u << 1,
    csWriting = 1u << 2,
    csDestroying = 1u << 3,
    csDesigning = 1u << 4,
    csFreeNotification = 1u << 5,
};
using TComponentState = unsigned;

// An owner frees the components it owns when it goes. FreeNotification links two components both ways:
// whichever goes first, the other's Notification hears opRemove before the pointer dangles. The owner
// also hears opInsert and opRemove for what it owns, and passes every notification on to its own
// components.
class TComponent : public TPersistent {
public:
    explicit TComponent(TComponent* AOwner);
    ~TComponent() override;
    TComponent(const TComponent&) = delete;
    TComponent& operator=(const TComponent&) = delete;

    TComponent* Owner() const { return FOwner; }
    int ComponentCount() const { return int(FComponents.size()); }
    // Raises EListError for an index outside 0..ComponentCount()-1.
    TComponent* Components(int Index) const;
    TComponent* FindComponent(const String& AName) const;
    const String& Name() const { return FName; }
    virtual void SetName(const String& NewName);
    TComponentState ComponentState() const { return FComponentState; }
    intptr_t Tag = 0;

    void InsertComponent(TComponent* AComponent);
    void RemoveComponent(TComponent* AComponent);
    void FreeNotification(TComponent* AComponent);
    void RemoveFreeNotification(TComponent* AComponent);
    // Marks the component and everything it owns as being destroyed; the destructor calls it too.
    void Destroying();

protected:
    virtual void Notification(TComponent* AComponent, TOperation Operation);
    // Called after the component's properties were set up by its creator (the form-building code).
    virtual void Loaded();
    void SetComponentState(TComponentState Flags, bool On);
    // Frees the owned components, last first. By the time the base destructor runs, a derived class's own
    // members are gone; a class whose owned components call back into it during their destruction calls
    // this at the start of its own destructor.
    void DestroyComponents();

    friend class TComponentLoader;

private:
    TComponent* FOwner = nullptr;
    std::vector<TComponent*> FComponents;
    std::vector<TComponent*> FFreeNotifies;
    String FName;
    TComponentState FComponentState = 0;
    // The watches of callers that are inside a call out of this component right now (see TFreeWatch).
    mutable TFreeWatch* FWatches = nullptr;
    friend class TFreeWatch;
};

// Tells code that calls out of a component (an event handler, a message, a nested loop, an animation)
// whether the component was freed during the call, so that it touches nothing of it afterwards. It lives on
// the caller's stack and hooks itself into the component's own list: making one costs a few pointer
// writes, no allocation and no lock, so the message dispatch of every control can afford it.
class TFreeWatch {
public:
    explicit TFreeWatch(const TComponent* Watched);
    ~TFreeWatch();
    TFreeWatch(const TFreeWatch&) = delete;
    TFreeWatch& operator=(const TFreeWatch&) = delete;
    bool Gone() const { return FWatched == nullptr; }

private:
    friend class TComponent;
    const TComponent* FWatched;
    TFreeWatch* FPrev = nullptr;
    TFreeWatch* FNext = nullptr;
};

// Calls Loaded on a component and, depth first, on everything it owns, with csLoading set meanwhile.
class TComponentLoader {
public:
    static void BeginLoading(TComponent* Root);
    static void EndLoading(TComponent* Root);
};
