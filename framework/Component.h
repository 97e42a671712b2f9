#pragma once
// The object model the rest of the program builds on: TObject with a virtual destructor, TPersistent with
// Assign, and TComponent with ownership (an owner frees what it owns) and free-notification (a component
// that refers to another is told before that one goes away).

#include <functional>
#include <type_traits>
#include <utility>
#include <vector>

#include "framework/Event.h"
#include "framework/Strings.h"

class TFreeWatch;
class THandlerEntry;

// Whether a component still lives, kept apart from it: the component and everyone who watches it each hold
// one count, and the record goes with the last. So a watcher asks it safely whenever it likes, and the
// component, when it goes, writes into nothing but the record: a watcher whose frame was abandoned without
// running its destructor (a fault swallowed in a system callback) merely keeps a few bytes alive.
struct TComponentLife {
    bool Alive = true;
    unsigned Refs = 1;
    static TComponentLife* Take(TComponentLife* Life)
    {
        if (Life)
            ++Life->Refs;
        return Life;
    }
    static void Release(TComponentLife* Life)
    {
        if (Life && --Life->Refs == 0)
            delete Life;
    }
};

// The key of the framework's events: only THandlerEntry makes one, so only it can call them.
class THandlerKey {
    THandlerKey() = default;
    friend class THandlerEntry;
};
template <class Signature> using TFrameworkEvent = TEventOf<THandlerKey, Signature>;

class TObject {
public:
    virtual ~TObject() = default;
    // The dynamic class's name as written in the source ("TStringList").
    String ClassName() const;
};

using TNotifyEvent = TFrameworkEvent<void(TObject* Sender)>;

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
    // What the destructor does first, ahead of it: whoever watches or refers to us learns that we went, and
    // our owner forgets us. For a component whose own code is still on the stack when it is freed and that
    // runs its destructor once that code has returned; the destructor does the rest.
    void Withdraw();

    friend class TComponentLoader;

private:
    TComponent* FOwner = nullptr;
    std::vector<TComponent*> FComponents;
    std::vector<TComponent*> FFreeNotifies;
    String FName;
    TComponentState FComponentState = 0;
    // Made when the component is first watched or referred to (see TFreeWatch, TComponentRef).
    mutable TComponentLife* FLife = nullptr;
    // Marks the life record gone and lets go of the component's count.
    void EndLife() noexcept;
    void AnnounceGone();

public:
    // The component's life record, made on first use, with one more count taken for the caller.
    TComponentLife* TakeLife() const;
};

// Tells code that calls out of a component (an event handler, a message, a nested loop, an animation)
// whether the component was freed during the call, so that it touches nothing of it afterwards. It lives on
// the caller's stack and holds a count on the component's life record: making one costs a count and no
// lock (the record is made once per component), so the message dispatch of every control can afford it.
// The component never writes into a watch, so a watch left behind on an abandoned stack harms nothing.
class TFreeWatch {
public:
    explicit TFreeWatch(const TComponent* Watched) : FLife(Watched ? Watched->TakeLife() : nullptr) {}
    ~TFreeWatch() { TComponentLife::Release(FLife); }
    TFreeWatch(const TFreeWatch&) = delete;
    TFreeWatch& operator=(const TFreeWatch&) = delete;
    // Also true for a watch of nothing.
    bool Gone() const { return !FLife || !FLife->Alive; }

private:
    TComponentLife* FLife;
};

// Calls Loaded on a component and, depth first, on everything it owns, with csLoading set meanwhile.
class TComponentLoader {
public:
    static void BeginLoading(TComponent* Root);
    static void EndLoading(TComponent* Root);
};

// What a call into handler code stands on: its sender and what holds the sender (its form, its menu). Either
// may go during the call.
struct TStandsOn {
    const TComponent* Sender = nullptr;
    const TComponent* Holder = nullptr;
};

// The one entry into handler code. It watches what the call stands on, hands an exception to the
// application's handler (naming the sender only while it lives) and tells its caller whether to go on:
// false when the handler raised or freed what the call stands on, and then the caller touches nothing of
// it. Without an application to hand exceptions to (a command-line tool), they reach the caller.
class THandlerEntry {
public:
    using TExceptionRouter = void (*)(TObject* Sender);

    template <class Event, class... Args> static bool Fire(TStandsOn On, const Event& E, Args&&... A)
    {
        if (!E)
            return true;
        return Run(On, [&] { Invoke(E, std::forward<Args>(A)...); });
    }

    // Runs framework code that calls handlers of its own (a message's handling, a modal close): the same
    // watch and routing as Fire.
    template <class Body> static bool Run(TStandsOn On, Body&& B)
    {
        TFreeWatch sender(On.Sender);
        TFreeWatch holder(On.Holder);
        // A watch of nothing answers "gone": only what the call stands on is asked.
        auto stands = [&] { return (!On.Sender || !sender.Gone()) && (!On.Holder || !holder.Gone()); };
        try {
            B();
        } catch (...) {
            Route(On.Sender && stands() ? const_cast<TComponent*>(On.Sender) : nullptr);
            return false;
        }
        return stands();
    }

    // For a destructor: the handler runs as Fire runs it, and no exception gets out, whether or not there
    // is an application to hand it to (a destructor cannot raise).
    template <class Event, class... Args> static void FireInDestructor(const Event& E, Args&&... A) noexcept
    {
        try {
            Fire(TStandsOn{}, E, std::forward<Args>(A)...);
        } catch (...) {
            // Nobody to tell: the object goes either way, and raising here would end the program.
        }
    }

    // Calls a handler whose exception belongs to its caller (a cancel by EAbort from a progress event, a
    // refusal the caller turns into its own error): no routing, the caller's try decides.
    template <class Event, class... Args> static void Call(const Event& E, Args&&... A)
    {
        if (E)
            Invoke(E, std::forward<Args>(A)...);
    }

    // The application installs its exception handler here while it lives.
    static void SetExceptionRouter(TExceptionRouter Router) { FRouter = Router; }

private:
    template <class Event, class... Args> static void Invoke(const Event& E, Args&&... A)
    {
        if constexpr (std::is_invocable_v<const Event&, const THandlerKey&, Args&&...>)
            E(THandlerKey(), std::forward<Args>(A)...);
        else
            E(std::forward<Args>(A)...);
    }
    // Hands the exception being handled to the router, or raises it again when there is none.
    static void Route(TObject* Sender);
    static inline TExceptionRouter FRouter = nullptr;
};
