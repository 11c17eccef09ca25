#pragma once
// The program's commands in one table: each row has an id, a title, a
// built-in chord and the command it runs, as a QAction that the menus, the
// tool palette's buttons (setDefaultAction) and the shortcuts list all read.
// A feature's menu code adds its rows with `add`/`addToggle` where it builds
// its menu; nothing else lists them.
//
// Chords of the "Menus" and "Commands" groups are the actions' own shortcuts
// (window-wide). Chords of "Canvas & Layers" and "Text Editing" are read by
// the canvas, the layer list and the text editor, whose keys depend on the
// pointer, a held key or the target: their actions carry the chord for
// showing and for the shortcuts list only.

#include <QKeySequence>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

class QAction;

namespace lv::ui {

// A key and its modifier bits (1 Command, 2 Option, 4 Control, 8 Shift), as
// stored: the key is one character, letters in lower case; Return U+000D,
// Tab U+0009, Space U+0020, Delete U+007F, Escape U+001B and the arrows
// U+F700 (up), U+F701 (down), U+F702 (left), U+F703 (right).
struct ShortcutChord {
    QString key = {};
    unsigned modifiers = 0;

    bool isEmpty() const { return key.isEmpty(); }
    // The chord as Qt presses it here (Command is Ctrl, Option Alt, Control Meta).
    QKeySequence sequence() const;
    // The chord as help texts write it ("⇧⌘S", "⌥Delete"); localKeyText names the keys of this system.
    QString displayText() const;
    friend bool operator==(const ShortcutChord&, const ShortcutChord&) = default;
};

namespace shortcutGroups {
inline const QString menus = QStringLiteral("Menus");
inline const QString canvasAndLayers = QStringLiteral("Canvas & Layers");
inline const QString textEditing = QStringLiteral("Text Editing");
// Commands the shortcuts list leaves out (Quit, Import Images…, the Snap To items).
inline const QString commands = QStringLiteral("Commands");
} // namespace shortcutGroups

struct ActionRow {
    QString group = {};       // one of shortcutGroups
    QString title = {};       // its name in the shortcuts list
    QString text = {};        // what menus and buttons show, when it is not the title ("New Canvas…")
    ShortcutChord chord = {}; // built in; empty for none

    // group + ":" + title, the key stored assignments use.
    QString id() const { return group + QLatin1Char(':') + title; }
    bool appliesAsShortcut() const { return group == shortcutGroups::menus || group == shortcutGroups::commands; }
};

// What a row shows besides its command, read when a menu opens
// (`refreshStates`). Absent parts: always enabled, not checkable, the fixed text.
struct ActionState {
    std::function<bool()> enabled = {};
    std::function<bool()> checked = {};
    std::function<QString()> text = {};
};

class ActionTable final : public QObject {
    Q_OBJECT
public:
    explicit ActionTable(QObject* parent = nullptr);
    ~ActionTable() override;

    // A new row. Its id and (for rows applied as shortcuts) its chord must be
    // new to the table: a second row with either is a mistake of the caller,
    // refused with a warning (the first row keeps them; the new action gets no
    // shortcut, and an id already in the table gives back the first row's action).
    QAction* add(ActionRow row, std::function<void()> run, ActionState state = {});
    // A row that turns something on and off; `state.checked` shows it.
    QAction* addToggle(ActionRow row, std::function<void(bool)> set, ActionState state = {});

    QAction* action(const QString& id) const;
    const ActionRow* row(const QString& id) const;
    // Every row, in the order added.
    std::vector<const ActionRow*> rows() const;

    // How a triggered row's command is run: at once unless the window hands
    // it to `runner`, which may hold it back until the tab can take it (a
    // stroke still being stored) and then runs it.
    using Runner = std::function<void(std::function<void()> command)>;
    void setRunner(Runner runner) { runner_ = std::move(runner); }

    // Reads every row's state: what the window does as one of its menus opens.
    void refreshStates();
    // While no menu is open every action stays enabled; each command checks
    // again when it runs.
    void enableAll();

private:
    struct Entry;
    QAction* insert(ActionRow row, ActionState state, bool checkable);
    void run(std::function<void()> command) const;
    std::vector<std::unique_ptr<Entry>> entries_;
    Runner runner_;
};

} // namespace lv::ui
