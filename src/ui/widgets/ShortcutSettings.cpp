#include "ui/widgets/ShortcutSettings.h"

#include "canvas/CanvasKeyRemap.h"
#include "session/SettingsStore.h"
#include "ui/widgets/KeyText.h"

#include <QAction>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QJsonObject>
#include <QKeyEvent>
#include <QPointer>

namespace lv::ui {

namespace {

const QString returnKey = QStringLiteral("\r");
const QString tabKey = QStringLiteral("\t");
const QString spaceKey = QStringLiteral(" ");
const QString deleteKey = QStringLiteral("\x7f");
const QString escapeKey = QStringLiteral("\x1b");
const QString upKey = QString(QChar(0xF700));
const QString downKey = QString(QChar(0xF701));
const QString leftKey = QString(QChar(0xF702));
const QString rightKey = QString(QChar(0xF703));

std::vector<ShortcutDefinition> buildDefinitions()
{
    std::vector<ShortcutDefinition> rows;
    rows.reserve(113);
    const auto add = [&](const QString& group, const QString& title, const QString& key, unsigned modifiers) {
        rows.push_back({group, title, {key, modifiers}});
    };
    const QString menus = shortcutGroups::menus;
    struct MenuRow {
        const char* title;
        const char* key;
        unsigned modifiers;
    };
    static constexpr MenuRow menuRows[] = {
        {"Undo", "z", 1},
        {"Redo", "z", 9},
        {"New Canvas", "n", 1},
        {"Open Project", "o", 1},
        {"Save", "s", 1},
        {"Save As", "s", 9},
        {"Export PNG", "e", 9},
        {"Export JPEG", "s", 11},
        {"Close Project", "w", 1},
        {"Fit Canvas", "0", 1},
        {"Actual Pixels", "1", 1},
        {"Zoom In", "=", 1},
        {"Zoom Out", "-", 1},
        {"Show Transform Controls", "h", 1},
        {"Hide Lithovanta", "h", 3},
        {"Cut", "x", 1},
        {"Copy", "c", 1},
        {"Copy Merged", "c", 9},
        {"Paste", "v", 1},
        {"Fill with Foreground", "\x7f", 2},
        {"Fill with Background", "\x7f", 1},
        {"Content-Aware Fill", "\x7f", 8},
        {"Select All", "a", 1},
        {"Deselect", "d", 1},
        {"Inverse Selection", "i", 9},
        {"Select Subject", "a", 3},
        {"Curves", "m", 1},
        {"Levels", "l", 1},
        {"Hue/Saturation", "u", 1},
        {"Invert Pixels / Mask", "i", 1},
        {"Canvas Size", "c", 3},
        {"Image Size", "i", 3},
        {"Transform Layer / Selection", "t", 1},
        {"Duplicate / Layer via Copy", "j", 1},
        {"Toggle Clipping Mask", "g", 3},
        {"Group Layers", "g", 1},
        {"Ungroup Layers", "g", 9},
        {"New Blank Layer", "n", 9},
        {"Move Layer Up", "]", 1},
        {"Move Layer Down", "[", 1},
        {"Merge Layers", "e", 1},
        {"Show Grid", "'", 1},
        {"Show Guides", ";", 1},
        {"Show Rulers", "r", 1},
        {"Snap", ";", 9},
        {"Lock Guides", ";", 3},
    };
    for (const MenuRow& r : menuRows) add(menus, QString::fromUtf8(r.title), QString::fromLatin1(r.key), r.modifiers);

    const QString canvas = shortcutGroups::canvasAndLayers;
    static constexpr std::pair<const char*, const char*> singleKeys[] = {
        {"Select tool", "a"},
        {"Move / Transform tool", "v"},
        {"Hand tool", "h"},
        {"Zoom tool", "z"},
        {"Brush tool", "b"},
        {"Eraser", "e"},
        {"Spot Healing", "j"},
        {"Clone Stamp", "s"},
        {"Type tool", "t"},
        {"Gradient tool", "g"},
        {"Shape tool", "u"},
        {"Eyedropper tool", "i"},
        {"Marquee / cycle shape", "m"},
        {"Magic", "w"},
        {"Lasso / cycle mode", "l"},
        {"Blur / Smudge / Liquify", "r"},
        {"Crop tool", "c"},
        {"Swap foreground/background", "x"},
        {"Reset colors", "d"},
        {"Cycle tool mode", "\t"},
        {"Temporary Hand tool (hold)", " "},
        {"Delete selection / layer / effect / lasso point", "\x7f"},
        {"Apply current canvas operation", "\r"},
        {"Cancel current canvas operation", "\x1b"},
        {"Decrease brush size", "["},
        {"Increase brush size", "]"},
    };
    for (const auto& [title, key] : singleKeys) add(canvas, QString::fromUtf8(title), QString::fromLatin1(key), 0);
    static constexpr std::pair<const char*, const char*> shiftKeys[] = {
        {"Decrease brush hardness", "["}, {"Increase brush hardness", "]"}, {"Previous blend mode", "-"},
        {"Next blend mode", "="},         {"Cycle shape kind", "u"},
    };
    for (const auto& [title, key] : shiftKeys) add(canvas, QString::fromUtf8(title), QString::fromLatin1(key), 8);
    for (int d = 0; d <= 9; ++d)
        add(canvas, QStringLiteral("Opacity digit %1 (type two for exact %)").arg(d), QString::number(d), 0);
    const std::pair<const char*, QString> directions[] = {
        {"Left", leftKey}, {"Right", rightKey}, {"Up", upKey}, {"Down", downKey}};
    for (const auto& [name, key] : directions) {
        const QString direction = QString::fromLatin1(name);
        add(canvas, QStringLiteral("Nudge %1 1 px").arg(direction), key, 0);
        add(canvas, QStringLiteral("Nudge %1 10 px").arg(direction), key, 8);
        add(canvas, QStringLiteral("Move selected pixels %1 1 px").arg(direction), key, 1);
        add(canvas, QStringLiteral("Move selected pixels %1 10 px").arg(direction), key, 9);
    }
    const QString text = shortcutGroups::textEditing;
    add(text, QStringLiteral("Finish editing text"), returnKey, 1);
    const std::pair<const char*, QString> textKeys[] = {{"Decrease tracking", leftKey},
                                                        {"Increase tracking", rightKey},
                                                        {"Decrease leading", upKey},
                                                        {"Increase leading", downKey}};
    for (const auto& [title, key] : textKeys) {
        add(text, QString::fromLatin1(title), key, 2);
        add(text, QString::fromLatin1(title) + QStringLiteral(" by 10"), key, 10);
    }
    add(canvas, QStringLiteral("Toggle Levels preview"), QStringLiteral("p"), 2);
    return rows;
}

QString chordText(const ShortcutChord& chord) { return localKeyText(chord.displayText()); }

bool sameChord(const ShortcutChord& a, const ShortcutChord& b) { return a.key == b.key && a.modifiers == b.modifiers; }

struct KeyName {
    int qtKey;
    QString key;
};

} // namespace

const std::vector<ShortcutDefinition>& shortcutDefinitions()
{
    static const std::vector<ShortcutDefinition> rows = buildDefinitions();
    return rows;
}

const ShortcutDefinition* shortcutDefinition(const QString& id)
{
    for (const ShortcutDefinition& d : shortcutDefinitions())
        if (d.id() == id) return &d;
    return nullptr;
}

QString shortcutListTitle(const ShortcutDefinition& definition)
{
    // This row's chord drives the Hide Others item; its stored title is kept
    // so assignments made under it still apply.
    if (definition.group == shortcutGroups::menus && definition.title == QLatin1String("Hide Lithovanta"))
        return QObject::tr("Hide Others");
    return definition.title;
}

ShortcutChord chordOfKeyEvent(const QKeyEvent& event)
{
    unsigned bits = 0;
    const Qt::KeyboardModifiers m = event.modifiers();
    if (m & Qt::ControlModifier) bits |= command;
    if (m & Qt::AltModifier) bits |= option;
    if (m & Qt::MetaModifier) bits |= control;
    if (m & Qt::ShiftModifier) bits |= shift;
    const int key = event.key();
    QString k;
    switch (key) {
    case Qt::Key_Return:
    case Qt::Key_Enter: k = returnKey; break;
    case Qt::Key_Tab: k = tabKey; break;
    case Qt::Key_Backtab:
        k = tabKey;
        bits |= shift;
        break;
    case Qt::Key_Space: k = spaceKey; break;
    case Qt::Key_Backspace:
    case Qt::Key_Delete: k = deleteKey; break;
    case Qt::Key_Escape: k = escapeKey; break;
    case Qt::Key_Left: k = leftKey; break;
    case Qt::Key_Right: k = rightKey; break;
    case Qt::Key_Down: k = downKey; break;
    case Qt::Key_Up: k = upKey; break;
    case Qt::Key_BraceLeft: k = QStringLiteral("["); break;
    case Qt::Key_BraceRight: k = QStringLiteral("]"); break;
    case Qt::Key_Plus: k = QStringLiteral("="); break;
    case Qt::Key_Underscore: k = QStringLiteral("-"); break;
    default:
        // Qt names printable keys by their Latin-1 or Unicode character;
        // function keys, modifiers and dead keys lie above and hold no chord.
        if (key > 0x20 && key < 0x1000000 && QChar::isPrint(char32_t(key)) && !QChar::isSurrogate(char32_t(key)))
            k = QString(QChar(char16_t(key))).toLower();
        break;
    }
    return {k, bits};
}

KeyPress keyPressOfChord(const ShortcutChord& chord)
{
    KeyPress press;
    press.modifiers = keyboardModifiers(chord.modifiers);
    const QString& k = chord.key;
    const bool shifted = chord.modifiers & shift;
    if (k == returnKey) press.key = Qt::Key_Return, press.text = returnKey;
    else if (k == tabKey) press.key = shifted ? Qt::Key_Backtab : Qt::Key_Tab, press.text = tabKey;
    else if (k == spaceKey) press.key = Qt::Key_Space, press.text = spaceKey;
    else if (k == deleteKey) press.key = Qt::Key_Backspace, press.text = QStringLiteral("\b");
    else if (k == escapeKey) press.key = Qt::Key_Escape, press.text = escapeKey;
    else if (k == leftKey) press.key = Qt::Key_Left;
    else if (k == rightKey) press.key = Qt::Key_Right;
    else if (k == downKey) press.key = Qt::Key_Down;
    else if (k == upKey) press.key = Qt::Key_Up;
    else if (k.size() == 1) {
        static const std::pair<char16_t, std::pair<int, char16_t>> shiftedSigns[] = {
            {u'[', {Qt::Key_BraceLeft, u'{'}},
            {u']', {Qt::Key_BraceRight, u'}'}},
            {u'=', {Qt::Key_Plus, u'+'}},
            {u'-', {Qt::Key_Underscore, u'_'}}};
        const char16_t c = k.front().unicode();
        press.key = int(QChar(c).toUpper().unicode());
        press.text = shifted ? k.toUpper() : k;
        if (shifted)
            for (const auto& [sign, shiftedKey] : shiftedSigns)
                if (sign == c) press.key = shiftedKey.first, press.text = QString(QChar(shiftedKey.second));
    }
    if (chord.modifiers & (command | control)) press.text.clear();
    return press;
}

ShortcutSettings::ShortcutSettings(std::shared_ptr<SettingsStore> store, QObject* parent)
    : QObject(parent), store_(std::move(store))
{
    if (!store_) return;
    const std::optional<std::string> stored = store_->readString(shortcutSettingsKey);
    if (!stored) return;
    std::optional<ShortcutAssignments> decoded = decode(QByteArray::fromStdString(*stored));
    // A damaged, foreign or contradictory set is ignored as a whole.
    if (decoded && !validationMessage(*decoded)) overrides_ = std::move(*decoded);
}

ShortcutSettings::~ShortcutSettings() = default;

ShortcutSettings& ShortcutSettings::shared()
{
    static ShortcutSettings* instance = new ShortcutSettings(standardSettingsStore()); // lives as long as the program
    return *instance;
}

ShortcutChord ShortcutSettings::effectiveChord(const ShortcutDefinition& definition) const
{
    const auto it = overrides_.constFind(definition.id());
    return it != overrides_.constEnd() ? *it : definition.original;
}

ShortcutChord ShortcutSettings::remappedMenuChord(const ShortcutChord& builtIn) const
{
    for (const ShortcutDefinition& d : shortcutDefinitions())
        if (d.group == shortcutGroups::menus && sameChord(d.original, builtIn)) return effectiveChord(d);
    return builtIn;
}

ShortcutChord ShortcutSettings::remappedChord(const ShortcutChord& builtIn) const
{
    for (const ShortcutDefinition& d : shortcutDefinitions())
        if (d.group != shortcutGroups::menus && sameChord(d.original, builtIn)) return effectiveChord(d);
    return builtIn;
}

std::optional<QString> ShortcutSettings::validationMessage(const ShortcutAssignments& assignments)
{
    static const ShortcutChord reserved[] = {{QStringLiteral("q"), command},
                                             {QStringLiteral(","), command},
                                             {QStringLiteral("m"), command | option}};
    std::vector<std::pair<ShortcutChord, QString>> taken;
    taken.reserve(shortcutDefinitions().size());
    for (const ShortcutDefinition& d : shortcutDefinitions()) {
        const auto it = assignments.constFind(d.id());
        const ShortcutChord c = it != assignments.constEnd() ? *it : d.original;
        if (c.key.size() != 1 || c.modifiers > 15) return QObject::tr("Choose a single key with optional modifiers.");
        if (d.group == shortcutGroups::textEditing && (c.modifiers & (command | option | control)) == 0)
            return QObject::tr("Text-editing shortcuts need Ctrl, Alt, or Meta so they do not replace normal typing.");
        for (const ShortcutChord& r : reserved)
            if (sameChord(r, c)) return QObject::tr("%1 is reserved by the system.").arg(chordText(c));
        for (const auto& [chord, title] : taken)
            if (sameChord(chord, c))
                return QObject::tr("%1 is assigned to both %2 and %3.").arg(chordText(c), title, shortcutListTitle(d));
        taken.emplace_back(c, shortcutListTitle(d));
    }
    return std::nullopt;
}

QByteArray ShortcutSettings::encode(const ShortcutAssignments& assignments)
{
    QJsonObject object;
    for (auto it = assignments.constBegin(); it != assignments.constEnd(); ++it)
        object.insert(it.key(), QJsonObject{{QStringLiteral("key"), it->key}, {QStringLiteral("modifiers"), int(it->modifiers)}});
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

std::optional<ShortcutAssignments> ShortcutSettings::decode(const QByteArray& data)
{
    // Far more than any real set (113 rows); a larger value is not ours.
    constexpr qsizetype maxStoredBytes = 1 << 20;
    if (data.size() > maxStoredBytes) return std::nullopt;
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(data, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject()) return std::nullopt;
    ShortcutAssignments out;
    const QJsonObject object = document.object();
    for (auto it = object.constBegin(); it != object.constEnd(); ++it) {
        if (!it->isObject()) return std::nullopt;
        const QJsonObject chord = it->toObject();
        const QJsonValue key = chord.value(QStringLiteral("key"));
        const QJsonValue modifiers = chord.value(QStringLiteral("modifiers"));
        if (!key.isString() || !modifiers.isDouble()) return std::nullopt;
        const double bits = modifiers.toDouble();
        // Whole numbers only; the range is the validation's to refuse.
        if (bits != double(int64_t(bits)) || bits < 0 || bits > 0xffff) return std::nullopt;
        out.insert(it.key(), ShortcutChord{key.toString(), unsigned(bits)});
    }
    return out;
}

bool ShortcutSettings::save(const ShortcutAssignments& assignments)
{
    if (validationMessage(assignments)) return false;
    const QByteArray data = encode(assignments);
    const bool differs = assignments != overrides_;
    overrides_ = assignments;
    if (store_) store_->writeString(shortcutSettingsKey, data.toStdString());
    if (differs) Q_EMIT changed();
    return true;
}

RemappedChord ShortcutSettings::remapCanvas(const ShortcutChord& c) const
{
    if (overrides_.isEmpty() || c.key.isEmpty()) return {};
    const auto& rows = shortcutDefinitions();
    for (const ShortcutDefinition& d : rows)
        if (d.group == shortcutGroups::canvasAndLayers && sameChord(effectiveChord(d), c))
            return sameChord(d.original, c) ? RemappedChord{} : RemappedChord{RemappedChord::replaced, d.original};
    for (const ShortcutDefinition& d : rows)
        if (d.group != shortcutGroups::textEditing && sameChord(d.original, c) && !sameChord(effectiveChord(d), c))
            return {RemappedChord::dropped, {}};
    if (c.modifiers == shift) {
        const ShortcutChord plain{c.key, 0};
        // The Shift forms of single-key commands follow a moved key.
        for (const ShortcutDefinition& d : rows)
            if (d.group != shortcutGroups::menus && d.original.modifiers == 0 && sameChord(effectiveChord(d), plain))
                return {RemappedChord::replaced, {d.original.key, shift}};
        for (const ShortcutDefinition& d : rows)
            if (d.group != shortcutGroups::menus && sameChord(d.original, plain) && !sameChord(effectiveChord(d), plain))
                return {RemappedChord::dropped, {}};
    }
    return {};
}

QString ShortcutSettings::withAssignedKeys(const QString& helpText) const
{
    // The single-key commands outside the menus are the ones help texts name.
    auto assigned = [this](QChar key) -> std::optional<ShortcutChord> {
        const ShortcutChord builtIn{QString(key.toLower()), 0};
        for (const ShortcutDefinition& d : shortcutDefinitions())
            if (d.group != shortcutGroups::menus && sameChord(d.original, builtIn)) return effectiveChord(d);
        return std::nullopt;
    };
    static const QRegularExpression keys(QStringLiteral(R"( ?\(([A-Z])\)|Shift-([A-Z])\b)"));
    QString text;
    qsizetype from = 0;
    for (auto it = keys.globalMatch(helpText); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        text += helpText.mid(from, match.capturedStart() - from);
        from = match.capturedEnd();
        const bool shifted = match.capturedLength(2) > 0;
        const QChar key = match.captured(shifted ? 2 : 1).at(0);
        const std::optional<ShortcutChord> chord = assigned(key);
        if (!chord) {
            text += match.captured(0);
            continue;
        }
        if (shifted) {
            // The Shift form follows a key moved to another single key.
            text += chord->modifiers == 0 && !chord->isEmpty()
                        ? QStringLiteral("Shift-") + chord->key.toUpper()
                        : match.captured(0);
            continue;
        }
        if (!chord->isEmpty())
            text += QStringLiteral(" (%1)").arg(localKeyText(chord->displayText()));
    }
    return text + helpText.mid(from);
}

RemappedChord ShortcutSettings::remapTextEditing(const ShortcutChord& c) const
{
    if (overrides_.isEmpty() || c.key.isEmpty()) return {};
    const ShortcutChord escape{escapeKey, 0};
    std::vector<const ShortcutDefinition*> candidates;
    for (const ShortcutDefinition& d : shortcutDefinitions())
        if (d.group == shortcutGroups::textEditing || sameChord(d.original, escape)) candidates.push_back(&d);
    for (const ShortcutDefinition* d : candidates)
        if (sameChord(effectiveChord(*d), c))
            return sameChord(d->original, c) ? RemappedChord{} : RemappedChord{RemappedChord::replaced, d->original};
    for (const ShortcutDefinition* d : candidates)
        if (sameChord(d->original, c) && !sameChord(effectiveChord(*d), c)) return {RemappedChord::dropped, {}};
    return {};
}

namespace {

RemappedKeyEvent remappedKeyEvent(const QKeyEvent& event, const RemappedChord& remapped)
{
    RemappedKeyEvent out;
    if (remapped.kind == RemappedChord::dropped) out.dropped = true;
    if (remapped.kind == RemappedChord::replaced) {
        const KeyPress press = keyPressOfChord(remapped.chord);
        out.replacement =
            std::make_unique<QKeyEvent>(event.type(), press.key, press.modifiers, press.text, event.isAutoRepeat());
    }
    return out;
}

} // namespace

void ShortcutSettings::installCanvasRemapping()
{
    setCanvasKeyRemapper([this](const QKeyEvent& event) {
        if (overrides_.isEmpty()) return RemappedKeyEvent{};
        return remappedKeyEvent(event, remapCanvas(chordOfKeyEvent(event)));
    });
    setTextEditingKeyRemapper([this](const QKeyEvent& event) {
        if (overrides_.isEmpty()) return RemappedKeyEvent{};
        return remappedKeyEvent(event, remapTextEditing(chordOfKeyEvent(event)));
    });
}

void ShortcutSettings::applyTo(ActionTable& table) const
{
    for (const ActionRow* row : table.rows()) {
        if (row->group != shortcutGroups::menus || row->chord.isEmpty()) continue;
        QAction* action = table.action(row->id());
        if (!action) continue;
        const ShortcutChord chord = remappedMenuChord(row->chord);
        action->setShortcut(chord.sequence());
    }
}

void ShortcutSettings::apply(ActionTable& table)
{
    applyTo(table);
    QPointer<ActionTable> guarded(&table);
    connect(this, &ShortcutSettings::changed, &table, [this, guarded] {
        if (guarded) applyTo(*guarded);
    });
}

} // namespace lv::ui
