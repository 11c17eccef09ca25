#pragma once
// Ties a widget to the notices of the state it shows: every notice asks for
// one refresh on the next turn of the event loop, however many arrive, and
// the connections end with the widget.

#include "session/Signal.h"

#include <QObject>

#include <functional>
#include <vector>

namespace lv::ui {

class NoticeWatcher {
public:
    NoticeWatcher(QObject* owner, std::function<void()> refresh);
    NoticeWatcher(const NoticeWatcher&) = delete;
    NoticeWatcher& operator=(const NoticeWatcher&) = delete;

    void watch(Signal& signal);
    // Forgets every signal (the state they belong to is going away).
    void clear() { connections_.clear(); }
    // Asks for a refresh as a notice would.
    void schedule();

private:
    QObject* owner_;
    std::function<void()> refresh_;
    bool pending_ = false;
    std::vector<Signal::ScopedConnection> connections_;
};

} // namespace lv::ui
