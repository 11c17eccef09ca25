#pragma once
// The type tool's options bar: the font picker, size, text colour,
// alignment, tracking and leading of the text the type tool works on (the
// open draft, else the active text layer, else the defaults for new text),
// and Cancel and Done while a draft is open, Edit Text otherwise. It keeps
// no values of its own: each control reads the session's current style and
// writes through the text style edits.

#include "ui/widgets/NoticeWatcher.h"

#include <QComboBox>
#include <QWidget>

#include <array>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;

namespace lv {
class EditorSession;
}

namespace lv::ui {

class ScrollingStrip;
class SessionColorSwatch;
class ValueRow;

// A compact list of the installed faces by PostScript name, each titled in
// its own face, filled off the main thread. Its pop-up previews the face
// under the pointer on the open draft; closing it without a choice puts the
// text's own font back.
class TypeFontPicker final : public QComboBox {
    Q_OBJECT
public:
    explicit TypeFontPicker(EditorSession& session, QWidget* parent = nullptr);
    ~TypeFontPicker() override;
    // Shows a font name; an empty one shows "(Multiple)".
    void showFontName(const QString& name);
    bool isFilled() const { return filled_; }

    void showPopup() override;
    void hidePopup() override;

Q_SIGNALS:
    void filled();
    void closed(); // after the list has closed, a choice or a revert made

private:
    void fill(const std::vector<std::pair<QString, std::optional<QFont>>>& faces);

    EditorSession& session_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    QString shown_;
    bool filled_ = false;
    bool previewing_ = false;
    bool chosen_ = false;
};

// Appends the faces to a combo box's list in one insertion, each entry titled in its own font where it has one:
// item by item, the list tells its view of every entry, which took most of the time a long list takes.
void appendFontEntries(QComboBox& box, const std::vector<std::pair<QString, std::optional<QFont>>>& faces);

// The Leading field's text: the whole number nearest a leading above 0, else empty ("Auto").
QString leadingFieldText(double leading);
// A typed leading: a point as the decimal separator whatever the locale; what cannot be read counts as 0.
double typedLeading(const QString& text);

class TypeToolBar final : public QWidget {
    Q_OBJECT
public:
    explicit TypeToolBar(EditorSession& session, QWidget* parent = nullptr);
    ~TypeToolBar() override;

    TypeFontPicker* fontPicker() const { return font_; }
    ValueRow* sizeRow() const { return size_; }
    ValueRow* trackingRow() const { return tracking_; }
    QLineEdit* leadingField() const { return leading_; }
    SessionColorSwatch* colorSwatch() const { return color_; }
    QToolButton* alignmentButton(int index) const { return align_[size_t(index)]; }
    QPushButton* cancelButton() const { return cancel_; }
    QPushButton* doneButton() const { return done_; }
    QPushButton* editButton() const { return edit_; }
    ScrollingStrip* controlsStrip() const { return strip_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void refresh();
    void commitLeading();

    EditorSession& session_;
    ScrollingStrip* strip_;
    TypeFontPicker* font_;
    ValueRow* size_;
    SessionColorSwatch* color_;
    std::array<QToolButton*, 3> align_{};
    ValueRow* tracking_;
    QLabel* leadingLabel_;
    QLineEdit* leading_;
    QPushButton* cancel_;
    QPushButton* done_;
    QPushButton* edit_;
    QString leadingShown_;
    NoticeWatcher watcher_;
};

} // namespace lv::ui
