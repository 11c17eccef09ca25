/*
 * Keeps each command as one entry of row, state callbacks and QAction, and hands that action to
 * whoever shows it. add and addToggle both pass through insert, which looks for repeated ids and
 * chords, then connect the action's triggered signal to run, which either calls the command or
 * passes it to the runner. refreshStates pulls the callbacks' answers into the actions; enableAll
 * lifts the disabling again.
 */
#include "ui/widgets/ActionTable.h"

#include "ui/widgets/KeyText.h"

#include <QAction>
#include <QtGlobal>

#include <algorithm>

namespace lv::ui {

namespace {

struct SpecialKey {
    char16_t character;
    int qtKey;
    const char* name;
};
constexpr SpecialKey specialKeys[] = {
    {u'\x7f', Qt::Key_Backspace, "Delete"}, {u'\r', Qt::Key_Return, "Return"}, {u'\x1b', Qt::Key_Escape, "Esc"},
    {u'\t', Qt::Key_Tab, "Tab"},            {u' ', Qt::Key_Space, "Space"},     {u'\uF702', Qt::Key_Left, "\u2190"},
    {u'\uF703', Qt::Key_Right, "\u2192"},   {u'\uF701', Qt::Key_Down, "\u2193"}, {u'\uF700', Qt::Key_Up, "\u2191"},
};

const SpecialKey* specialKey(const QString& key)
{
    if (key.size() != 1) return nullptr;
    for (const SpecialKey& special : specialKeys)
        if (key.front().unicode() == special.character) return &special;
    return nullptr;
}

} // namespace

QKeySequence ShortcutChord::sequence() const
{
    if (key.size() != 1) return {};
    const SpecialKey* special = specialKey(key);
    // Letters are stored in lower case but Qt's key codes are the capitals: "s" becomes 0x53,
    // which is Qt::Key_S.
    return chordSequence(special ? special->qtKey : int(key.front().toUpper().unicode()), modifiers);
}

QString ShortcutChord::displayText() const
{
    if (key.isEmpty()) return {};
    QString text;
    // Key "s" with modifiers 9 (8 Shift + 1 Command) gives "⇧⌘S"; the order of these lines fixes
    // the order of the signs.
    if (modifiers & control) text += QChar(0x2303);
    if (modifiers & option) text += QChar(0x2325);
    if (modifiers & shift) text += QChar(0x21E7);
    if (modifiers & command) text += QChar(0x2318);
    const SpecialKey* special = specialKey(key);
    return text + (special ? QString::fromUtf8(special->name) : key.toUpper());
}

struct ActionTable::Entry {
    ActionRow row;
    ActionState state;
    QAction* action;
};

ActionTable::ActionTable(QObject* parent) : QObject(parent) {}

ActionTable::~ActionTable() = default;

QAction* ActionTable::insert(ActionRow row, ActionState state, bool checkable)
{
    const QString id = row.id();
    if (QAction* existing = action(id)) {
        qWarning("The command %s is in the table twice.", qPrintable(id));
        return existing;
    }
    auto* action = new QAction(row.text.isEmpty() ? row.title : row.text, this);
    action->setObjectName(id);
    action->setCheckable(checkable);
    if (row.appliesAsShortcut() && !row.chord.isEmpty()) {
        // Only chords that become real Qt shortcuts are compared, so a canvas row may share its
        // chord with a menu row.
        const bool taken = std::any_of(entries_.begin(), entries_.end(), [&](const auto& e) {
            return e->row.appliesAsShortcut() && e->row.chord == row.chord;
        });
        if (taken) qWarning("The chord of %s is taken by another command.", qPrintable(id));
        else action->setShortcut(row.chord.sequence());
    }
    // The row is moved only here, after its last use above. Each entry sits on the heap, so
    // pointers from row and rows stay valid when the vector grows.
    entries_.push_back(std::make_unique<Entry>(Entry{std::move(row), std::move(state), action}));
    return action;
}

QAction* ActionTable::add(ActionRow row, std::function<void()> run, ActionState state)
{
    QAction* action = insert(std::move(row), std::move(state), false);
    // The captured command hides the method of the same name, hence this->.
    QObject::connect(action, &QAction::triggered, this, [this, run = std::move(run)] { this->run(run); });
    return action;
}

QAction* ActionTable::addToggle(ActionRow row, std::function<void(bool)> set, ActionState state)
{
    QAction* action = insert(std::move(row), std::move(state), true);
    QObject::connect(action, &QAction::triggered, this, [this, set = std::move(set)](bool on) { run([set, on] { set(on); }); });
    return action;
}

void ActionTable::run(std::function<void()> command) const
{
    if (runner_) runner_(std::move(command));
    else command();
}

QAction* ActionTable::action(const QString& id) const
{
    for (const auto& e : entries_)
        if (e->action->objectName() == id) return e->action;
    return nullptr;
}

const ActionRow* ActionTable::row(const QString& id) const
{
    for (const auto& e : entries_)
        if (e->action->objectName() == id) return &e->row;
    return nullptr;
}

std::vector<const ActionRow*> ActionTable::rows() const
{
    std::vector<const ActionRow*> out;
    out.reserve(entries_.size());
    for (const auto& e : entries_) out.push_back(&e->row);
    return out;
}

void ActionTable::refreshStates()
{
    for (const auto& e : entries_) {
        if (e->state.enabled) e->action->setEnabled(e->state.enabled());
        // setChecked emits toggled but not triggered, so showing a state does not run the command.
        if (e->state.checked) e->action->setChecked(e->state.checked());
        if (e->state.text) e->action->setText(e->state.text());
    }
}

void ActionTable::enableAll()
{
    // A disabled QAction ignores its shortcut, so a state read for a menu would otherwise keep
    // blocking the keys afterwards.
    for (const auto& e : entries_) e->action->setEnabled(true);
}

} // namespace lv::ui
