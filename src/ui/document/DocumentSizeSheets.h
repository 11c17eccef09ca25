#pragma once
// The sheets of the Image menu's canvas commands: Canvas Size (new pixel
// sides, the anchor the content keeps, what fills the gained area), Image
// Size (new pixel sides or only a new print resolution) and Trim (what counts
// as empty, which sides go). Each only asks: the command applies the answer.

#include "model/PaletteColor.h"
#include "project/CanvasResizer.h"
#include "project/ImageResizer.h"
#include "project/ImageTrim.h"
#include "ui/widgets/Sheet.h"
#include "ui/widgets/ValueRow.h"

#include <QCoro/QCoroTask>
#include <QPointer>

#include <array>
#include <functional>
#include <optional>

class QCheckBox;
class QComboBox;
class QLabel;
class QRadioButton;
class QToolButton;

namespace lv::ui {

class DialogColorSwatch;

// A whole pixel side from a double: halves away from zero.
int64_t roundedPixels(double value);
// "1.9 MB": multiples of 1024, one fraction digit below 10 units.
QString memoryText(int64_t bytes);
// "Current: 1920 × 1080 pixels" and the bytes of such a canvas as RGBA, in 64 bits.
int64_t canvasBytes(int64_t width, int64_t height);

class CanvasSizeSheet final : public Sheet {
    Q_OBJECT
public:
    enum class Extension { transparent, foreground, background, black, white, custom };
    using Finish = std::function<void(std::optional<CanvasSizeOptions>)>;
    CanvasSizeSheet(std::shared_ptr<EditorSession> session, CanvasSizeDraft draft, Finish finish,
                    QWidget* parent = nullptr);
    ~CanvasSizeSheet() override;

    const CanvasSizeDraft& draft() const { return draft_; }
    int anchor() const { return anchor_; }
    void setAnchor(int anchor);
    void setUnit(CanvasUnit unit);
    void setRelative(bool on);
    void setLocked(bool on);
    void setExtension(Extension extension);
    // A value in the current unit for a side, as the field or the scrub enter it.
    void enter(bool width, double value);
    // The value a side shows in the current unit.
    double displayed(bool width) const;
    // A drag on a side's label: one pixel in the current unit per point,
    // within the sizes the side may take (with the lock, the other side's too).
    ScrubRule scrubRule(bool width) const;
    // The colour "Custom" fills with (white until chosen); kept while another entry is chosen.
    const PaletteColor& customColor() const { return customColor_; }
    void setCustomColor(const PaletteColor& color);
    DialogColorSwatch* customSwatch() const { return customSwatch_; }
    QString statusText() const;
    std::optional<CanvasSizeOptions> options() const;

protected:
    bool canConfirm() const override { return draft_.isValid(); }
    void confirmed() override;
    void cancelled() override;

private:
    void refresh();
    double shown(bool isWidth, double pixels) const;
    CanvasSizeDraft draft_;
    Finish finish_;
    int anchor_ = 4;
    Extension extension_ = Extension::transparent;
    CanvasExtensionColor foreground_, background_;
    QComboBox* units_;
    ValueRow* width_;
    ValueRow* height_;
    QCheckBox* relative_;
    QCheckBox* locked_;
    QLabel* status_;
    QLabel* anchorName_;
    std::array<QToolButton*, 9> cells_{};
    QComboBox* extensionBox_;
    QWidget* customRow_;
    DialogColorSwatch* customSwatch_;
    PaletteColor customColor_{1, 1, 1};
};

// What the Image Size sheet edits; sides in pixels, not rounded.
struct ImageSizeForm {
    enum class Unit { pixels, percent, inches, centimeters };
    int64_t documentWidth = 0, documentHeight = 0;
    double width = 0, height = 0, resolution = 72, lastResolution = 72;
    bool locked = true, resample = true;
    Unit unit = Unit::pixels;
    LayerSampling sampling = LayerSampling::high;

    static ImageSizeForm of(int64_t width, int64_t height, double resolution);
    bool canConvert() const;
    double displayed(bool isWidth) const;
    // A drag on a side's label: one pixel in the unit (a hundredth of an inch
    // without resampling) per point, within the sizes the side may take; the
    // scrub stops at 100,000,000 pixels of area, half what may be typed.
    ScrubRule scrubRule(bool isWidth) const;
    // Entries that are not positive finite numbers, or need a resolution there is not, are ignored.
    void enter(bool isWidth, double value);
    void setResolution(double value);
    void setResample(bool on);
    // Sides 1...30000 after rounding, then (resampling) at most 200,000,000 pixels; resolution 1...9600.
    bool isValid() const;
    ImageSizeOptions options() const;
};

class ImageSizeSheet final : public Sheet {
    Q_OBJECT
public:
    using Finish = std::function<void(std::optional<ImageSizeOptions>)>;
    ImageSizeSheet(std::shared_ptr<EditorSession> session, ImageSizeForm form, Finish finish, QWidget* parent = nullptr);
    ~ImageSizeSheet() override;
    ImageSizeForm& form() { return form_; }
    void setUnit(ImageSizeForm::Unit unit);
    void changed(); // after a change of the form
    QString resultText() const;

protected:
    bool canConfirm() const override { return form_.isValid(); }
    void confirmed() override;
    void cancelled() override;

private:
    void refresh();
    ImageSizeForm form_;
    Finish finish_;
    QComboBox* units_;
    ValueRow* width_;
    ValueRow* height_;
    ValueRow* resolution_;
    QCheckBox* locked_;
    QCheckBox* resample_;
    QComboBox* sampling_;
    QLabel* note_;
    QLabel* result_;
};

class TrimSheet final : public Sheet {
    Q_OBJECT
public:
    using Finish = std::function<void(std::optional<TrimOptions>)>;
    TrimSheet(std::shared_ptr<EditorSession> session, Finish finish, QWidget* parent = nullptr);
    ~TrimSheet() override;
    TrimOptions options() const;

protected:
    bool canConfirm() const override;
    void confirmed() override;
    void cancelled() override;

private:
    Finish finish_;
    std::array<QRadioButton*, 3> bases_{};
    QCheckBox *top_, *bottom_, *left_, *right_;
};

QCoro::Task<std::optional<CanvasSizeOptions>> runCanvasSizeSheet(QPointer<QWidget> window,
                                                                 std::shared_ptr<EditorSession> session,
                                                                 CanvasSizeDraft draft);
QCoro::Task<std::optional<ImageSizeOptions>> runImageSizeSheet(QPointer<QWidget> window,
                                                               std::shared_ptr<EditorSession> session,
                                                               ImageSizeForm form);
QCoro::Task<std::optional<TrimOptions>> runTrimSheet(QPointer<QWidget> window, std::shared_ptr<EditorSession> session);

} // namespace lv::ui
