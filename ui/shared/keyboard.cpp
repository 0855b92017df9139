// SPDX-License-Identifier: AGPL-3.0-or-later
#include "ui/shared/keyboard.h"

#include "ui/shared/theme.h"
#include "ui/shared/widgets.h"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QAbstractSpinBox>
#include <QComboBox>
#include <QApplication>
#include <QCoreApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QShortcut>
#include <QWheelEvent>
#include <QWidget>

namespace vantorel {

// Gives windows their focus styling, keyboard shortcuts and mouse wheel behaviour.
// install_window_shortcuts ties the input side together: it switches on two application-wide event
// filters, then binds the given callbacks to keys, each behind a busy check. One filter makes
// Enter click the focused button; the other sends wheel turns over an unfocused combo or spin box
// to the scroll area around it. Each filter is created once and belongs to the application object.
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
QPushButton#accentBtn:focus, QPushButton#secondaryAccentBtn:focus, QPushButton#printAllBtn:focus,
QPushButton#removeBtn:focus {
    border: 2px solid #ffffff;
}
QCheckBox::indicator:checked {
    image: url(:/theme/check.png);
}
QSpinBox::up-button, QDoubleSpinBox::up-button {
    subcontrol-origin: border;
    subcontrol-position: top right;
    width: 20px;
    border: none;
}
QSpinBox::down-button, QDoubleSpinBox::down-button {
    subcontrol-origin: border;
    subcontrol-position: bottom right;
    width: 20px;
    border: none;
}
QSpinBox::up-arrow, QDoubleSpinBox::up-arrow {
    image: url(:/theme/arrow_up.png);
    width: 9px;
    height: 5px;
}
QSpinBox::down-arrow, QDoubleSpinBox::down-arrow {
    image: url(:/theme/arrow_down.png);
    width: 9px;
    height: 5px;
}
QSpinBox::up-arrow:disabled, QSpinBox::down-arrow:disabled,
QDoubleSpinBox::up-arrow:disabled, QDoubleSpinBox::down-arrow:disabled {
    image: none;
}
)");

QString window_stylesheet()
{
    // The focus rules go last because, between selectors of equal weight, the later rule in a Qt
    // style sheet wins.
    return APP_STYLESHEET + FOCUS_STYLESHEET;
}

namespace {

// Installed on the application, it sees key presses before their receiver does. What it does not
// handle returns false and is delivered as usual.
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
        // The keypad's Enter arrives with KeypadModifier set, so that bit is masked out;
        // Ctrl+Enter or Shift+Enter still passes through.
        if ((key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter)
            || key->modifiers() & ~Qt::KeypadModifier)
            return false;
        auto* button = qobject_cast<QAbstractButton*>(watched);
        if (!button || !button->isEnabled() || !button->hasFocus())
            return false;
        button->click();
        // Consumed, so the same press cannot also trigger something else, such as a dialog's
        // default button.
        return true;
    }
};

// The combo or spin box `w` belongs to (a spin box's text field is its child), or null. A scroll
// area met on the way up (a combo's open list) is not a control's part.
QWidget* wheel_control(QWidget* w)
{
    // Looks at the widget itself, its parent and its grandparent, and stops at a window. For a
    // spin box's text field the match comes on the second step.
    for (int depth = 0; w && depth < 3 && !w->isWindow(); ++depth, w = w->parentWidget()) {
        if (qobject_cast<QComboBox*>(w) || qobject_cast<QAbstractSpinBox*>(w))
            return w;
        if (qobject_cast<QAbstractScrollArea*>(w))
            return nullptr;
    }
    return nullptr;
}

// The nearest scroll area above the control within its window. Null means there is nothing to
// scroll, and the wheel then keeps its normal effect.
QAbstractScrollArea* holding_area(QWidget* control)
{
    for (QWidget* p = control->parentWidget(); p && !p->isWindow(); p = p->parentWidget())
        if (auto* area = qobject_cast<QAbstractScrollArea*>(p))
            return area;
    return nullptr;
}

// Handles two events of combo and spin boxes inside a scroll area: Polish, which comes before the
// first showing, adjusts the focus policy, and Wheel is redirected while the control lacks the
// focus.
class WheelRule : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::Wheel && event->type() != QEvent::Polish)
            return false;
        auto* widget = qobject_cast<QWidget*>(watched);
        QWidget* control = widget ? wheel_control(widget) : nullptr;
        if (!control)
            return false;
        QAbstractScrollArea* area = holding_area(control);
        if (!area)
            return false;
        if (event->type() == QEvent::Polish) {
            // Qt gives these controls the focus on a wheel turn before anyone sees the event;
            // inside a list only a click or Tab gives it.
            if (control->focusPolicy() == Qt::WheelFocus)
                control->setFocusPolicy(Qt::StrongFocus);
            return false;
        }
        // A focused control keeps the wheel for changing its value; focus on a child, such as its
        // text field, counts too.
        if (control->hasFocus() || control->isAncestorOf(QApplication::focusWidget()))
            return false;
        // Handed to the list's viewport at the same place, as if the control were not there.
        const auto* wheel = static_cast<QWheelEvent*>(event);
        QWidget* viewport = area->viewport();
        // A wheel event's position is relative to its receiver, so it is recomputed for the
        // viewport through the global position; the deltas, buttons and phase are carried over
        // unchanged.
        const QPointF at = viewport->mapFromGlobal(wheel->globalPosition());
        QWheelEvent scroll(at, wheel->globalPosition(), wheel->pixelDelta(), wheel->angleDelta(),
                           wheel->buttons(), wheel->modifiers(), wheel->phase(), wheel->inverted(),
                           wheel->source());
        // This event passes through the filter again, but wheel_control meets the scroll area one
        // step above the viewport and returns null, so it is delivered and not redirected a second
        // time.
        QCoreApplication::sendEvent(viewport, &scroll);
        // Qt offers an unaccepted wheel event to the parent widgets next, which would scroll the
        // list twice.
        event->accept();
        return true;
    }
};

}  // namespace

