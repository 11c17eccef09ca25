/*
 * Keeps two lists: the noted one in the settings store, and `urls_`, the part of it that exists on
 * disk. Changes are written to the store first, then `reload` reads them back, filters them and
 * emits `changed` if the result differs. Filtering never touches the noted list, so a package that
 * is away for a while shows again once it is back.
 */
#include "project/RecentProjects.h"

#include "session/Setting.h"
#include "session/SettingsStore.h"

#include <QByteArray>
#include <QGuiApplication>

#include <algorithm>
#include <system_error>

namespace lv {

namespace {

// One path per line, its bytes percent-encoded: line breaks in a name stay
// apart from the lines, and names that are not UTF-8 survive the round trip.
std::string encodeList(const std::vector<std::filesystem::path>& packages)
{
    std::string text;
    for (const auto& package : packages) {
        if (!text.empty()) text.push_back('\n');
        // "/tmp/a b" is stored as "/tmp/a%20b" and a line break as "%0A"; slashes stay as they
        // are.
        text += QByteArray::fromStdString(package.string()).toPercentEncoding("/").toStdString();
    }
    return text;
}

std::vector<std::filesystem::path> decodeList(const std::string& text)
{
    std::vector<std::filesystem::path> packages;
    // Splitting an empty text gives one empty line; skipping it makes a cleared list decode to no
    // packages.
    for (const QByteArray& line : QByteArray::fromStdString(text).split('\n'))
        if (!line.isEmpty()) packages.emplace_back(QByteArray::fromPercentEncoding(line).toStdString());
    return packages;
}

} // namespace

// A specialization must stand in `lv` itself, so the unnamed namespace is closed around it, and it
// must come before `notedProjects` uses it.
template <>
struct SettingCodec<std::vector<std::filesystem::path>> {
    static std::optional<std::vector<std::filesystem::path>> read(const SettingsStore& store, std::string_view key)
    {
        const auto text = store.readString(key);
        if (!text) return std::nullopt;
        return decodeList(*text);
    }
    static void write(SettingsStore& store, std::string_view key, const std::vector<std::filesystem::path>& value)
    {
        store.writeString(key, encodeList(value));
    }
};

namespace {

// The packages noted, most recent first, whether they exist or not.
const Setting<std::vector<std::filesystem::path>> notedProjects{"recentProjects", {}};

} // namespace

RecentProjects& RecentProjects::shared()
{
    // Never deleted, so the pointer held by the connection stays valid. This runs once: if the
    // first call comes before the application object exists, the list never reloads on activation.
    static RecentProjects* recent = [] {
        auto* made = new RecentProjects(standardSettingsStore());
        if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
            QObject::connect(app, &QGuiApplication::applicationStateChanged, app, [made](Qt::ApplicationState state) {
                if (state == Qt::ApplicationActive) made->reload();
            });
        }
        return made;
    }();
    return *recent;
}

RecentProjects::RecentProjects(std::shared_ptr<SettingsStore> store) : store_(std::move(store)) { reload(); }

std::vector<std::filesystem::path> RecentProjects::noted() const { return notedProjects.read(*store_); }

void RecentProjects::setNoted(const std::vector<std::filesystem::path>& packages) { notedProjects.write(*store_, packages); }

void RecentProjects::reload()
{
    std::vector<std::filesystem::path> existing;
    for (const auto& package : noted()) {
        std::error_code error;
        // With the error code, a path that cannot be examined counts as not existing instead of
        // throwing.
        if (std::filesystem::exists(package, error)) existing.push_back(package);
    }
    if (existing == urls_) return;
    // Set before the signal, so that listeners already read the new list.
    urls_ = std::move(existing);
    changed.emit();
}

void RecentProjects::noteProject(const std::filesystem::path& package)
{
    std::vector<std::filesystem::path> packages = noted();
    // Normalized by text alone, so "/a/./b" and "/a/x/../b" both become "/a/b" and are noted once;
    // links are not resolved.
    const std::filesystem::path normal = package.lexically_normal();
    std::erase(packages, normal);
    packages.insert(packages.begin(), normal);
    // An eleventh package pushes out the oldest. Packages that no longer exist count too, so fewer
    // than ten may show.
    if (packages.size() > maximumCount) packages.resize(maximumCount);
    setNoted(packages);
    reload();
}

void RecentProjects::clear()
{
    setNoted({});
    reload();
}

} // namespace lv
