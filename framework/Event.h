#pragma once
// Event properties that only one entry can call. A component's users set, clear, test and copy its events
// freely; calling one needs the key of the entry that owns that kind of event, and only that entry can make
// its key. So every road into handler code passes the entry (its free watch, its exception routing, its
// deferred freeing), and a road added later that tries to call a handler directly does not compile.

#include <cstddef>
#include <functional>
#include <memory>
#include <type_traits>
#include <utility>

template <class Key, class Signature> class TEventOf;

template <class Key, class R, class... Args> class TEventOf<Key, R(Args...)> {
public:
    using TFunction = std::function<R(Args...)>;

    TEventOf() = default;
    TEventOf(std::nullptr_t) {}
    template <class F>
        requires(!std::is_same_v<std::remove_cvref_t<F>, TEventOf> && std::is_invocable_r_v<R, F&, Args...>)
    TEventOf(F&& Handler)
    {
        if (TFunction f(std::forward<F>(Handler)); f)
            FHandler = std::make_shared<const TFunction>(std::move(f));
    }

    explicit operator bool() const noexcept { return static_cast<bool>(FHandler); }
    // The handler set, when it is of type T (a component recognising a handler it installed itself).
    template <class T> const T* target() const noexcept
    {
        return FHandler ? FHandler->template target<T>() : nullptr;
    }
    friend bool operator==(const TEventOf& E, std::nullptr_t) noexcept { return !E; }

    // Only the entry can make a Key. The running handler is held for the call, so a handler that sets the
    // event it runs from, or frees the component that holds it, does not free its own code under itself.
    // Calling an unset event is the entry's mistake: it tests first.
    R operator()(const Key&, Args... A) const
    {
        const std::shared_ptr<const TFunction> running = FHandler;
        return (*running)(std::forward<Args>(A)...);
    }

private:
    // Shared, so that holding it for a call costs a count, not a copy of what the handler captured.
    std::shared_ptr<const TFunction> FHandler;
};
