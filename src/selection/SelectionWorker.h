#pragma once
// The worker the selection's background jobs run on (the magic wand, tracing
// outlines, Color Range results): one at a time, in the order asked.

namespace lv {

class SerialWorker;

SerialWorker& selectionWorker();

} // namespace lv
