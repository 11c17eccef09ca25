// Arbitrary packages through the manifest reader, its rules and the package
// loader. A package that loads must hold what its manifest promises: one
// picture per named file, each within the budget and the size limits, masks
// gray.

#include "project/PackageInput.h"

#include "project/ProjectStore.h"

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // A small budget keeps each run quick and well under libFuzzer's memory limit.
    constexpr int64_t pixelBudget = 4'000'000;
    const std::span<const uint8_t> bytes(data, size);
    if (auto manifest = lv::readProjectManifest(lv::fuzzing::packageParts(bytes)[0]))
        (void)lv::validateProjectManifest(*manifest);

    static const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("lv-package-fuzz-" + std::to_string(::getpid()));
    std::error_code error;
    std::filesystem::remove_all(folder, error);
    const std::filesystem::path package = folder / "Fuzz.lith";
    if (!lv::fuzzing::writePackage(bytes, package)) return 0;
    auto loaded = lv::ProjectStore::load(package, {pixelBudget});
    if (!loaded) return 0;
    int64_t imagePixels = 0, maskPixels = 0;
    for (const lv::ProjectLayerRecord& record : loaded->manifest.layers) {
        if (record.imageFile.has_value() != loaded->images.contains(record.id)) __builtin_trap();
        if (record.maskFile.has_value() != loaded->masks.contains(record.id)) __builtin_trap();
    }
    for (const auto& [id, asset] : loaded->images) imagePixels += int64_t(asset.image->width()) * asset.image->height();
    for (const auto& [id, asset] : loaded->masks) {
        if (!asset.image->isGray()) __builtin_trap();
        maskPixels += int64_t(asset.image->width()) * asset.image->height();
    }
    if (imagePixels > pixelBudget || maskPixels > pixelBudget) __builtin_trap();
    return 0;
}
