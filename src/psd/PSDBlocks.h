#pragma once
// The additional information blocks of one layer record, by their 4-character
// key. Block data are sub-ranges of the file's bytes, never copies.

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>

namespace lv::psd {

using PSDBytes = std::span<const uint8_t>;

class PSDBlocks {
public:
    // A later block with the same key replaces an earlier one.
    void set(const std::string& key, PSDBytes data) { blocks_.insert_or_assign(key, data); }
    std::optional<PSDBytes> find(const std::string& key) const
    {
        auto it = blocks_.find(key);
        if (it == blocks_.end()) return std::nullopt;
        return it->second;
    }
    bool contains(const std::string& key) const { return blocks_.count(key) != 0; }
    bool empty() const { return blocks_.empty(); }
    size_t size() const { return blocks_.size(); }
    const std::map<std::string, PSDBytes>& all() const { return blocks_; }

private:
    std::map<std::string, PSDBytes> blocks_;
};

} // namespace lv::psd
