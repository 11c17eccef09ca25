#pragma once
// A session on a clock the test moves, with a store that records what the
// session writes to the user defaults, and small documents to edit.

#include "model/ModelFixtures.h"
#include "support/CommandOutcomePrinting.h"
#include "platform/system/MainThread.h"
#include "platform/system/Scheduler.h"
#include "session/EditorSession.h"
#include "session/SettingsStore.h"

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace lv::test {

// Remembers every write and answers reads from what was written.
class RecordingSettingsStore final : public SettingsStore {
public:
    std::map<std::string, std::string, std::less<>> values;
    std::vector<std::string> writes; // keys, in order

    std::optional<bool> readBool(std::string_view key) const override
    {
        const auto it = values.find(key);
        if (it == values.end() || (it->second != "true" && it->second != "false")) return std::nullopt;
        return it->second == "true";
    }
    std::optional<int64_t> readInt(std::string_view key) const override
    {
        const auto it = values.find(key);
        if (it == values.end()) return std::nullopt;
        return std::stoll(it->second);
    }
    std::optional<std::string> readString(std::string_view key) const override
    {
        const auto it = values.find(key);
        return it == values.end() ? std::nullopt : std::optional<std::string>(it->second);
    }
    void writeBool(std::string_view key, bool value) override { write(key, value ? "true" : "false"); }
    void writeInt(std::string_view key, int64_t value) override { write(key, std::to_string(value)); }
    void writeString(std::string_view key, std::string_view value) override { write(key, std::string(value)); }

private:
    void write(std::string_view key, std::string value)
    {
        values[std::string(key)] = std::move(value);
        writes.emplace_back(key);
    }
};

struct SessionFixture {
    ManualScheduler clock;
    std::shared_ptr<RecordingSettingsStore> defaults = std::make_shared<RecordingSettingsStore>();
    // Shared, as a tab holds it: sheets and views keep it while they live.
    std::shared_ptr<EditorSession> session =
        std::make_shared<EditorSession>(EditorSession::Options{&clock, defaults});

    EditorSession& s() { return *session; }

    // Opens a document of the given layers and makes the first one active.
    const CanvasDocument& open(std::vector<ImageLayer> layers)
    {
        session->project.document.set(makeDocument(std::move(layers)));
        if (!session->document()->layers.empty()) session->setActiveLayerID(session->document()->layers.front().id);
        return *session->document();
    }
    const ImageLayer& layer(size_t index) const { return session->document()->layers.at(index); }
    std::vector<std::string> layerNames() const
    {
        std::vector<std::string> names;
        for (const ImageLayer& l : session->document()->layers) names.push_back(l.name);
        return names;
    }
    std::vector<std::string> undoNames() const
    {
        std::vector<std::string> names;
        for (const auto& entry : session->project.history.past()) names.push_back(entry.name);
        return names;
    }
};

// Counts the notices of one tracked field while it lives.
class NoticeCounter {
public:
    explicit NoticeCounter(Signal& signal) : connection_(signal.connect([this] { ++count; })) {}
    int count = 0;

private:
    Signal::ScopedConnection connection_;
};

// A pixel layer of the given box.
inline ImageLayer makeBoxLayer(std::string name, double x, double y, double w, double h)
{
    ImageLayer layer = makeLayer(std::move(name));
    layer.transform.origin = {x, y};
    layer.transform.size = {w, h};
    return layer;
}

} // namespace lv::test
