#pragma once
// A package store in memory whose writes the test can hold, and a window
// whose alerts and panels answer from a script, for tests of the file
// commands and the workspace.

#include "platform/system/WaiterList.h"
#include "project/ProjectFiles.h"
#include "project/ProjectPresenter.h"

#include <QCoro/QCoroTask>
#include <gtest/gtest.h>

#include <deque>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace lv::test {

class MemoryProjectFiles final : public ProjectFiles {
public:
    std::map<std::filesystem::path, ProjectContent> packages;
    std::map<std::filesystem::path, std::string> damaged; // load fails with this message
    std::optional<std::string> writeFailure;
    std::vector<std::pair<std::filesystem::path, ProjectContent>> writes; // in order of completion
    std::vector<std::filesystem::path> loads;
    std::vector<std::filesystem::path> exports;

    // While held, writes wait until released one by one.
    bool holdWrites = false;
    int writesStarted = 0;
    void releaseWrite()
    {
        ++released_;
        gate_.resumeAll();
    }

    QCoro::Task<Expected<ProjectContent, FileError>> load(std::filesystem::path package) override
    {
        loads.push_back(package);
        if (auto it = damaged.find(package); it != damaged.end()) co_return unexpected(FileError{it->second});
        auto it = packages.find(package);
        if (it == packages.end()) co_return unexpected(FileError{"missing package"});
        // QCoro's co_return moves from an lvalue: hand it a copy.
        ProjectContent copy = it->second;
        co_return copy;
    }

    QCoro::Task<Expected<void, FileError>> write(ProjectContent content, std::filesystem::path package) override
    {
        const int number = ++writesStarted;
        while (holdWrites && released_ < number) co_await gate_.wait();
        if (writeFailure) co_return unexpected(FileError{*writeFailure});
        packages[package] = content;
        writes.emplace_back(package, std::move(content));
        co_return Expected<void, FileError>{};
    }

    QCoro::Task<Expected<ExportRaster, FileError>> flatten(ProjectContent) override
    {
        co_return ExportRaster{};
    }
    QCoro::Task<Expected<void, FileError>> exportPNG(ProjectContent, std::filesystem::path file) override
    {
        exports.push_back(file);
        co_return Expected<void, FileError>{};
    }
    QCoro::Task<Expected<void, FileError>> writeFile(std::vector<uint8_t>, std::filesystem::path file) override
    {
        exports.push_back(file);
        co_return Expected<void, FileError>{};
    }

private:
    WaiterList gate_;
    int released_ = 0;
};

// Answers come from the queues; an alert, a panel or a sheet without a
// scripted answer is a test failure and answers as if cancelled.
class ScriptedPresenter final : public ProjectPresenter {
public:
    std::deque<size_t> alertAnswers;
    std::deque<std::vector<std::filesystem::path>> openAnswers;
    std::deque<std::optional<std::filesystem::path>> saveAnswers;
    std::vector<Alert> alerts;          // every alert shown, in order
    std::vector<SavePanel> savePanels;  // every save panel shown
    std::vector<OpenPanel> openPanels;
    bool sheetAttached = false;

    QCoro::Task<size_t> presentAlert(Alert alert) override
    {
        alerts.push_back(alert);
        if (alertAnswers.empty()) {
            ADD_FAILURE() << "unexpected alert: " << alert.title;
            co_return size_t(alert.buttons.size() > 1 ? 1 : 0);
        }
        const size_t answer = alertAnswers.front();
        alertAnswers.pop_front();
        co_return answer;
    }
    QCoro::Task<std::vector<std::filesystem::path>> chooseFilesToOpen(OpenPanel panel) override
    {
        openPanels.push_back(panel);
        if (openAnswers.empty()) {
            ADD_FAILURE() << "unexpected open panel: " << panel.title;
            co_return std::vector<std::filesystem::path>{};
        }
        auto answer = openAnswers.front();
        openAnswers.pop_front();
        co_return answer;
    }
    QCoro::Task<std::optional<std::filesystem::path>> chooseSaveLocation(SavePanel panel) override
    {
        savePanels.push_back(panel);
        if (saveAnswers.empty()) {
            ADD_FAILURE() << "unexpected save panel: " << panel.title;
            co_return std::nullopt;
        }
        auto answer = saveAnswers.front();
        saveAnswers.pop_front();
        co_return answer;
    }
    bool hasAttachedSheet() const override { return sheetAttached; }
    QCoro::Task<std::optional<std::vector<uint8_t>>> jpegExportSheet(const ExportRaster&) override
    {
        co_return std::nullopt;
    }
    QCoro::Task<std::optional<GridSettings>> gridSettingsSheet(GridSettings,
                                                              std::function<void(const GridSettings&)>) override
    {
        co_return std::nullopt;
    }
    QCoro::Task<std::optional<CanvasSizeOptions>> canvasSizeSheet(CanvasSizeDraft) override
    {
        co_return canvasSizeAnswer;
    }
    QCoro::Task<std::optional<ImageSizeOptions>> imageSizeSheet(int64_t, int64_t, double) override
    {
        co_return imageSizeAnswer;
    }
    QCoro::Task<std::optional<TrimOptions>> trimSheet() override { co_return trimAnswer; }
    std::optional<CanvasSizeOptions> canvasSizeAnswer;
    std::optional<ImageSizeOptions> imageSizeAnswer;
    std::optional<TrimOptions> trimAnswer;

    std::vector<std::string> alertTitles() const
    {
        std::vector<std::string> titles;
        for (const Alert& a : alerts) titles.push_back(a.title);
        return titles;
    }
};

} // namespace lv::test
