#include "platform/base/NumberFormat.h"

#include <sstream>
#include <stdexcept>

namespace lv {

const std::locale& userLocale()
{
    static const std::locale locale = [] {
        try {
            return std::locale("");
        } catch (const std::runtime_error&) {
            return std::locale::classic();
        }
    }();
    return locale;
}

std::string groupedInteger(int64_t value, const std::locale& locale)
{
    std::ostringstream out;
    out.imbue(locale);
    out << value;
    return out.str();
}

} // namespace lv
