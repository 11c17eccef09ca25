#pragma once
// A clickable colour swatch: a rounded rectangle of an opaque colour with a
// white ring inside a black one, so it shows on light and dark colours alike.

#include "model/PaletteColor.h"

#include <QAbstractButton>

namespace lv::ui {

class ColorSwatchButton final : public QAbstractButton {
    Q_OBJECT
public:
    // `name` is the accessible name and tooltip ("Foreground color").
    ColorSwatchButton(const QString& name, QSize size, double cornerRadius, double whiteRing,
                      QWidget* parent = nullptr);

    void setColor(const PaletteColor& color);
    const PaletteColor& color() const { return color_; }
    QSize sizeHint() const override { return size_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QSize size_;
    double radius_;
    double whiteRing_;
    PaletteColor color_ = PaletteColor::black();
};

} // namespace lv::ui
