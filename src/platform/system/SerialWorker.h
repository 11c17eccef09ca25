#pragma once
// One background thread with a queue: jobs run one after another in the order
// they were posted. The project store, importer, exporter, resizers and stroke
// commit each own one shared instance. A worker never touches a session.

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

namespace lv {

class SerialWorker {
public:
    explicit SerialWorker(std::string name);
    // Finishes the jobs already queued, then joins the thread.
    ~SerialWorker();
    SerialWorker(const SerialWorker&) = delete;
    SerialWorker& operator=(const SerialWorker&) = delete;

    void post(std::function<void()> job);
    const std::string& name() const { return name_; }

private:
    void run();

    std::string name_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::function<void()>> jobs_;
    bool stopping_ = false;
    std::thread thread_;
};

} // namespace lv
