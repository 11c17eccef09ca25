#pragma once
// Observable editing state. Each field of a session is a Tracked value whose
// notice policy is part of its type:
//   Notice::onChange  notifies only when the new value differs by the type's
//                     equality (doubles compare numerically, so NaN always
//                     notifies);
//   Notice::always    notifies on every assignment (edit objects, drafts,
//                     waiting lists, callbacks: types without an equality);
//   Notice::none      never notifies (untracked state).
// An in-place change through modify() notifies whatever it changed, unless the
// field is untracked.

#include "session/Signal.h"

#include <utility>

namespace lv {

enum class Notice { onChange, always, none };

template <class T, Notice Policy = Notice::onChange>
class Tracked {
public:
    Tracked() = default;
    explicit Tracked(T initial) : value_(std::move(initial)) {}

    const T& get() const { return value_; }
    const T& operator*() const { return value_; }
    const T* operator->() const { return &value_; }

    // Stores the value; returns whether a notice was sent.
    bool set(T newValue)
    {
        bool notify = Policy == Notice::always;
        if constexpr (Policy == Notice::onChange) notify = !(value_ == newValue);
        value_ = std::move(newValue);
        if (notify) changed_.emit();
        return notify;
    }

    // Changes the value in place (one member of a document, of an edit).
    template <class Fn>
    void modify(Fn&& change)
    {
        std::forward<Fn>(change)(value_);
        if constexpr (Policy != Notice::none) changed_.emit();
    }

    Signal& changed() { return changed_; }

private:
    T value_{};
    Signal changed_;
};

// A tracked field whose assignment has side effects: anyone reads it and
// listens to it, but only its feature's setters assign it. They pass a key of
// a type that the feature declares in its header and completes only in its
// own source file, so no other code can make one and bypass the side effects.
template <class Key, class T, Notice Policy = Notice::onChange>
class Guarded {
public:
    Guarded() = default;
    explicit Guarded(T initial) : field_(std::move(initial)) {}

    const T& get() const { return field_.get(); }
    const T& operator*() const { return field_.get(); }
    const T* operator->() const { return &field_.get(); }
    Signal& changed() { return field_.changed(); }

    bool set(const Key&, T newValue) { return field_.set(std::move(newValue)); }

private:
    Tracked<T, Policy> field_;
};

} // namespace lv
