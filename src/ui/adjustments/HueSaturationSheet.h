#pragma once
// The Hue/Saturation dialog over the session's open Hue/Saturation edit (a
// pixel layer's adjustment or an adjustment layer's settings). It keeps no
// values: every control reads the edit's settings and every change sends a
// whole new settings value to the session, which previews it on the canvas.
// OK (Return, also in a number field) applies the edit as one step; Cancel,
// Escape and the panel's close button give it up.

#include "model/HueSaturationSettings.h"
#include "ui/widgets/NoticeWatcher.h"
#include "ui/widgets/Sheet.h"

#include <array>

class QAbstractButton;
class QCheckBox;
class QComboBox;
class QFrame;
class QLabel;
class QToolButton;

namespace lv::ui {

class CameraRawSlider;
class SpectrumEditor;
class ValueRow;

// The settings a dialog shows for `colorize`: the colorize defaults or the neutral ones.
HueSaturationSettings hueSaturationModeDefaults(bool colorize);

class HueSaturationSheet final : public Sheet {
    Q_OBJECT
public:
    enum Row { hue, saturation, lightness };

    explicit HueSaturationSheet(std::shared_ptr<EditorSession> session, QWidget* parent = nullptr);
    ~HueSaturationSheet() override;

    // The row of the current mode (colorize has rows of its own ranges).
    ValueRow* row(Row which) const;
    CameraRawSlider* slider(Row which) const;
    QComboBox* rangeMenu() const { return range_; }
    QCheckBox* colorizeBox() const { return colorize_; }
    QCheckBox* previewBox() const { return preview_; }
    QCheckBox* invertBox() const { return invert_; }
    QAbstractButton* resetButton() const;
    QToolButton* sampleButton(HueSampleMode mode) const { return samples_[size_t(mode)]; }
    QToolButton* targetButton() const { return target_; }
    SpectrumEditor* spectrum() const { return spectrum_; }
    QLabel* selectionNote() const { return selectionNote_; }
    void refresh();

protected:
    // Not while the project is busy (the commit would be refused and the
    // dialog gone with its edit still open).
    bool canConfirm() const override;
    void confirmed() override;
    void cancelled() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct SliderRow {
        ValueRow* row = nullptr;
        CameraRawSlider* slider = nullptr;
        Row which = hue;
        bool colorize = false;
    };
    HueSaturationSettings settings() const;
    bool previewFlag() const;
    void send(const HueSaturationSettings& settings);
    void write(Row which, double value);
    double resetValue(Row which) const;
    SliderRow makeRow(Row which, bool colorize);

    QComboBox* range_;
    std::array<QToolButton*, 3> samples_{};
    QFrame* toolDivider_;
    QToolButton* target_;
    std::vector<SliderRow> rows_;
    SpectrumEditor* spectrum_;
    QCheckBox* invert_;
    QCheckBox* colorize_;
    QCheckBox* preview_;
    QPushButton* reset_;
    QLabel* selectionNote_;
    NoticeWatcher watcher_;
};

} // namespace lv::ui
