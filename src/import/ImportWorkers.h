#pragma once
// The serial workers of importing, one shared instance each, made on first
// use: the importer (decoding, vector rendering, reading and converting
// Photoshop files, copying dropped pictures) and the RAW development queue.
// They work on the values they are given and never touch a session.

namespace lv {

class SerialWorker;

SerialWorker& imageImporterWorker();
SerialWorker& rawDevelopmentWorker();

} // namespace lv
