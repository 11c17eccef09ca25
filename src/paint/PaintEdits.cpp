#include "paint/PaintEdits.h"

#include <cmath>

namespace lv {

double GradientEdit::length() const { return std::hypot(end.x - start.x, end.y - start.y); }

} // namespace lv
