// When the canvas lets its textures go: the memory-pressure level read from
// the kernel's stall figures, or from the memory still available where those
// are missing.
#include "render/GpuMemoryPressure.h"

#include <gtest/gtest.h>

namespace lv {
namespace {

TEST(GpuMemoryPressure, StallsGiveTheLevel)
{
    struct Case {
        const char* text;
        std::optional<MemoryPressure> level;
    };
    const Case cases[] = {
        {"some avg10=0.00 avg60=0.00 avg300=0.00 total=48786753\nfull avg10=0.00 avg60=0.00 avg300=0.00 total=1269\n",
         MemoryPressure::none},
        {"some avg10=12.50 avg60=3.00 avg300=1.00 total=9\nfull avg10=1.20 avg60=0.00 avg300=0.00 total=1\n",
         MemoryPressure::warning},
        // Only the last 10 seconds count: a long-gone stall is no pressure now.
        {"some avg10=2.00 avg60=40.00 avg300=60.00 total=9\nfull avg10=0.00 avg60=30.00 avg300=50.00 total=1\n",
         MemoryPressure::none},
        {"some avg10=55.00 avg60=20.00 avg300=5.00 total=9\nfull avg10=7.25 avg60=2.00 avg300=1.00 total=1\n",
         MemoryPressure::critical},
        {"some avg10=15.00 avg60=0.00 avg300=0.00 total=9\n", MemoryPressure::warning}, // no "full" line
        {"", std::nullopt},
        {"some avg10=nan avg60=0 avg300=0 total=0\n", std::nullopt},
        {"garbage\n", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(memoryPressureFromStalls(c.text), c.level) << c.text;
}

TEST(GpuMemoryPressure, AvailableMemoryStandsInWithoutStalls)
{
    struct Case {
        const char* text;
        std::optional<MemoryPressure> level;
    };
    const Case cases[] = {
        {"MemTotal:       24682080 kB\nMemFree:         8475184 kB\nMemAvailable:   18623096 kB\n", MemoryPressure::none},
        {"MemTotal:       1000000 kB\nMemFree:         10 kB\nMemAvailable:   80000 kB\n", MemoryPressure::warning},
        {"MemTotal:       1000000 kB\nMemAvailable:   49999 kB\n", MemoryPressure::critical},
        {"MemTotal:       1000000 kB\nMemFree:        500000 kB\n", std::nullopt}, // no MemAvailable
        {"MemTotal:       0 kB\nMemAvailable:   0 kB\n", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(memoryPressureFromMeminfo(c.text), c.level) << c.text;
}

} // namespace
} // namespace lv
