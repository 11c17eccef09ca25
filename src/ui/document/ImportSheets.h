#pragma once
// The two questions an import asks while it runs, as sheets of the tab:
//
// - the Photoshop conversion sheet: "Reading the Photoshop file…" while the
//   file is read (its confirming button off), then the list of what will be
//   converted, layer by layer; the person imports or cancels;
// - the RAW development sheet: exposure, temperature, tint and boost over a
//   live, reduced preview of the developed picture, rendered on the RAW
//   worker (the first at once, later ones once the sliders rest 60 ms); the
//   person imports with those settings or cancels.
//
// Each sheet answers for the request it was opened for (by its id), so an
// answer that arrives after the import moved on to its next file is ignored
// by the session. The tab's view opens them and closes them when the request
// they show goes away.

#include "import/ImportState.h"
#include "platform/gfx/Image.h"
#include "ui/widgets/Sheet.h"

#include <QTimer>

#include <optional>

class QLabel;
class QListView;
class QProgressBar;
class QStackedWidget;
class QStandardItemModel;

namespace lv::ui {

class ValueRow;

class PSDConversionSheet final : public Sheet {
    Q_OBJECT
public:
    PSDConversionSheet(std::shared_ptr<EditorSession> session, PSDConversionRequest request, QWidget* parent);
    ~PSDConversionSheet() override;

    const PSDConversionRequest& request() const { return request_; }
    // Shows the request again (reading, then the list); the id stays the sheet's.
    void setRequest(PSDConversionRequest request);
    QListView* list() const { return list_; }

protected:
    bool canConfirm() const override { return !request_.isReading; }
    void confirmed() override;
    void cancelled() override;

private:
    void refresh();

    PSDConversionRequest request_;
    QLabel* title_;
    QLabel* explanation_;
    QStackedWidget* body_;
    QWidget* reading_;
    QListView* list_;
    QStandardItemModel* model_;
};

class RawPreviewArea;

class RawDevelopSheet final : public Sheet {
    Q_OBJECT
public:
    RawDevelopSheet(std::shared_ptr<EditorSession> session, RawDevelopRequest request, QWidget* parent);
    ~RawDevelopSheet() override;

    enum class Setting { exposure, temperature, tint, boost };

    const RawDevelopRequest& request() const { return request_; }
    const RawDevelopSettings& settings() const { return settings_; }
    const std::optional<gfx::ImageRef>& preview() const { return preview_; }
    bool isWorking() const { return working_; }
    int64_t revision() const { return revision_; }
    // Previews rendered and shown, for tests.
    int renders() const { return renders_; }

    ValueRow* row(Setting setting) const { return rows_[int(setting)]; }
    QPushButton* resetButton() const { return reset_; }
    // Restores exposure 0, the as-shot white balance and boost 1.
    void reset();

protected:
    void confirmed() override;
    void cancelled() override;

private:
    void settingsChanged();
    void render();
    void setWorking(bool working);

    RawDevelopRequest request_;
    RawDevelopSettings settings_;
    std::optional<gfx::ImageRef> preview_;
    bool working_ = true;
    int64_t revision_ = 0;
    int renders_ = 0;
    int64_t pixelBudget_;
    QTimer rest_;
    RawPreviewArea* area_;
    ValueRow* rows_[4] = {};
    QPushButton* reset_;
};

} // namespace lv::ui
