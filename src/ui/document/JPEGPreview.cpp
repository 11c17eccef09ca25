#include "ui/document/JPEGPreview.h"

#include "ui/widgets/Theme.h"

#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>

#include <algorithm>
#include <cmath>

namespace lv::ui {

namespace jpegZoom {

double screenScale(double displayScale) { return std::max(displayScale, 1.0); }

double fitZoom(int pixelWidth, int pixelHeight, double displayScale)
{
    if (pixelWidth <= 0 || pixelHeight <= 0) return 1;
    const double s = screenScale(displayScale);
    return std::min(areaWidth * s / pixelWidth, areaHeight * s / pixelHeight);
}

double effectiveZoom(std::optional<double> zoom, int pixelWidth, int pixelHeight, double displayScale)
{
    return zoom ? *zoom : fitZoom(pixelWidth, pixelHeight, displayScale);
}

std::optional<double> zoomIn(double effective)
{
    const double z = effective * 1.001;
    for (double step : steps)
        if (step > z) return step;
    return std::nullopt;
}

std::optional<double> zoomOut(double effective)
{
    const double z = effective * 0.999;
    for (auto it = steps.rbegin(); it != steps.rend(); ++it)
        if (*it < z) return *it;
    return std::nullopt;
}

QString percentText(double effective) { return QString::number(std::llround(effective * 100)) + "%"; }

QPointF centredOffset(QSizeF content, QSizeF visible)
{
    const auto axis = [](double size, double area) {
        return std::min(std::max(size - area, 0.0), std::max(size / 2 - area / 2, 0.0));
    };
    return {axis(content.width(), visible.width()), axis(content.height(), visible.height())};
}

QPointF offsetKeepingCentre(QSizeF before, QSizeF after, QSizeF visible, QPointF offset)
{
    const auto axis = [](double size0, double size1, double area, double at) {
        const double f = size0 > 0 ? (std::min(size0, area) * 0.5 + at) / size0 : 0.5;
        return std::min(std::max(size1 - area, 0.0), std::max(f * size1 - area / 2, 0.0));
    };
    return {axis(before.width(), after.width(), visible.width(), offset.x()),
            axis(before.height(), after.height(), visible.height(), offset.y())};
}

} // namespace jpegZoom

// The scrolled content: the picture drawn where the preview puts it, and
// the pointer's double-click and drag.
class JPEGPreviewContent final : public QWidget {
    Q_OBJECT
public:
    explicit JPEGPreviewContent(JPEGPreview& preview) : QWidget(&preview), preview_(preview)
    {
        setAttribute(Qt::WA_OpaquePaintEvent, false);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        if (preview_.image_.isNull()) return;
        QPainter painter(this);
        const QRectF target = preview_.imageRect();
        if (!preview_.zoom_) {
            // Fit: smoothed once per size, not on every repaint of a large picture.
            const double scale = devicePixelRatioF();
            const QSize device((target.size() * scale).toSize());
            if (fitted_.isNull() || fitted_.size() != device || fittedFrom_ != preview_.image_.cacheKey()) {
                fitted_ = preview_.image_.scaled(device, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
                fitted_.setDevicePixelRatio(scale);
                fittedFrom_ = preview_.image_.cacheKey();
            }
            painter.drawImage(target.topLeft(), fitted_);
            return;
        }
        painter.setRenderHint(QPainter::SmoothPixmapTransform, *preview_.zoom_ < 1);
        painter.drawImage(target, preview_.image_);
    }

    void mouseDoubleClickEvent(QMouseEvent* event) override
    {
        if (event->button() != Qt::LeftButton) return;
        if (preview_.onZoomRequest)
            preview_.onZoomRequest(preview_.zoom_ ? std::nullopt : std::optional<double>(1.0));
    }

    void mousePressEvent(QMouseEvent* event) override
    {
        if (event->button() != Qt::LeftButton) return;
        preview_.pressPoint_ = event->globalPosition();
        preview_.dragStart_.reset();
    }

    void mouseMoveEvent(QMouseEvent* event) override
    {
        if (!(event->buttons() & Qt::LeftButton) || !preview_.zoom_) return;
        const QPointF translation = event->globalPosition() - preview_.pressPoint_;
        if (!preview_.dragStart_) {
            if (std::hypot(translation.x(), translation.y()) < 1) return;
            preview_.dragStart_ = preview_.offset();
            setCursor(Qt::ClosedHandCursor);
        }
        preview_.scrollTo(*preview_.dragStart_ - translation);
    }

    void mouseReleaseEvent(QMouseEvent* event) override
    {
        if (event->button() != Qt::LeftButton) return;
        preview_.dragStart_.reset();
        setCursor(preview_.zoom_ ? Qt::OpenHandCursor : Qt::ArrowCursor);
    }

private:
    JPEGPreview& preview_;
    QImage fitted_;
    qint64 fittedFrom_ = 0;
};

JPEGPreview::JPEGPreview(QWidget* parent) : QScrollArea(parent)
{
    setObjectName("jpegPreview");
    setFrameShape(QFrame::NoFrame);
    setWidgetResizable(false);
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
    QPalette shade = palette();
    const QColor area = colors::previewArea;
    shade.setColor(QPalette::Window, area);
    shade.setColor(QPalette::Base, area);
    setPalette(shade);
    viewport()->setAutoFillBackground(true);
    viewport()->setPalette(shade);
    setToolTip(tr("Drag or scroll to move around; double-click switches between Fit and 100%"));
    auto* content = new JPEGPreviewContent(*this);
    setWidget(content);
    layoutContent();
}

double JPEGPreview::displayScale() const { return devicePixelRatioF(); }

void JPEGPreview::setImage(const QImage& image, int pixelWidth, int pixelHeight)
{
    const bool first = image_.isNull();
    const bool resized = pixelWidth != pixelWidth_ || pixelHeight != pixelHeight_;
    image_ = image;
    pixelWidth_ = pixelWidth;
    pixelHeight_ = pixelHeight;
    layoutContent();
    // A preview that first shows while zoomed comes up centred.
    if (zoom_ && (first || resized)) scrollTo(jpegZoom::centredOffset(zoomedSize(*zoom_), viewport()->size()));
    widget()->update();
}

QSizeF JPEGPreview::zoomedSize(double zoom) const
{
    const double s = jpegZoom::screenScale(displayScale());
    return {pixelWidth_ * zoom / s, pixelHeight_ * zoom / s};
}

void JPEGPreview::setZoom(std::optional<double> zoom)
{
    if (zoom == zoom_) return;
    const std::optional<double> before = zoom_;
    const QPointF offsetBefore = offset();
    const QSizeF visibleBefore = viewport()->size();
    zoom_ = zoom;
    layoutContent();
    if (zoom && before) {
        scrollTo(jpegZoom::offsetKeepingCentre(zoomedSize(*before), zoomedSize(*zoom), visibleBefore, offsetBefore));
    } else if (zoom) {
        scrollTo(jpegZoom::centredOffset(zoomedSize(*zoom), viewport()->size()));
    }
    widget()->setCursor(zoom ? Qt::OpenHandCursor : Qt::ArrowCursor);
    widget()->update();
}

QRectF JPEGPreview::imageRect() const
{
    const QSizeF content = widget()->size();
    if (pixelWidth_ <= 0 || pixelHeight_ <= 0) return {};
    QSizeF size;
    if (zoom_) {
        size = zoomedSize(*zoom_);
    } else {
        size = QSizeF(pixelWidth_, pixelHeight_).scaled(content, Qt::KeepAspectRatio);
    }
    return {(content.width() - size.width()) / 2, (content.height() - size.height()) / 2, size.width(),
            size.height()};
}

QPointF JPEGPreview::offset() const { return {double(horizontalScrollBar()->value()), double(verticalScrollBar()->value())}; }

void JPEGPreview::resizeEvent(QResizeEvent* event)
{
    QScrollArea::resizeEvent(event);
    layoutContent();
}

void JPEGPreview::layoutContent()
{
    const Qt::ScrollBarPolicy bars = zoom_ ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff;
    setHorizontalScrollBarPolicy(bars);
    setVerticalScrollBarPolicy(bars);
    const QSize visible = viewport()->size();
    QSize content = visible;
    if (zoom_) {
        const QSizeF zoomed = zoomedSize(*zoom_);
        content = QSize(std::max(visible.width(), int(std::ceil(zoomed.width()))),
                        std::max(visible.height(), int(std::ceil(zoomed.height()))));
    }
    widget()->resize(content);
    // The ranges now, not when the (perhaps hidden) content gets its resize event.
    horizontalScrollBar()->setRange(0, std::max(0, content.width() - visible.width()));
    verticalScrollBar()->setRange(0, std::max(0, content.height() - visible.height()));
    horizontalScrollBar()->setPageStep(visible.width());
    verticalScrollBar()->setPageStep(visible.height());
}

void JPEGPreview::scrollTo(QPointF offset)
{
    horizontalScrollBar()->setValue(int(std::lround(offset.x())));
    verticalScrollBar()->setValue(int(std::lround(offset.y())));
}

} // namespace lv::ui

#include "JPEGPreview.moc"
