#pragma once
// The colour picker: a saturation and brightness field, a hue strip, hex
// and red, green, blue values with scrubbing labels, a preview and OK and
// Cancel, editing the hue, saturation and brightness of the session's open
// picker. It writes only the picker's colour; the target previews it live
// and the session keeps or restores the colour when the picker ends. A
// floating panel shows it for whatever the session opened the picker for.

#include "model/PaletteColor.h"
#include "session/Signal.h"
#include "ui/widgets/NoticeWatcher.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>

class QLabel;
class QLineEdit;
class QPushButton;

namespace lv {
class ColorPickerState;
class EditorSession;
struct PickerHSB;
} // namespace lv

namespace lv::ui {

class FloatingPanelController;
class ValueRow;

// The square of saturation (left to right) and brightness (top to bottom).
class SaturationBrightnessField final : public QWidget {
    Q_OBJECT
public:
    SaturationBrightnessField(std::shared_ptr<ColorPickerState> state, int side, std::function<void(const PickerHSB&)> set,
                              QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    void drag(QPointF at);
    std::shared_ptr<ColorPickerState> state_;
    int side_;
    std::function<void(const PickerHSB&)> set_;
};

// The hue strip: 360 at the top, 0 at the bottom, with two arrow marks.
class HueStrip final : public QWidget {
    Q_OBJECT
public:
    HueStrip(std::shared_ptr<ColorPickerState> state, int height, std::function<void(const PickerHSB&)> set,
             QWidget* parent = nullptr);
    void refreshValue();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    void drag(QPointF at);
    std::shared_ptr<ColorPickerState> state_;
    int height_;
    std::function<void(const PickerHSB&)> set_;
};

class ColorPickerSheet final : public QWidget {
    Q_OBJECT
public:
    // `finish(true)` keeps the new colour, `finish(false)` restores the old.
    ColorPickerSheet(std::shared_ptr<ColorPickerState> state, std::function<void(bool)> finish, int fieldSize = 256,
                     QWidget* parent = nullptr);

    // The colour shown: the picker's, each channel on a whole step of 1/255.
    PaletteColor displayedColor() const;
    // Sets one channel (0 to 255) of the shown colour.
    void setChannel(int channel, double value);
    // Takes the hex field's text when it is a colour; shows the colour's hex either way.
    void commitHexDraft();

    SaturationBrightnessField* field() const { return field_; }
    HueStrip* hueStrip() const { return hue_; }
    QLineEdit* hexField() const { return hex_; }
    ValueRow* channelRow(int channel) const { return channels_[channel]; }
    QPushButton* okButton() const { return ok_; }
    QPushButton* cancelButton() const { return cancel_; }
    QLabel* sampleHint() const { return hint_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void setHSB(const PickerHSB& hsb);
    void refresh();
    void refreshHexDraft();

    std::shared_ptr<ColorPickerState> state_;
    std::function<void(bool)> finish_;
    SaturationBrightnessField* field_;
    HueStrip* hue_;
    QWidget* preview_;
    QLineEdit* hex_;
    ValueRow* channels_[3];
    QPushButton* ok_;
    QPushButton* cancel_;
    QLabel* hint_ = nullptr;
    NoticeWatcher watcher_;
};

// The floating panel of one tab's palette controls that shows the picker.
class ColorPickerPanelController final : public QObject {
    Q_OBJECT
public:
    explicit ColorPickerPanelController(QObject* parent = nullptr);
    ~ColorPickerPanelController() override;

    // Fills the panel with a new sheet for the session's open picker and shows it.
    void show(const std::shared_ptr<EditorSession>& session, QWidget* mainWindow);
    // Hides a visible panel without cancelling anything.
    void close();
    FloatingPanelController* panel() const { return panel_; }
    ColorPickerSheet* sheet() const { return sheet_; }

private:
    FloatingPanelController* panel_;
    std::weak_ptr<EditorSession> session_;
    QPointer<ColorPickerSheet> sheet_;
    Signal::ScopedConnection preview_;
};

// Hands the picker's colour to its target where the target shows it live
// (text, effects, filter colours, a dialog's swatch).
void previewPickerColor(EditorSession& session);

} // namespace lv::ui
