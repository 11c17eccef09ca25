#include "project/RecentProjects.h"

#include "session/ToolDefaults.h"

#include <QByteArray>
#include <QGuiApplication>

#include <algorithm>
#include <system_error>

namespace lv {

namespace {

constexpr std::string_view recentProjectsKey = "recentProjects";

// One path per line, its bytes percent-encoded: line breaks in a name stay
// apart from the lines, and names that are not UTF-8 survive the round trip.
std::string encodeList(const std::vector<std::filesystem::path>& packages)
{
    std::string text;
    for (const auto& package : packages) {
        if (!text.empty()) text.push_back('\n');
        text += QByteArray::fromStdString(package.string()).toPercentEncoding("/").toStdString();
    }
    return text;
}

std::vector<std::filesystem::path> decodeList(const std::string& text)
{
    std::vector<std::filesystem::path> packages;
    for (const QByteArray& line : QByteArray::fromStdString(text).split('\n'))
        if (!line.isEmpty()) packages.emplace_back(QByteArray::fromPercentEncoding(line).toStdString());
    return packages;
}

} // namespace

RecentProjects& RecentProjects::shared()
{
    static RecentProjects* recent = [] {
        auto* made = new RecentProjects(standardToolDefaults());
        if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
            QObject::connect(app, &QGuiApplication::applicationStateChanged, app, [made](Qt::ApplicationState state) {
                if (state == Qt::ApplicationActive) made->reload();
            });
        }
        return made;
    }();
    return *recent;
}

RecentProjects::RecentProjects(std::shared_ptr<ToolDefaultsStore> store) : store_(std::move(store)) { reload(); }

std::vector<std::filesystem::path> RecentProjects::noted() const
{
    const auto text = store_->readString(recentProjectsKey);
    return text ? decodeList(*text) : std::vector<std::filesystem::path>{};
}

void RecentProjects::setNoted(const std::vector<std::filesystem::path>& packages)
{
    store_->writeString(recentProjectsKey, encodeList(packages));
}

void RecentProjects::reload()
{
    std::vector<std::filesystem::path> existing;
    for (const auto& package : noted()) {
        std::error_code error;
        if (std::filesystem::exists(package, error)) existing.push_back(package);
    }
    if (existing == urls_) return;
    urls_ = std::move(existing);
    changed.emit();
}

void RecentProjects::noteProject(const std::filesystem::path& package)
{
    std::vector<std::filesystem::path> packages = noted();
    const std::filesystem::path normal = package.lexically_normal();
    std::erase(packages, normal);
    packages.insert(packages.begin(), normal);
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
