// SPDX-License-Identifier: AGPL-3.0-or-later
#include "ui/shared/theme.h"
#include "tests/support/isolation.h"

#include <QDialog>
#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>
#include <QVBoxLayout>

using namespace vantorel;

// The look is checked where it shows: on rendered pixels of real widgets under the sheet.
class ThemeTest : public vantorel::IsolatedTest
{
    Q_OBJECT
private slots:
    // Qt Test calls the private slots in the order they are declared here. A slot whose name ends
    // in _data is not a test itself: it fills the table for the slot of the same name, which then
    // runs once per row.
    void rules_come_in_their_order();
    void buttons_take_the_look_of_their_name_data();
    void buttons_take_the_look_of_their_name();
    void inline_style_keeps_the_named_colours();
    void nested_card_draws_its_own_card();
    void font_sizes_by_kind();
    void label_styles();
};

namespace {

// grab() paints the widget and its children into a pixmap, so p is in the widget's own
// coordinates. Widget coordinates and image pixels coincide at a device pixel ratio of 1.
QColor pixel(QWidget* w, QPoint p) { return w->grab().toImage().pixelColor(p); }

// A point on the left edge of a button's background, clear of the rounded corners and the text.
QPoint background_point(QWidget* w) { return {4, w->height() / 2}; }
// The outermost column at mid height is where a one-pixel border shows, away from the rounded
// corners.
QPoint border_point(QWidget* w) { return {0, w->height() / 2}; }

}  // namespace

// The selectors are read out of the sheet's text and compared as one list, so a rule that is
// added, dropped, renamed or moved fails here until the expected list is changed with it.
void ThemeTest::rules_come_in_their_order()
{
    // Later rules of equal weight win, so the order is part of the look: each ":hover" after its
    // plain rule, the named buttons after the plain QPushButton.
    const QStringList expected = {
        "*", "QDialog, QMainWindow", "QWidget#centralWidget", "QLabel", "QLineEdit",
        "QLineEdit:hover, QLineEdit:focus", "QComboBox", "QSpinBox, QDoubleSpinBox",
        "QComboBox:hover, QSpinBox:hover, QDoubleSpinBox:hover", "QComboBox::drop-down",
        "QComboBox QAbstractItemView", "QCheckBox", "QCheckBox::indicator",
        "QCheckBox::indicator:hover", "QCheckBox::indicator:checked", "QPushButton",
        "QPushButton:hover", "QPushButton:pressed", "QPushButton#accentBtn",
        "QPushButton#accentBtn:hover", "QPushButton#accentBtn:pressed",
        "QPushButton#secondaryAccentBtn", "QPushButton#secondaryAccentBtn:hover",
        "QPushButton#secondaryAccentBtn:pressed", "QPushButton#printAllBtn",
        "QPushButton#printAllBtn:hover", "QPushButton#printAllBtn:pressed", "QPushButton#removeBtn",
        "QPushButton#removeBtn:hover", "QPushButton#removeBtn:pressed", "QFrame#cardFrame",
        "QFrame#pageNavCard", "QFrame#uploadBox", "QFrame#uploadBox:hover",
        "QTableWidget, QListWidget", "QTableWidget::item",
        "QTableWidget::item:selected, QListWidget::item:selected", "QHeaderView::section",
        "QScrollBar:vertical", "QScrollBar::handle:vertical", "QScrollBar::handle:vertical:hover",
        "QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical"};
    QStringList selectors;
    // Group 1 takes everything up to an opening brace and the rest takes a body without nested
    // braces. A CSS comment ahead of a rule would therefore become part of its selector.
    // simplified() below folds line breaks and runs of spaces, so a selector list written over two
    // lines still compares equal to its one-line form.
    const QRegularExpression rule(R"(([^{}]+)\{[^}]*\})");
    for (auto it = rule.globalMatch(APP_STYLESHEET); it.hasNext();)
        selectors << it.next().captured(1).simplified();
    QCOMPARE(selectors, expected);
}

