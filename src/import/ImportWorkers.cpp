#include "import/ImportWorkers.h"

#include "platform/system/SerialWorker.h"

namespace lv {

SerialWorker& imageImporterWorker()
{
    static SerialWorker worker("importer");
    return worker;
}

SerialWorker& rawDevelopmentWorker()
{
    static SerialWorker worker("raw development");
    return worker;
}

} // namespace lv
