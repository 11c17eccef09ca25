/*
 * Hands out one shared worker named "Selection", created on the first call.
 */
#include "selection/SelectionWorker.h"

#include "platform/system/SerialWorker.h"

namespace lv {

SerialWorker& selectionWorker()
{
    static SerialWorker worker("Selection");
    return worker;
}

} // namespace lv
