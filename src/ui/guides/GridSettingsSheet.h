#pragma once
// "Grid": the layout grid's spacing and subdivisions and its look (a colour
// preset or a custom colour, the line style, the opacity). Every change is
// previewed on the canvas through a callback while the dialog is open; OK
// keeps the values, Cancel leaves it to the caller to put back the old ones.

#include "guides/LayoutGrid.h"
#include "project/ProjectPresenter.h"
#include "ui/widgets/Sheet.h"

#include <QCoro/QCoroTask>
#include <QPointer>

#include <cstdint>
#include <functional>
#include <optional>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace lv {
class EditorSession;
}

namespace lv::ui {

class DialogColorSwatch;
class ValueRow;

class GridSettingsSheet final : public Sheet {
    Q_OBJECT
public:
    using Preview = std::function<void(const GridSettings&)>;
    using Finish = std::function<void(std::optional<GridSettings>)>;

    // `finish` is called once: with the entries by OK, with nothing on every
    // other way out (Cancel, Escape, the window's or the tab's closing).
    GridSettingsSheet(std::shared_ptr<EditorSession> session, GridSettings initial, Preview preview, Finish finish,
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
    QLineEdit* opacityField() const;
    QLineEdit* spacingField() const;
    ValueRow* opacityRow() const { return opacity_; }
    QComboBox* presetMenu() const { return preset_; }
    DialogColorSwatch* swatch() const { return swatch_; }

protected:
    bool canConfirm() const override { return entriesValid(); }
    void confirmed() override;
    void cancelled() override;

private:
    void setAppearance(const GridAppearance& appearance);
    void gridChanged();
    void refresh();
    void finishWith(std::optional<GridSettings> settings);

    Preview preview_;
    Finish finish_;
    int64_t spacing_;
    int64_t subdivisions_;
    GridAppearance appearance_;
    std::optional<GridAppearance::Preset> pickedFrom_;

    QComboBox* preset_;
    DialogColorSwatch* swatch_;
    QComboBox* style_;
    ValueRow* opacity_;
    ValueRow* spacingRow_;
    ValueRow* subdivisionsRow_;
    QLabel* explanation_;
};

// Shows the dialog window-modal on `window` and waits for its answer.
QCoro::Task<std::optional<GridSettings>> runGridSettingsSheet(QPointer<QWidget> window,
                                                              std::shared_ptr<EditorSession> session,
                                                              GridSettings current,
                                                              std::function<void(const GridSettings&)> preview);

} // namespace lv::ui