void enable_wheel_rule()
{
    static WheelRule* filter = nullptr;
    // Called before the application object exists, this does nothing and a later call tries again.
    if (!filter && QCoreApplication::instance()) {
        filter = new WheelRule(QCoreApplication::instance());
        QCoreApplication::instance()->installEventFilter(filter);
    }
}

void enable_enter_on_buttons()
{
    // Once for the application: every window, tool windows and rows made later included.
    static EnterClicks* filter = nullptr;
    if (!filter && QCoreApplication::instance()) {
        filter = new EnterClicks(QCoreApplication::instance());
        QCoreApplication::instance()->installEventFilter(filter);
    }
}

void name_shortcut(QWidget* control, const QKeySequence& keys)
{
    // The keys are appended to the present tip, so a second call on the same control would add
    // them twice.
    QString tip = control->toolTip();
    if (tip.isEmpty())
        if (const auto* button = qobject_cast<const QAbstractButton*>(control))
            tip = button->text();
    // An isolate keeps "Ctrl+P" in its own order whatever Arabic surrounds it.
    tip += QStringLiteral(" (") + QChar(0x2066) + keys.toString(QKeySequence::NativeText)
           + QChar(0x2069) + QStringLiteral(")");
    // With neither tip nor button text the result starts with a space, which this removes.
    control->setToolTip(tip.trimmed());
}

void name_zoom_shortcuts(QWidget* zoom_out, QWidget* zoom_reset, QWidget* zoom_in)
{
    const QString names[] = {QStringLiteral("تصغير"), QStringLiteral("حجم الملاءمة"), QStringLiteral("تكبير")};
    const QKeySequence keys[] = {QKeySequence(QKeySequence::ZoomOut), QKeySequence(Qt::CTRL | Qt::Key_0),
                                 QKeySequence(QKeySequence::ZoomIn)};
    // The three arrays are read by the same index, so their order must match.
    QWidget* buttons[] = {zoom_out, zoom_reset, zoom_in};
    for (int i = 0; i < 3; ++i) {
        // Set first, because name_shortcut would otherwise fall back on the button's own text.
        if (buttons[i]->toolTip().isEmpty())
            buttons[i]->setToolTip(names[i]);
        name_shortcut(buttons[i], keys[i]);
    }
}

void add_window_shortcut(QWidget* window, const QKeySequence& keys, std::function<void()> action)
{
    // The window owns the shortcut, and the connection ends with the window too.
    auto* shortcut = new QShortcut(keys, window);
    shortcut->setContext(Qt::WindowShortcut);
    QObject::connect(shortcut, &QShortcut::activated, window, std::move(action));
}

void install_window_shortcuts(QWidget* window, const WindowShortcuts& shortcuts)
{
    enable_enter_on_buttons();
    enable_wheel_rule();
    // The busy test and the action are copied into the closure, since they are used long after
    // `shortcuts` has gone. Busy is asked at each key press; an empty busy function never blocks.
    const auto guarded = [busy = shortcuts.busy](std::function<void()> action) {
        return [busy, action = std::move(action)] {
            if (!busy || !busy())
                action();
        };
    };
    // An empty callback binds nothing, which leaves its key free.
    if (shortcuts.open)
        add_window_shortcut(window, QKeySequence::Open, guarded(shortcuts.open));
    if (shortcuts.print)
        add_window_shortcut(window, QKeySequence::Print, guarded(shortcuts.print));
    if (shortcuts.save)
        add_window_shortcut(window, QKeySequence::Save, guarded(shortcuts.save));
    // The lambdas hold the bare pointer, so the view must live as long as the window's shortcuts.
    if (ZoomableImageView* view = shortcuts.zoom_view) {
        // On many keyboards plus is Shift with the equals key, so Ctrl+= zooms in without Shift.
        for (const QKeySequence& keys : {QKeySequence(QKeySequence::ZoomIn), QKeySequence(Qt::CTRL | Qt::Key_Equal)})
            add_window_shortcut(window, keys, guarded([view] { view->zoom_in(); }));
        add_window_shortcut(window, QKeySequence::ZoomOut, guarded([view] { view->zoom_out(); }));
        add_window_shortcut(window, QKeySequence(Qt::CTRL | Qt::Key_0), guarded([view] { view->zoom_reset(); }));
    }
}

}  // namespace vantorel
