// SPDX-License-Identifier: AGPL-3.0-or-later
// Every tool window opens as the operator left it: the sheet, the pages per sheet, the grid and
// overlap, the roll, the cut guides, the mirror.
#include "core/store/presets.h"
#include "tests/support/find_widget.h"
#include "tests/support/fixtures.h"
#include "ui/shared/dialogs.h"
#include "ui/tools/registry.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QDoubleSpinBox>
#include <QSpinBox>
#include <QTest>

#include <memory>

using namespace vantorel;

namespace {

// A combo box answers with its item data, not its text or index, and a button with its checked
// state. Whatever is neither a combo box nor a spin box is taken for a button, so a control of
// another kind needs its own branch here and in change().
QVariant value_of(QWidget* control)
{
    if (auto* combo = qobject_cast<QComboBox*>(control))
        return combo->currentData();
    if (auto* spin = qobject_cast<QSpinBox*>(control))
        return spin->value();
    if (auto* real = qobject_cast<QDoubleSpinBox*>(control))
        return real->value();
    return qobject_cast<QAbstractButton*>(control)->isChecked();
}

// Sets the control as the operator would, to something other than it shows.
void change(QWidget* control)
{
    // Moves two entries on and wraps, so index 4 among 5 entries gives (4 + 2) % 5 = 1; a list
    // needs at least three entries to land on a different one. An integer spin box at its maximum
    // goes to its minimum, since a further step would be clamped back.
    if (auto* combo = qobject_cast<QComboBox*>(control))
        combo->setCurrentIndex((combo->currentIndex() + 2) % combo->count());
    else if (auto* spin = qobject_cast<QSpinBox*>(control))
        spin->setValue(spin->value() == spin->maximum() ? spin->minimum() : spin->value() + 1);
    else if (auto* real = qobject_cast<QDoubleSpinBox*>(control))
        real->setValue(real->value() + 2.5);
    else
        qobject_cast<QAbstractButton*>(control)->toggle();
}

}  // namespace

class RememberedSettingsTest : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { QApplication::setLayoutDirection(Qt::RightToLeft); }
    void init()
    {
        appdata = std::make_unique<ScopedAppData>();
        _init_user_data();
        // Each dialog request gets an empty answer, so none waits for an operator.
        dialogs::set_responder([](const dialogs::Request&) { return dialogs::Answer{}; });
    }
    void cleanup()
    {
        dialogs::set_responder({});
        appdata.reset();
    }

    void tool_opens_as_it_was_left_data();
    void tool_opens_as_it_was_left();

private:
    std::unique_ptr<ScopedAppData> appdata;
};

void RememberedSettingsTest::tool_opens_as_it_was_left_data()
{
    QTest::addColumn<QString>("tool");
    QTest::addColumn<QStringList>("controls");
    QTest::newRow("multi-layout") << "multi-layout"
                                  << QStringList{"sheetCombo", "rollCheckBox", "guidesCheckBox",
                                                 "rollWidthSpin", "rollLengthSpin"};
    QTest::newRow("pdf-nup") << "pdf-nup" << QStringList{"sheetCombo", "perSheetSpin", "guidesCheck", "mirrorCheck"};
    QTest::newRow("poster") << "poster"
                            << QStringList{"sheetCombo", "colsSpin", "rowsSpin", "overlapCheck",
                                           "overlapSpin", "marksCheck", "mirrorCheck"};
}

void RememberedSettingsTest::tool_opens_as_it_was_left()
{
    QFETCH(QString, tool);
    QFETCH(QStringList, controls);
    const ToolFactory factory = tool_factory(*tool_named(tool));
    QList<QVariant> defaults, set;
    {
        // The block destroys this window before the next one opens, so what the second shows
        // cannot come from a window still alive.
        const std::unique_ptr<QDialog> first = factory(nullptr);
        for (const QString& name : controls)   // all first: one control may set another
            defaults << value_of(child<QWidget>(first.get(), qPrintable(name)));
        for (int i = 0; i < controls.size(); ++i) {
            QWidget* control = child<QWidget>(first.get(), qPrintable(controls[i]));
            change(control);
            // Read back rather than computed, because a control may clamp or round what it is
            // given.
            set << value_of(control);
            // Without this check a control that ignored the change would keep its default and pass
            // the comparison below with nothing remembered.
            QVERIFY2(set.last() != defaults[i], qPrintable(controls[i]));
        }
    }
    {
        // set[i] was read right after control i changed, so this also needs the later changes to
        // have left that control alone.
        const std::unique_ptr<QDialog> again = factory(nullptr);
        for (int i = 0; i < controls.size(); ++i)
            QCOMPARE(value_of(child<QWidget>(again.get(), qPrintable(controls[i]))), set[i]);
    }
    // Another user (a fresh data folder) starts from the defaults.
    const ScopedAppData other;
    // Locals are destroyed in reverse order, so the window below goes before the folder it was
    // opened on.
    _init_user_data();
    const std::unique_ptr<QDialog> fresh = factory(nullptr);
    for (int i = 0; i < controls.size(); ++i)
        QCOMPARE(value_of(child<QWidget>(fresh.get(), qPrintable(controls[i]))), defaults[i]);
}

QTEST_MAIN(RememberedSettingsTest)
#include "remembered_settings_test.moc"
