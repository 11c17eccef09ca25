#pragma once
// Big-endian reads over the bytes of one file. Every read checks its bounds
// with overflow-safe arithmetic first and throws PSDError::truncated when the
// bytes are not there, so a damaged file never leads to a read outside the
// buffer. The bytes are never copied: blocks are handed out as sub-spans.
// Used inside the reader only; its exceptions never leave the module.

#ifndef LV_INSIDE_lv_psd
#error "a private header of lv_psd: include it from the library's own sources only"
#endif

#include "psd/PSDBlocks.h"
#include "psd/PSDError.h"

#include <cstdint>
#include <cstring>
#include <span>
#include <string>

namespace lv::psd {

inline uint16_t loadU16(const uint8_t* p) { return uint16_t((p[0] << 8) | p[1]); }
inline uint32_t loadU32(const uint8_t* p)
{
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]);
}
inline uint64_t loadU64(const uint8_t* p) { return (uint64_t(loadU32(p)) << 32) | loadU32(p + 4); }

class Cursor {
public:
    explicit Cursor(PSDBytes data, int64_t position = 0) : data_(data), position_(position) {}

    PSDBytes data() const { return data_; }
    int64_t position() const { return position_; }
    // Positions may be set past the end (a later read then fails).
    void setPosition(int64_t p) { position_ = p; }
    int64_t size() const { return static_cast<int64_t>(data_.size()); }

    // The position after `count` more bytes, which must all be in the file.
    int64_t require(int64_t count) const
    {
        int64_t end;
        if (count < 0 || position_ < 0 || __builtin_add_overflow(position_, count, &end) || end > size())
            throw PSDError::truncated();
        return end;
    }
    void skip(int64_t count) { position_ = require(count); }

    uint8_t readByte()
    {
        const int64_t end = require(1);
        const uint8_t v = data_[size_t(position_)];
        position_ = end;
        return v;
    }
    uint16_t readUInt16() { return loadU16(take(2)); }
    int16_t readInt16() { return static_cast<int16_t>(readUInt16()); }
    uint32_t readUInt32() { return loadU32(take(4)); }
    int32_t readInt32() { return static_cast<int32_t>(readUInt32()); }
    // 8 bytes whose top bit is the sign; callers treat a negative value as an error.
    int64_t readUInt64() { return static_cast<int64_t>(loadU64(take(8))); }

    // `count` bytes as ASCII text; the empty text when a byte is not ASCII.
    std::string readASCII(int64_t count)
    {
        const uint8_t* p = take(count);
        std::string s(reinterpret_cast<const char*>(p), size_t(count));
        for (unsigned char c : s)
            if (c > 0x7F) return {};
        return s;
    }
    PSDBytes readBytes(int64_t count)
    {
        const uint8_t* p = take(count);
        return {p, size_t(count)};
    }

private:
    const uint8_t* take(int64_t count)
    {
        const int64_t end = require(count);
        const uint8_t* p = data_.data() + position_;
        position_ = end;
        return p;
    }

    PSDBytes data_;
    int64_t position_;
};

// position + length with the overflow case treated as past every file.
inline int64_t endOf(int64_t position, int64_t length)
{
    int64_t end;
    if (length < 0 || __builtin_add_overflow(position, length, &end)) throw PSDError::truncated();
    return end;
}

} // namespace lv::psd
