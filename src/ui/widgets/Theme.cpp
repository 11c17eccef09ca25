/*
 * Turns the shared colours into what Qt consumes: an application palette, style sheet text and
 * fonts. applyDarkTheme installs the style, the palette and the base font. uiFont copies the
 * application font and overrides its size and weight, so the family of the bar and title fonts
 * follows whatever font the application has at the time of the call.
 */
#include "ui/widgets/Theme.h"

#include <QApplication>
#include <QPalette>
#include <QStyleFactory>

namespace lv::ui {

void applyDarkTheme(QApplication& app)
{
    app.setStyle(QStyleFactory::create("Fusion"));
    QPalette p;
    p.setColor(QPalette::Window, colors::window);
    p.setColor(QPalette::WindowText, colors::text);
    p.setColor(QPalette::Base, QColor(0x1e, 0x1e, 0x1e));
    p.setColor(QPalette::AlternateBase, colors::panel);
    p.setColor(QPalette::ToolTipBase, QColor(0x38, 0x38, 0x38));
    p.setColor(QPalette::ToolTipText, colors::text);
    p.setColor(QPalette::PlaceholderText, colors::tertiaryText);
    p.setColor(QPalette::Text, colors::text);
    p.setColor(QPalette::Button, QColor(0x3a, 0x3a, 0x3a));
    p.setColor(QPalette::ButtonText, colors::text);
    p.setColor(QPalette::BrightText, Qt::white);
    p.setColor(QPalette::Light, QColor(0x4a, 0x4a, 0x4a));
    p.setColor(QPalette::Midlight, QColor(0x40, 0x40, 0x40));
    p.setColor(QPalette::Mid, QColor(0x30, 0x30, 0x30));
    p.setColor(QPalette::Dark, QColor(0x18, 0x18, 0x18));
    p.setColor(QPalette::Shadow, Qt::black);
    p.setColor(QPalette::Highlight, colors::accent);
    p.setColor(QPalette::HighlightedText, Qt::white);
    p.setColor(QPalette::Link, colors::accent);
    // The calls above set a role for all colour groups at once, so the disabled colours must come
    // after them or they would be overwritten.
    for (auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        p.setColor(QPalette::Disabled, role, colors::tertiaryText);
    p.setColor(QPalette::Disabled, QPalette::Button, QColor(0x30, 0x30, 0x30));
    app.setPalette(p);
    app.setFont(uiFont(12));
}

QString segmentedButtonsStyle()
{
    // Of rules with equal weight the last one wins, so a chosen segment keeps the accent under the
    // pointer, and a disabled chosen one keeps that fill but gets the dim text. The arguments fill
    // %1 to %7 by position.
    return QStringLiteral("QPushButton, QToolButton { background: %1; color: %2; border: 1px solid %3; padding: 2px 8px; }"
                          "QPushButton:hover, QToolButton:hover { background: %4; }"
                          "QPushButton:checked, QToolButton:checked { background: %5; color: %6; border-color: %5; }"
                          "QPushButton:disabled, QToolButton:disabled { color: %7; }")
        .arg(styleColor(colors::button), styleColor(colors::text), styleColor(colors::buttonBorder),
             styleColor(colors::buttonHover), styleColor(colors::accent), styleColor(colors::onAccent),
             styleColor(colors::tertiaryText));
}

QColor whiteAlpha(double opacity)
{
    QColor c(Qt::white);
    c.setAlphaF(float(opacity));
    return c;
}

// Halves round up: 12.5 becomes 13 pixels, 12.4 becomes 12. Sizes must be at least 0.5, since
// QFont takes no pixel size of 0.
QFont uiFont(double points, QFont::Weight weight)
{
    QFont font = QApplication::font();
    // Sizes are given in the points of a 72-per-inch screen, as pixels here.
    font.setPixelSize(int(points + 0.5));
    font.setWeight(weight);
    return font;
}

QFont optionsBarFont() { return uiFont(12); }
QFont optionsBarTitleFont() { return uiFont(13, QFont::DemiBold); }

// DejaVu Sans, the system font here, has digits of equal width already.
QFont statusFont() { return uiFont(11); }

QString styleColor(const QColor& color)
{
    // The channels go out as integers from 0 to 255, so busyOverlay becomes rgba(60, 60, 60, 200).
    return QStringLiteral("rgba(%1, %2, %3, %4)").arg(color.red()).arg(color.green()).arg(color.blue()).arg(color.alpha());
}

} // namespace lv::ui