void ThemeTest::buttons_take_the_look_of_their_name_data()
{
    // Each row must stream its values in the order and with the types of these columns.
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("state");   // "", "hover", "pressed"
    QTest::addColumn<QColor>("background");
    QTest::addColumn<QColor>("border");   // invalid: no border drawn (the background reaches the edge)

    QTest::newRow("plain") << "" << "" << QColor("#161b22") << QColor("#30363d");
    QTest::newRow("plain hover") << "" << "hover" << QColor("#21262d") << QColor("#8b949e");
    QTest::newRow("plain pressed") << "" << "pressed" << QColor("#0d1117") << QColor("#30363d");
    // Object names match by case, so "AccentBtn" does not meet the "#accentBtn" rules and falls
    // back to the plain QPushButton colours.
    QTest::newRow("unknown name is plain") << "AccentBtn" << "" << QColor("#161b22") << QColor("#30363d");
    // The invalid QColor() in the last column makes the test expect the background colour at the
    // very edge as well.
    QTest::newRow("accent") << "accentBtn" << "" << QColor("#ff5f38") << QColor();
    QTest::newRow("accent hover") << "accentBtn" << "hover" << QColor("#ff7d5d") << QColor();
    QTest::newRow("accent pressed") << "accentBtn" << "pressed" << QColor("#e04824") << QColor();
    QTest::newRow("secondary") << "secondaryAccentBtn" << "" << QColor("#16223f") << QColor("#1e3a8a");
    QTest::newRow("secondary hover") << "secondaryAccentBtn" << "hover" << QColor("#1e2e5c") << QColor("#2563eb");
    QTest::newRow("print") << "printAllBtn" << "" << QColor("#238636") << QColor();
    QTest::newRow("print hover") << "printAllBtn" << "hover" << QColor("#2ea043") << QColor();
    QTest::newRow("remove") << "removeBtn" << "" << QColor("#21262d") << QColor("#30363d");
    QTest::newRow("remove hover") << "removeBtn" << "hover" << QColor("#da3633") << QColor("#da3633");
}

void ThemeTest::buttons_take_the_look_of_their_name()
{
    QFETCH(QString, name);
    QFETCH(QString, state);
    QFETCH(QColor, background);
    QFETCH(QColor, border);

    // A window whose other buttons are named: the plain one must still look plain.
    QDialog window;
    // The sheet is set on the window and reaches the buttons by inheritance, so "#name" selectors
    // are matched against each child's own object name.
    window.setStyleSheet(APP_STYLESHEET);
    auto* layout = new QVBoxLayout(&window);
    auto* other = new QPushButton("accent", &window);
    other->setObjectName(object_names::ACCENT_BTN);
    layout->addWidget(other);
    auto* button = new QPushButton("زر", &window);
    button->setObjectName(name);
    layout->addWidget(button);
    // The window has to be on screen before the simulated mouse moves can give a button its hover
    // state.
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    if (state == "hover") {
        QTest::mouseMove(&window, QPoint(1, 1));   // from off the button, so it sees an enter
        QTest::mouseMove(button);
    }
    // setDown() gives the button its pressed look without a mouse event and without emitting
    // clicked().
    if (state == "pressed")
        button->setDown(true);

    QCOMPARE(pixel(button, background_point(button)), background);
    // Two points tell border from fill. For "plain" they are #30363d at x = 0 and #161b22 at x =
    // 4; for "accent" the border is invalid, so #ff5f38 is expected at both.
    QCOMPARE(pixel(button, border_point(button)), border.isValid() ? border : background);
}

// A widget's own sheet is combined with the one inherited from its window, property by property.
// The inline sheet here sets size, padding and weight but no colour, so the background must still
// come from the named rules in the normal, hover and pressed states.
void ThemeTest::inline_style_keeps_the_named_colours()
{
    QDialog window;
    window.setStyleSheet(APP_STYLESHEET);
    auto* layout = new QVBoxLayout(&window);
    auto* button = new QPushButton("🧩 طباعة", &window);
    button->setObjectName(object_names::ACCENT_BTN);
    button->setStyleSheet("font-size: 12px; padding: 7px 12px; font-weight: bold;");
    layout->addWidget(button);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QCOMPARE(pixel(button, background_point(button)), QColor("#ff5f38"));
    QTest::mouseMove(&window, QPoint(1, 1));
    QTest::mouseMove(button);
    QCOMPARE(pixel(button, background_point(button)), QColor("#ff7d5d"));
    // The mouse leaves the button before it is pressed, so the last colour is tested without the
    // hover state mixed in.
    QTest::mouseMove(&window, QPoint(1, 1));
    button->setDown(true);
    QCOMPARE(pixel(button, background_point(button)), QColor("#e04824"));
}

