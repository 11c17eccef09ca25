#pragma once
// The graphics-processor canvas's memory of uploaded pixels: textures of layer
// rasters (at full size and at halving downsample levels) and of live strokes,
// each kept for a number of presented frames after its last use. A layer
// raster is uploaded once and reused while it is the same object; textures no
// frame asked for go when their time is up, on an idle tick that finds no
// frame presented since the one before, and on memory pressure.
//
// The cache holds the source object of each entry, so that a source cannot
// be freed (and its address taken by a new image) while its texture is kept.
// `Texture` is whatever handle the graphics layer gives out; the cache only
// stores it.

#include <algorithm>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <utility>

namespace lv {

template <class Texture>
class GpuTextureCache {
public:
    static constexpr int64_t keepFrames = 90;

    // A live stroke's texture is kept under the stroke's identity at this
    // level, 90 frames after its last use, like a downsample level.
    static constexpr int strokeLevel = -1;

    struct Key {
        const void* id = nullptr;
        int level = 0;
        friend auto operator<=>(const Key&, const Key&) = default;
    };

    // How long a texture asked for now is kept: one frame for content that
    // changes every frame (drafts), 90 frames for downsample levels and for
    // full-size textures the caller wants kept, else only this frame.
    static int64_t keepFor(int level, bool transient, bool keepsFullSize)
    {
        if (transient) return 1;
        return (level > 0 || keepsFullSize) ? keepFrames : 0;
    }

    // A kept texture: marks it used in this frame and raises (never lowers)
    // how long it is kept.
    std::optional<Texture> find(const Key& key, int64_t keep)
    {
        const auto found = textures_.find(key);
        if (found == textures_.end()) return std::nullopt;
        found->second.used = frame_;
        found->second.keep = std::max(found->second.keep, keep);
        return found->second.texture;
    }

    void store(const Key& key, std::shared_ptr<const void> source, Texture texture, int64_t keep)
    {
        textures_.insert_or_assign(key, Entry{std::move(source), std::move(texture), frame_, keep});
    }

    // After a frame was presented: counts it and drops what outlived its keep.
    void presented()
    {
        ++frame_;
        std::erase_if(textures_, [&](const auto& item) { return item.second.used < frame_ - item.second.keep; });
    }

    // keepRecent: keep only what the last presented frame (or a later one)
    // used; else drop everything.
    void trim(bool keepRecent)
    {
        if (!keepRecent) {
            textures_.clear();
            return;
        }
        std::erase_if(textures_, [&](const auto& item) { return item.second.used < frame_ - 1; });
    }

    // Every few seconds: when no frame was presented since the last tick,
    // the textures not used lately go. True when it trimmed.
    bool idleTick()
    {
        const bool idle = frame_ == lastIdleFrame_;
        if (idle) trim(true);
        lastIdleFrame_ = frame_;
        return idle;
    }

    void memoryPressure(bool critical) { trim(!critical); }

    int64_t frame() const { return frame_; }
    size_t size() const { return textures_.size(); }
    bool contains(const Key& key) const { return textures_.contains(key); }
    std::optional<int64_t> keepOf(const Key& key) const
    {
        const auto found = textures_.find(key);
        return found == textures_.end() ? std::nullopt : std::optional<int64_t>(found->second.keep);
    }
    void clear() { textures_.clear(); }

private:
    struct Entry {
        std::shared_ptr<const void> source;
        Texture texture;
        int64_t used = 0;
        int64_t keep = 0;
    };
    std::map<Key, Entry> textures_;
    int64_t frame_ = 0;
    int64_t lastIdleFrame_ = -1;
};

} // namespace lv
