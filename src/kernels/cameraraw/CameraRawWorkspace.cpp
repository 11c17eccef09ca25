#include "kernels/cameraraw/CameraRawWorkspace.h"

#include "kernels/WorkMemory.h"

#include <cstdlib>

namespace lv::kernels {

CameraRawWorkspace::~CameraRawWorkspace()
{
    release();
}

uint64_t CameraRawWorkspace::heldBytes() const noexcept
{
    uint64_t total = 0;
    for (const uint64_t b : bytes_) total += b;
    return total;
}

void CameraRawWorkspace::release() noexcept
{
    for (int i = 0; i < kSlots; ++i) {
        std::free(data_[i]);
        data_[i] = nullptr;
        bytes_[i] = 0;
    }
}

uint8_t* CameraRawWorkspace::block(int slot, uint64_t bytes) noexcept
{
    if (slot < 0 || slot >= kSlots) return nullptr;
    if (data_[slot] != nullptr && bytes_[slot] >= bytes) return data_[slot];
    std::free(data_[slot]);
    data_[slot] = nullptr;
    bytes_[slot] = 0;
    // The same ceiling as any work memory: sizes come from untrusted pictures.
    if (!workBytes(bytes, 1)) return nullptr;
    const uint64_t size = bytes == 0 ? 1 : bytes;
    data_[slot] = static_cast<uint8_t*>(allocateWorkBytes(static_cast<size_t>(size)));
    if (data_[slot] != nullptr) bytes_[slot] = size;
    return data_[slot];
}

} // namespace lv::kernels
