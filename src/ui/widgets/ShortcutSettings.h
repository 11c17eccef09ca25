#pragma once
// The person's own key assignments for the commands of the shortcuts list:
// the list itself (fixed, in its order), the assignments kept in the settings
// under "keyboardShortcuts.v1", the rules every set of assignments passes,
// and the translation of key presses for the canvas and the text editor.
//
// Menu commands take their keys from the action table (ui/widgets/ActionTable.h):
// `apply` sets each window shortcut to its row's effective chord. Keys the
// canvas reads with the pointer (tools, nudges, brush size) are translated
// by `remapCanvas` before the canvas sees them, so the canvas keeps handling
// the built-in chords.

#include "ui/widgets/ActionTable.h"

#include <QHash>
#include <QObject>
#include <QString>

#include <memory>
#include <optional>
#include <vector>

class QKeyEvent;

namespace lv {
class SettingsStore;
}

namespace lv::ui {

struct ShortcutDefinition {
    QString group;
    QString title;
    ShortcutChord original;
    QString id() const { return group + QLatin1Char(':') + title; }
};

// The 113 commands in their fixed order; lookups take the first match.
const std::vector<ShortcutDefinition>& shortcutDefinitions();
const ShortcutDefinition* shortcutDefinition(const QString& id);
// The title the list shows for a row; differs from the stored title where
// the stored one names the wrong command.
QString shortcutListTitle(const ShortcutDefinition& definition);

using ShortcutAssignments = QHash<QString, ShortcutChord>;

inline constexpr const char* shortcutSettingsKey = "keyboardShortcuts.v1";

// The chord a key event presses: modifier bits of Ctrl (1), Alt (2), Meta (4)
// and Shift (8), the key as stored (letters in lower case, the shifted
// brackets and signs read as their unshifted keys). An empty key when the
// event presses no key a chord can hold.
ShortcutChord chordOfKeyEvent(const QKeyEvent& event);
// The key and modifiers Qt delivers for a chord, and the text it types.
struct KeyPress {
    int key = 0;
    Qt::KeyboardModifiers modifiers;
    QString text;
};
KeyPress keyPressOfChord(const ShortcutChord& chord);

// What a key press becomes: itself, another chord, or nothing (dropped).
struct RemappedChord {
    enum Kind { unchanged, replaced, dropped } kind = unchanged;
    ShortcutChord chord = {};
};

class ShortcutSettings final : public QObject {
    Q_OBJECT
public:
    // Loads the stored assignments from `store` (none: nothing is kept).
    explicit ShortcutSettings(std::shared_ptr<SettingsStore> store, QObject* parent = nullptr);
    ~ShortcutSettings() override;

    // The program's one instance, on the standard settings store.
    static ShortcutSettings& shared();

    const ShortcutAssignments& overrides() const { return overrides_; }
    ShortcutChord effectiveChord(const ShortcutDefinition& definition) const;
    // The chord a menu item with this built-in chord answers to now: the
    // first "Menus" row with it decides; other chords come back unchanged.
    ShortcutChord remappedMenuChord(const ShortcutChord& builtIn) const;
    // The same over the rows outside "Menus" (dialogs' Return and Escape).
    ShortcutChord remappedChord(const ShortcutChord& builtIn) const;

    // Why a set of assignments cannot be used, or nothing.
    static std::optional<QString> validationMessage(const ShortcutAssignments& assignments);
    // Validates, stores and applies; false (and nothing changed) when invalid.
    bool save(const ShortcutAssignments& assignments);

    // A tool's help text with the keys it names ("Brush (B) · Eraser (E)",
    // "Shift-U switches…") turned into the keys now assigned to them; a key
    // given up without a new one is left out.
    QString withAssignedKeys(const QString& helpText) const;

    RemappedChord remapCanvas(const ShortcutChord& pressed) const;
    RemappedChord remapTextEditing(const ShortcutChord& pressed) const;

    // Sets every window shortcut of the table to its effective chord; again
    // whenever the assignments change.
    void apply(ActionTable& table);

    // Puts the canvas's keys through `remapCanvas` (canvas/CanvasKeyRemap.h).
    void installCanvasRemapping();

    static QByteArray encode(const ShortcutAssignments& assignments);
    static std::optional<ShortcutAssignments> decode(const QByteArray& data);

Q_SIGNALS:
    void changed();

private:
    void applyTo(ActionTable& table) const;
    std::shared_ptr<SettingsStore> store_;
    ShortcutAssignments overrides_;
};

} // namespace lv::ui
