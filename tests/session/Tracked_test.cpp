#include "session/Tracked.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <optional>
#include <vector>

namespace lv {

template <class T, Notice P>
static int noticesFor(Tracked<T, P>& field, const std::vector<T>& assignments)
{
    int notices = 0;
    auto connection = field.changed().connect([&] { ++notices; });
    for (const T& v : assignments) field.set(v);
    connection.disconnect();
    return notices;
}

TEST(Tracked, NoticePolicies)
{
    Tracked<int> onChange(1);
    EXPECT_EQ(noticesFor(onChange, {1, 2, 2, 3}), 2);

    Tracked<double> number(0.5);
    EXPECT_EQ(noticesFor(number, {0.5, NAN, NAN}), 2) << "NaN never equals itself";

    Tracked<std::optional<int>> optional;
    EXPECT_EQ(noticesFor(optional, {std::nullopt, 3, 3, std::nullopt}), 2);

    Tracked<int, Notice::always> always(1);
    EXPECT_EQ(noticesFor(always, {1, 1, 2}), 3);

    Tracked<int, Notice::none> untracked(1);
    EXPECT_EQ(noticesFor(untracked, {2, 3}), 0);
    EXPECT_EQ(untracked.get(), 3);
}

TEST(Tracked, InPlaceChangeAlwaysNotifies)
{
    Tracked<std::vector<int>> list;
    int notices = 0;
    auto c = list.changed().connect([&] { ++notices; });
    list.modify([](std::vector<int>& v) { v.push_back(1); });
    list.modify([](std::vector<int>&) {});
    EXPECT_EQ(notices, 2);
    EXPECT_EQ(list->size(), 1u);
}

TEST(Signal, SlotsMayDisconnectWhileNotified)
{
    Signal signal;
    int a = 0, b = 0;
    Signal::Connection first;
    first = signal.connect([&] { ++a; first.disconnect(); });
    {
        Signal::ScopedConnection second = signal.connect([&] { ++b; });
        signal.emit();
        signal.emit();
    }
    signal.emit();
    EXPECT_EQ(a, 1);
    EXPECT_EQ(b, 2);
    EXPECT_EQ(signal.connectionCount(), 0u);
}

// A slot that deletes a listener (a widget going away) comes before that
// listener's slot in the same emit: the deleted listener is never called
// (under AddressSanitizer a call would read freed memory).
TEST(Signal, ASlotDisconnectedEarlierInTheSameEmitIsNeverCalled)
{
    struct Listener {
        explicit Listener(Signal& signal, int& calls)
            : calls(calls), connection(signal.connect([this] { ++this->calls; }))
        {
        }
        int& calls;
        Signal::ScopedConnection connection;
    };
    Signal signal;
    int listenerCalls = 0, later = 0;
    std::unique_ptr<Listener> listener;
    Signal::ScopedConnection deleting = signal.connect([&] {
        listener.reset();
        signal.connect([&] { ++later; }); // connected meanwhile: called from the next emit on
    });
    listener = std::make_unique<Listener>(signal, listenerCalls);
    signal.emit();
    EXPECT_EQ(listenerCalls, 0);
    EXPECT_EQ(later, 0);
    signal.emit();
    EXPECT_EQ(later, 1);
}

// A slot may end the signal's owner: the slots after it are not called.
TEST(Signal, ASignalDestroyedDuringItsEmitCallsNoFurtherSlot)
{
    auto signal = std::make_unique<Signal>();
    int after = 0;
    signal->connect([&] { signal.reset(); });
    signal->connect([&] { ++after; });
    Signal* raw = signal.get();
    raw->emit();
    EXPECT_EQ(signal, nullptr);
    EXPECT_EQ(after, 0);
}

} // namespace lv
