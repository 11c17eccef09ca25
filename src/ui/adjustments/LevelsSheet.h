#pragma once
// The Levels dialog over the session's open Levels edit: the histogram of the
// pixels being adjusted for one channel, the handles and fields of the five
// level values of each channel, the eyedroppers, the automatic corrections,
// the preview toggle and Reset. It keeps no values: everything shown is read
// from the edit, every change goes to the session's updateLevels. OK
// (Return) applies the edit as one step; Cancel, Escape and the panel's close
// button give it up.

#include "model/LevelsSettings.h"
#include "ui/widgets/NoticeWatcher.h"
#include "ui/widgets/Sheet.h"

#include <QWidget>

#include <array>
#include <functional>
#include <optional>
#include <span>
#include <vector>

class QAbstractButton;
class QCheckBox;
class QComboBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QToolButton;

namespace lv::ui {

class ValueRow;

// The range after a handle of a track `width` wide went to `x`: on the input
// track handle 0 is black, 1 gamma, 2 white; on the output track 0 is output
// black, 1 output white. The result is made valid (LevelRange::clamped).
LevelRange movedLevelHandle(const LevelRange& range, bool output, int handle, double x, double width);
// Where the handles of a track stand, as levels 0…255.
std::vector<double> levelHandlePositions(const LevelRange& range, bool output);
// The histogram note under the plot.
QString levelsHistogramNote(bool editingAdjustmentLayer, bool hasSelection);

// The histogram of one channel: bars scaled to the plot's ceiling, over a dark plate.
class LevelsHistogramPlot final : public QWidget {
    Q_OBJECT
public:
    explicit LevelsHistogramPlot(QWidget* parent = nullptr);
    void showBins(std::span<const double> bins, LevelsChannel channel, bool ready);
    QSize sizeHint() const override { return {392, 150}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::array<double, 256> bins_{};
    LevelsChannel channel_ = LevelsChannel::rgb;
    bool ready_ = false;
};

// A row of triangle handles under the histogram or the output bar.
class LevelHandleTrack final : public QWidget {
    Q_OBJECT
public:
    LevelHandleTrack(bool output, std::function<void(int handle, double x)> moved, QWidget* parent = nullptr);
    void showRange(const LevelRange& range);
    // A handle's centre, in the track's coordinates.
    QPointF handleCentre(int handle) const;
    QSize sizeHint() const override { return {392, 20}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    bool output_;
    std::function<void(int, double)> moved_;
    std::vector<double> positions_;
    std::optional<int> grabbed_;
};

class LevelsSheet final : public Sheet {
    Q_OBJECT
public:
    enum Field { inputBlack, gamma, inputWhite, outputBlack, outputWhite };

    explicit LevelsSheet(std::shared_ptr<EditorSession> session, QWidget* parent = nullptr);
    ~LevelsSheet() override;

    QComboBox* channelMenu() const { return channel_; }
    ValueRow* field(Field which) const { return fields_[size_t(which)]; }
    LevelHandleTrack* inputTrack() const { return inputTrack_; }
    LevelHandleTrack* outputTrack() const { return outputTrack_; }
    LevelsHistogramPlot* histogramPlot() const { return plot_; }
    QToolButton* sampleButton(LevelsSample sample) const { return samples_[size_t(sample)]; }
    QPushButton* autoButton(LevelsAuto mode) const { return autos_[size_t(mode)]; }
    QCheckBox* previewBox() const { return preview_; }
    QPushButton* resetButton() const { return reset_; }
    QLabel* sampleHint() const { return sampleHint_; }
    QLabel* histogramNote() const { return note_; }
    void refresh();

protected:
    // Not while the project is busy (the commit would be refused and the
    // dialog gone with its edit still open).
    bool canConfirm() const override;
    void confirmed() override;
    void cancelled() override;

private:
    LevelsSettings settings() const;
    bool previewFlag() const;
    LevelRange currentRange() const;
    void sendRange(const LevelRange& range);

    QComboBox* channel_;
    LevelsHistogramPlot* plot_;
    LevelHandleTrack* inputTrack_;
    LevelHandleTrack* outputTrack_;
    std::array<ValueRow*, 5> fields_{};
    std::array<QToolButton*, 3> samples_{};
    QLabel* sampleHint_;
    std::array<QPushButton*, 3> autos_{};
    QCheckBox* preview_;
    QPushButton* reset_;
    QLabel* note_;
    QProgressBar* progress_;
    NoticeWatcher watcher_;
};

} // namespace lv::ui
