#pragma once
// "Grid": the layout grid's spacing and subdivisions and its look (a colour
// preset or a custom colour, the line style, the opacity). Every change is
// previewed on the canvas through a callback while the dialog is open; OK
// keeps the values, Cancel leaves it to the caller to put back the old ones.

#include "guides/LayoutGrid.h"
#include "project/ProjectPresenter.h"

#include <QCoro/QCoroTask>
#include <QDialog>
#include <QPointer>

#include <cstdint>
#include <functional>
#include <optional>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSlider;

namespace lv {
class EditorSession;
}

namespace lv::ui {

class DialogColorSwatch;

class GridSettingsSheet final : public QDialog {
public:
    using Preview = std::function<void(const GridSettings&)>;
    using Finish = std::function<void(std::optional<GridSettings>)>;

    // `finish` is called once: with the entries by OK, with nothing by Cancel.
    GridSettingsSheet(EditorSession& session, GridSettings initial, Preview preview, Finish finish,
                      QWidget* parent = nullptr);
    ~GridSettingsSheet() override;

    // Entries as typed; they may be out of range.
    void setSpacing(int64_t spacing);
    void setSubdivisions(int64_t subdivisions);
    int64_t spacing() const { return spacing_; }
    int64_t subdivisions() const { return subdivisions_; }
    bool entriesValid() const;
    // The entries brought into range, as the session keeps them.
    LayoutGrid clampedGrid() const { return LayoutGrid::normalized(spacing_, subdivisions_); }

    const GridAppearance& appearance() const { return appearance_; }
    void setPreset(GridAppearance::Preset preset);
    void setStyle(GridAppearance::Style style);
    void setOpacity(int64_t percent);
    // A colour handed back by the "Grid Color" swatch's picker.
    void chooseColor(const PaletteColor& color);
    void restoreDefaults();

    QString explanation() const;
    QPushButton* okButton() const { return ok_; }
    QLineEdit* opacityField() const { return opacityField_; }
    QLineEdit* spacingField() const { return spacingField_; }
    QComboBox* presetMenu() const { return preset_; }
    DialogColorSwatch* swatch() const { return swatch_; }

    void confirm();
    void cancel();
    void done(int result) override;

private:
    void setAppearance(const GridAppearance& appearance);
    void gridChanged();
    void refresh();
    void finishWith(std::optional<GridSettings> settings);

    EditorSession& session_;
    Preview preview_;
    Finish finish_;
    int64_t spacing_;
    int64_t subdivisions_;
    GridAppearance appearance_;
    std::optional<GridAppearance::Preset> pickedFrom_;
    bool finished_ = false;

    QComboBox* preset_;
    DialogColorSwatch* swatch_;
    QComboBox* style_;
    QSlider* opacity_;
    QLineEdit* opacityField_;
    QLineEdit* spacingField_;
    QLineEdit* subdivisionsField_;
    QLabel* explanation_;
    QPushButton* ok_;
};

// Shows the dialog window-modal on `window` and waits for its answer.
QCoro::Task<std::optional<GridSettings>> runGridSettingsSheet(QPointer<QWidget> window, EditorSession& session,
                                                              GridSettings current,
                                                              std::function<void(const GridSettings&)> preview);

} // namespace lv::ui