// Both frames carry the same object name, so the same rule has to draw a border and a background
// for each of them, also when one lies inside the other.
void ThemeTest::nested_card_draws_its_own_card()
{
    QDialog window;
    window.setStyleSheet(APP_STYLESHEET);
    auto* layout = new QVBoxLayout(&window);
    auto* outer = new QFrame(&window);
    outer->setObjectName(object_names::CARD_FRAME);
    outer->setFixedSize(200, 120);
    layout->addWidget(outer);
    auto* inner_layout = new QVBoxLayout(outer);
    // The margins leave a band of 20 pixels of the outer card around the inner one, which is why x
    // = 10 below samples the outer background.
    inner_layout->setContentsMargins(20, 20, 20, 20);
    auto* inner = new QFrame(outer);
    inner->setObjectName(object_names::CARD_FRAME);
    inner_layout->addWidget(inner);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    // One picture of the outer frame serves all the checks. inner->geometry() is relative to the
    // outer frame, so its coordinates can be used in the picture directly.
    const QImage shot = outer->grab().toImage();
    const QPoint inner_tl = inner->geometry().topLeft();
    const int mid_y = inner->geometry().center().y();
    QCOMPARE(shot.pixelColor(0, mid_y), QColor("#222f4c"));                 // outer border
    QCOMPARE(shot.pixelColor(10, mid_y), QColor("#151d30"));                // outer card
    QCOMPARE(shot.pixelColor(inner_tl.x(), mid_y), QColor("#222f4c"));      // inner border
    QCOMPARE(shot.pixelColor(inner_tl.x() + 5, mid_y), QColor("#151d30"));  // inner card
    // Rounded: the inner card's corner pixel is not its border colour.
    QVERIFY(shot.pixelColor(inner_tl) != QColor("#222f4c"));
}

void ThemeTest::font_sizes_by_kind()
{
    QDialog window;
    window.setStyleSheet(APP_STYLESHEET);
    auto* layout = new QVBoxLayout(&window);
    // The default empty name matches no "#name" rule, so such a widget shows the look of its type
    // alone.
    auto add = [&](QWidget* w, const char* name = "") {
        w->setObjectName(name);
        layout->addWidget(w);
        return w;
    };
    QWidget* label = add(new QLabel("نص"));
    QWidget* title = add(new QLabel("عنوان"));
    // The label's own sheet wins over the window's QLabel rule, which raises its size from 13 to
    // 15 pixels.
    title->setStyleSheet(section_title_style());
    QWidget* plain = add(new QPushButton("a"));
    QWidget* print = add(new QPushButton("b"), object_names::PRINT_ALL_BTN);
    QWidget* remove = add(new QPushButton("c"), object_names::REMOVE_BTN);
    // The fonts are read after the window is shown, because the style sheet's font is applied when
    // a widget is polished.
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QCOMPARE(label->font().pixelSize(), 13);
    QCOMPARE(title->font().pixelSize(), 15);
    QCOMPARE(plain->font().pixelSize(), 13);
    QCOMPARE(print->font().pixelSize(), 14);
    QCOMPARE(remove->font().pixelSize(), 12);
    // family() gives the family that was asked for, not the one the system found, so this holds
    // even where the font is not installed.
    QCOMPARE(label->font().family(), QString("Cairo"));
}

void ThemeTest::label_styles()
{
    QCOMPARE(QString(ACCENT), QString("#ff5f38"));
    // The style is compared as a whole string, so even a change of spacing or property order
    // fails. Its colour is the same value as ACCENT.
    QCOMPARE(section_title_style(),
             QString("font-size: 15px; font-weight: bold; color: #ff5f38; padding-bottom: 4px;"));
    QCOMPARE(muted_label_style(), QString("color: #94a3b8;"));
}

QTEST_MAIN(ThemeTest)
#include "theme_test.moc"
