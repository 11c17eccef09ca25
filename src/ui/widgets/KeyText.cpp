#include "ui/widgets/KeyText.h"

#include <array>
#include <utility>

namespace lv::ui {

namespace {

// One row per key: how chords name it, how Qt presses it, and how texts read.
struct ModifierKey {
    unsigned bit;
    Qt::KeyboardModifier qt;
};
constexpr std::array<ModifierKey, 4> modifierKeys = {{
    {command, Qt::ControlModifier},
    {option, Qt::AltModifier},
    {control, Qt::MetaModifier},
    {shift, Qt::ShiftModifier},
}};

// Replaced in this order: a symbol before a hyphen ("⌘-drag") reads as a word.
const std::array<std::pair<const char*, const char*>, 13> textForms = {{
    {"\u2318-", "Ctrl-"},
    {"\u2325-", "Alt-"},
    {"\u2303-", "Meta-"},
    {"\u21E7-", "Shift-"},
    {"\u2318", "Ctrl+"},
    {"\u2325", "Alt+"},
    {"\u2303", "Meta+"},
    {"\u21E7", "Shift+"},
    {"\u232B", "Backspace"},
    {"Option-", "Alt-"},
    {"Option", "Alt"},
    {"Command-", "Ctrl-"},
    {"Command", "Ctrl"},
}};

} // namespace

Qt::KeyboardModifiers keyboardModifiers(unsigned chordBits)
{
    Qt::KeyboardModifiers modifiers;
    for (const ModifierKey& key : modifierKeys)
        if (chordBits & key.bit) modifiers |= key.qt;
    return modifiers;
}

QKeySequence chordSequence(int key, unsigned chordBits)
{
    return QKeySequence(QKeyCombination(keyboardModifiers(chordBits), Qt::Key(key)));
}

QString localKeyText(const QString& text)
{
    QString out = text;
    for (const auto& [symbol, name] : textForms) out.replace(QString::fromUtf8(symbol), QString::fromUtf8(name));
    return out;
}

} // namespace lv::ui
