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
    struct Entry {
        uint64_t id;
        std::shared_ptr<Slot> slot;
    };

public:
    // Disconnects when told to, or when the scoped form goes out of scope.
    class Connection {
    public:
        Connection() = default;
        void disconnect()
        {
            if (auto slots = slots_.lock()) std::erase_if(*slots, [&](const Entry& e) { return e.id == id_; });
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

    Connection connect(Slot slot)
    {
        const uint64_t id = ++lastID_;
        slots_->push_back({id, std::make_shared<Slot>(std::move(slot))});
        return Connection(slots_, id);
    }

    // Calls every slot connected now; slots may connect or disconnect while it runs.
    void emit() const
    {
        if (slots_->empty()) return;
        std::vector<std::shared_ptr<Slot>> current;
        current.reserve(slots_->size());
        for (const Entry& e : *slots_) current.push_back(e.slot);
        for (const auto& slot : current) (*slot)();
    }

    size_t connectionCount() const { return slots_->size(); }

private:
    std::shared_ptr<std::vector<Entry>> slots_ = std::make_shared<std::vector<Entry>>();
    uint64_t lastID_ = 0;
};

} // namespace lv
