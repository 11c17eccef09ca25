#pragma once
// A change notice without arguments: views connect to it and re-read the state
// they show. Main thread only.

#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace lv {

class Signal {
public:
    using Slot = std::function<void()>;

private:
    // A slot with its connected mark: an emit that runs while the slot is
    // disconnected (by an earlier slot of the same emit, or by the signal
    // going away) skips it, so a slot never runs for a listener that is gone.
    struct Node {
        Slot slot;
        bool connected = true;
    };
    struct Entry {
        uint64_t id;
        std::shared_ptr<Node> node;
    };

public:
    // Disconnects when told to, or when the scoped form goes out of scope.
    class Connection {
    public:
        Connection() = default;
        void disconnect()
        {
            if (auto slots = slots_.lock()) std::erase_if(*slots, [&](const Entry& e) {
                if (e.id != id_) return false;
                e.node->connected = false;
                return true;
            });
            slots_.reset();
        }
        bool isConnected() const { return !slots_.expired(); }

    private:
        friend class Signal;
        Connection(std::weak_ptr<std::vector<Entry>> slots, uint64_t id) : slots_(std::move(slots)), id_(id) {}
        std::weak_ptr<std::vector<Entry>> slots_;
        uint64_t id_ = 0;
    };

    class ScopedConnection {
    public:
        ScopedConnection() = default;
        ScopedConnection(Connection c) : connection_(std::move(c)) {}
        ScopedConnection(ScopedConnection&& o) noexcept : connection_(std::exchange(o.connection_, {})) {}
        ScopedConnection& operator=(ScopedConnection&& o) noexcept
        {
            if (this != &o) {
                connection_.disconnect();
                connection_ = std::exchange(o.connection_, {});
            }
            return *this;
        }
        ~ScopedConnection() { connection_.disconnect(); }

    private:
        Connection connection_;
    };

    Signal() = default;
    // A copied or moved-to owner starts with no listeners of its own.
    Signal(const Signal&) : Signal() {}
    Signal& operator=(const Signal&) { return *this; }
    // Slots still queued in a running emit are not called once the signal is gone.
    ~Signal()
    {
        for (const Entry& e : *slots_) e.node->connected = false;
    }

    Connection connect(Slot slot)
    {
        const uint64_t id = ++lastID_;
        slots_->push_back({id, std::make_shared<Node>(Node{std::move(slot)})});
        return Connection(slots_, id);
    }

    // Calls every slot connected when it starts and still connected when its
    // turn comes; slots may connect (called from the next emit on) or
    // disconnect while it runs, and may destroy the signal.
    void emit() const
    {
        if (slots_->empty()) return;
        std::vector<std::shared_ptr<Node>> current;
        current.reserve(slots_->size());
        for (const Entry& e : *slots_) current.push_back(e.node);
        for (const auto& node : current)
            if (node->connected) node->slot();
    }

    size_t connectionCount() const { return slots_->size(); }

private:
    std::shared_ptr<std::vector<Entry>> slots_ = std::make_shared<std::vector<Entry>>();
    uint64_t lastID_ = 0;
};

} // namespace lv
