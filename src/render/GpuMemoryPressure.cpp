#include "render/GpuMemoryPressure.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <fstream>
#include <sstream>
#include <system_error>

namespace lv {

namespace {

// The number after `key` on the line that starts with `line` ("some avg10=1.50 ...").
std::optional<double> pressureField(std::string_view text, std::string_view line, std::string_view key)
{
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        const std::string_view row = text.substr(start, end - start);
        start = end + 1;
        if (!row.starts_with(line)) continue;
        const size_t at = row.find(key);
        if (at == std::string_view::npos) return std::nullopt;
        std::string_view rest = row.substr(at + key.size());
        rest.remove_prefix(std::min(rest.size(), rest.find_first_not_of(" \t")));
        double value = 0;
        const auto parsed = std::from_chars(rest.data(), rest.data() + rest.size(), value);
        if (parsed.ec != std::errc() || !std::isfinite(value)) return std::nullopt;
        return value;
    }
    return std::nullopt;
}

std::string procText(const char* path)
{
    std::ifstream in(path);
    if (!in) return {};
    std::ostringstream text;
    // Both files are a few lines; more than that is not theirs.
    char buffer[4096];
    in.read(buffer, sizeof buffer);
    text.write(buffer, in.gcount());
    return text.str();
}

} // namespace

std::optional<MemoryPressure> memoryPressureFromStalls(std::string_view pressureText)
{
    const auto some = pressureField(pressureText, "some ", "avg10=");
    const auto full = pressureField(pressureText, "full ", "avg10=");
    if (!some && !full) return std::nullopt;
    if (full && *full >= 5) return MemoryPressure::critical;
    if (some && *some >= 10) return MemoryPressure::warning;
    return MemoryPressure::none;
}

std::optional<MemoryPressure> memoryPressureFromMeminfo(std::string_view meminfoText)
{
    const auto total = pressureField(meminfoText, "MemTotal:", ":");
    const auto available = pressureField(meminfoText, "MemAvailable:", ":");
    if (!total || !available || *total <= 0) return std::nullopt;
    const double share = *available / *total;
    if (share < 0.05) return MemoryPressure::critical;
    if (share < 0.10) return MemoryPressure::warning;
    return MemoryPressure::none;
}

MemoryPressure currentMemoryPressure()
{
    if (const auto stalls = memoryPressureFromStalls(procText("/proc/pressure/memory"))) return *stalls;
    if (const auto meminfo = memoryPressureFromMeminfo(procText("/proc/meminfo"))) return *meminfo;
    return MemoryPressure::none;
}

} // namespace lv
