#include "ui/widgets/RemappedButtonShortcut.h"

#include "ui/widgets/ShortcutSettings.h"

#include <QAbstractButton>
#include <QPointer>
#include <QShortcut>

namespace lv::ui {

QShortcut* giveRemappedShortcut(QAbstractButton* button, const ShortcutChord& builtIn, QWidget* scope)
{
    auto* shortcut = new QShortcut(scope);
    shortcut->setContext(Qt::WidgetWithChildrenShortcut);
    ShortcutSettings& settings = ShortcutSettings::shared();
    auto follow = [shortcut, builtIn, &settings] {
        const ShortcutChord chord = settings.remappedChord(builtIn);
        shortcut->setKey(chord.isEmpty() ? builtIn.sequence() : chord.sequence());
    };
    follow();
    QObject::connect(&settings, &ShortcutSettings::changed, shortcut, follow);
    QPointer<QAbstractButton> guarded(button);
    QObject::connect(shortcut, &QShortcut::activated, scope, [guarded] {
        if (guarded && guarded->isEnabled() && guarded->isVisible()) guarded->click();
    });
    return shortcut;
}

} // namespace lv::ui
