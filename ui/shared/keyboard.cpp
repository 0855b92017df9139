// SPDX-License-Identifier: AGPL-3.0-or-later
#include "ui/shared/keyboard.h"

#include "ui/shared/theme.h"
#include "ui/shared/widgets.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QShortcut>
#include <QWidget>

namespace vantorel {

const QString FOCUS_STYLESHEET = QStringLiteral(R"(
QPushButton:focus {
    border: 2px solid #58a6ff;
}
QComboBox:focus, QLineEdit:focus {
    border: 1px solid #58a6ff;
}
QCheckBox:focus {
    color: #58a6ff;
}
QFrame#uploadBox:focus {
    border: 2px solid #58a6ff;
}
)");

QString window_stylesheet()
{
    return APP_STYLESHEET + FOCUS_STYLESHEET;
}

namespace {

class EnterClicks : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::KeyPress)
            return false;
        const auto* key = static_cast<QKeyEvent*>(event);
        if ((key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter)
            || key->modifiers() & ~Qt::KeypadModifier)
            return false;
        auto* button = qobject_cast<QAbstractButton*>(watched);
        if (!button || !button->isEnabled() || !button->hasFocus())
            return false;
        button->click();
        return true;
    }
};

}  // namespace

void enable_enter_on_buttons()
{
    // Once for the application: every window, tool windows and rows made later included.
    static EnterClicks* filter = nullptr;
    if (!filter && QCoreApplication::instance()) {
        filter = new EnterClicks(QCoreApplication::instance());
        QCoreApplication::instance()->installEventFilter(filter);
    }
}

void add_window_shortcut(QWidget* window, const QKeySequence& keys, std::function<void()> action)
{
    auto* shortcut = new QShortcut(keys, window);
    shortcut->setContext(Qt::WindowShortcut);
    QObject::connect(shortcut, &QShortcut::activated, window, std::move(action));
}

void install_window_shortcuts(QWidget* window, const WindowShortcuts& shortcuts)
{
    enable_enter_on_buttons();
    const auto guarded = [busy = shortcuts.busy](std::function<void()> action) {
        return [busy, action = std::move(action)] {
            if (!busy || !busy())
                action();
        };
    };
    if (shortcuts.open)
        add_window_shortcut(window, QKeySequence::Open, guarded(shortcuts.open));
    if (shortcuts.print)
        add_window_shortcut(window, QKeySequence::Print, guarded(shortcuts.print));
    if (shortcuts.save)
        add_window_shortcut(window, QKeySequence::Save, guarded(shortcuts.save));
    if (ZoomableImageView* view = shortcuts.zoom_view) {
        for (const QKeySequence& keys : {QKeySequence(QKeySequence::ZoomIn), QKeySequence(Qt::CTRL | Qt::Key_Equal)})
            add_window_shortcut(window, keys, guarded([view] { view->zoom_in(); }));
        add_window_shortcut(window, QKeySequence::ZoomOut, guarded([view] { view->zoom_out(); }));
        add_window_shortcut(window, QKeySequence(Qt::CTRL | Qt::Key_0), guarded([view] { view->zoom_reset(); }));
    }
}

}  // namespace vantorel
