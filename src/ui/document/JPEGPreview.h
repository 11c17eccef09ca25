#pragma once
// The encoded JPEG as it will be in the file, shown inside the export
// dialog's preview area: fitted into the area, or at a chosen magnification
// where it scrolls and can be dragged around. The zoom is the dialog's; the
// rules that step it live here so that the dialog's buttons, its shortcuts
// and the double-click all use the same ones.

#include <QImage>
#include <QPointF>
#include <QScrollArea>
#include <QSize>
#include <QSizeF>
#include <QString>

#include <array>
#include <functional>
#include <optional>

namespace lv::ui {

namespace jpegZoom {

// The preview area of the dialog, in points.
inline constexpr double areaWidth = 560;
inline constexpr double areaHeight = 330;
inline constexpr std::array<double, 6> steps = {0.25, 0.5, 1, 2, 4, 8};

// Screen pixels per point, never below 1.
double screenScale(double displayScale);
// The magnification that fits a picture of W × H pixels into the area.
double fitZoom(int pixelWidth, int pixelHeight, double displayScale);
double effectiveZoom(std::optional<double> zoom, int pixelWidth, int pixelHeight, double displayScale);
// The next step above or below; nothing at the ends.
std::optional<double> zoomIn(double effective);
std::optional<double> zoomOut(double effective);
// "22%", rounded halves away from zero.
QString percentText(double effective);

// Where a zoomed view scrolls when it comes up: the picture centred, or
// starting at the area's edge when it is smaller. `content` is the picture
// at the zoom, `visible` the area, both in points.
QPointF centredOffset(QSizeF content, QSizeF visible);
// Where it scrolls when the zoom changes from one content size to another,
// so that the picture point at the centre of the area stays there (within
// the content's edges).
QPointF offsetKeepingCentre(QSizeF before, QSizeF after, QSizeF visible, QPointF offset);

} // namespace jpegZoom

class JPEGPreview final : public QScrollArea {
    Q_OBJECT
public:
    explicit JPEGPreview(QWidget* parent = nullptr);

    // The decoded file and the pixel size of the exported picture, which sets
    // the size on screen (the preview image may have fewer pixels).
    void setImage(const QImage& image, int pixelWidth, int pixelHeight);
    bool hasImage() const { return !image_.isNull(); }
    // None fits the picture into the area; z shows z screen pixels per picture pixel.
    void setZoom(std::optional<double> zoom);
    std::optional<double> zoom() const { return zoom_; }
    double displayScale() const;

    // A double-click asks for another zoom (100% from Fit, Fit when zoomed).
    std::function<void(std::optional<double>)> onZoomRequest;

    // The picture's rectangle in the content widget, in points.
    QRectF imageRect() const;
    QPointF offset() const;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    friend class JPEGPreviewContent;
    QSizeF zoomedSize(double zoom) const;
    void layoutContent();
    void scrollTo(QPointF offset);

    QImage image_;
    int pixelWidth_ = 0;
    int pixelHeight_ = 0;
    std::optional<double> zoom_;
    std::optional<QPointF> dragStart_;
    QPointF pressPoint_;
};

} // namespace lv::ui
