#pragma once
// Numbers written for people, in the user's locale.

#include <cstdint>
#include <locale>
#include <string>

namespace lv {

// The user's locale from the environment (LC_ALL, LC_NUMERIC, LANG), or the
// classic "C" locale when that names none that is installed.
const std::locale& userLocale();

// An integer with the locale's digit grouping ("30,000" in English, "30000"
// in the C locale).
std::string groupedInteger(int64_t value, const std::locale& locale = userLocale());

} // namespace lv
