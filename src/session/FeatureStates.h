#pragma once
// The session's feature states: one per feature type, made on first use and
// kept for the session's life. The session holds them without knowing their
// insides; each feature reaches its own through a short accessor
// (layerState(session), guideState(session), ...). A state's type is its key
// (the address of a variable made once per type), so no run-time type
// information is needed.

#include <memory>
#include <utility>
#include <vector>

namespace lv {

namespace featurestates {
template <class S>
inline char key = 0;
} // namespace featurestates

class FeatureStates {
public:
    FeatureStates() = default;
    FeatureStates(const FeatureStates&) = delete;
    FeatureStates& operator=(const FeatureStates&) = delete;
    // Later states may lean on earlier ones: they go first.
    ~FeatureStates();

    // The state of type S, made by `make` (a std::shared_ptr<S>) the first time.
    template <class S, class Make>
    S& get(Make&& make)
    {
        const void* key = &featurestates::key<S>;
        if (void* found = find(key)) return *static_cast<S*>(found);
        std::shared_ptr<S> made = std::forward<Make>(make)();
        S& state = *made;
        entries_.push_back({key, std::move(made)});
        return state;
    }

private:
    void* find(const void* key) const;

    struct Entry {
        const void* key;
        std::shared_ptr<void> state;
    };
    std::vector<Entry> entries_;
};

} // namespace lv
