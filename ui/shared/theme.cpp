// SPDX-License-Identifier: AGPL-3.0-or-later
#include "ui/shared/theme.h"

namespace vantorel {

// Colours are written out literally in every rule: there are no named colours to keep in step.
// The order matters where rules of equal specificity meet (":hover" after its plain rule, the
// named buttons after QPushButton so that their colours win over the plain button's).
const QString APP_STYLESHEET = QStringLiteral(R"(
* {
    font-family: 'Cairo';
}
QDialog, QMainWindow {
    background-color: #0b0f19;
    color: #f1f5f9;
}
QWidget#centralWidget {
    background-color: #0b0f19;
}
QLabel {
    color: #f1f5f9;
    font-size: 13px;
    font-weight: 500;
}
QLineEdit {
    background-color: #0d1117;
    color: #f1f5f9;
    border: 1px solid #222f4c;
    border-radius: 8px;
    padding: 8px 12px;
    font-size: 13px;
}
QLineEdit:hover, QLineEdit:focus {
    border-color: #ff5f38;
}
QComboBox {
    background-color: #0d1117;
    color: #f1f5f9;
    border: 1px solid #222f4c;
    border-radius: 8px;
    padding: 8px 12px;
    font-size: 13px;
}
QSpinBox, QDoubleSpinBox {
    background-color: #0d1117;
    color: #f1f5f9;
    border: 1px solid #222f4c;
    border-radius: 8px;
    padding: 8px 24px 8px 12px;
    font-size: 13px;
}
QComboBox:hover, QSpinBox:hover, QDoubleSpinBox:hover {
    border-color: #ff5f38;
}
QComboBox::drop-down {
    border: none;
    width: 24px;
}
QComboBox QAbstractItemView {
    background-color: #0d1117;
    color: #f1f5f9;
    selection-background-color: #ff5f38;
    selection-color: #ffffff;
    border: 1px solid #222f4c;
    border-radius: 8px;
}
QCheckBox {
    color: #f1f5f9;
    spacing: 8px;
}
QCheckBox::indicator {
    width: 18px;
    height: 18px;
    border: 1px solid #222f4c;
    border-radius: 5px;
    background-color: #0d1117;
}
QCheckBox::indicator:hover {
    border-color: #ff5f38;
}
QCheckBox::indicator:checked {
    background-color: #ff5f38;
    border-color: #ff5f38;
}
QPushButton {
    background-color: #161b22;
    color: #f1f5f9;
    border: 1px solid #30363d;
    border-radius: 8px;
    padding: 9px 18px;
    font-size: 13px;
    font-weight: 600;
}
QPushButton:hover {
    background-color: #21262d;
    border-color: #8b949e;
}
QPushButton:pressed {
    background-color: #0d1117;
}
QPushButton#accentBtn {
    background-color: #ff5f38;
    color: #ffffff;
    border: none;
}
QPushButton#accentBtn:hover {
    background-color: #ff7d5d;
}
QPushButton#accentBtn:pressed {
    background-color: #e04824;
}
QPushButton#secondaryAccentBtn {
    background-color: #16223f;
    color: #38bdf8;
    border: 1px solid #1e3a8a;
}
QPushButton#secondaryAccentBtn:hover {
    background-color: #1e2e5c;
    border-color: #2563eb;
    color: #ffffff;
}
QPushButton#secondaryAccentBtn:pressed {
    background-color: #0f172a;
}
QPushButton#printAllBtn {
    background-color: #238636;
    color: #ffffff;
    border: none;
    font-size: 14px;
}
QPushButton#printAllBtn:hover {
    background-color: #2ea043;
}
QPushButton#printAllBtn:pressed {
    background-color: #1e6e2f;
}
QPushButton#removeBtn {
    background-color: #21262d;
    color: #f85149;
    border: 1px solid #30363d;
    padding: 6px 12px;
    font-size: 12px;
    font-weight: normal;
    border-radius: 6px;
}
QPushButton#removeBtn:hover {
    background-color: #da3633;
    color: #ffffff;
    border-color: #da3633;
}
QPushButton#removeBtn:pressed {
    background-color: #b62b28;
}
QFrame#cardFrame {
    background-color: #151d30;
    border: 1px solid #222f4c;
    border-radius: 10px;
}
QFrame#pageNavCard {
    background-color: #151d30;
    border: 1px solid #222f4c;
    border-radius: 8px;
}
QFrame#uploadBox {
    background-color: #151d30;
    border: 2px dashed #222f4c;
    border-radius: 10px;
}
QFrame#uploadBox:hover {
    border-color: #ff5f38;
    background-color: #1b263e;
}
QTableWidget, QListWidget {
    background-color: #0d1117;
    color: #f1f5f9;
    border: 1px solid #222f4c;
    gridline-color: #151d30;
    border-radius: 10px;
    font-size: 13px;
}
QTableWidget::item {
    border-bottom: 1px solid #151d30;
    padding: 6px;
}
QTableWidget::item:selected, QListWidget::item:selected {
    background-color: #ff5f38;
    color: #ffffff;
}
QHeaderView::section {
    background-color: #151d30;
    color: #94a3b8;
    padding: 8px;
    border: none;
    border-bottom: 2px solid #222f4c;
    font-weight: bold;
    font-size: 12px;
}
QScrollBar:vertical {
    border: none;
    background: #0b0f19;
    width: 8px;
    margin: 0px;
}
QScrollBar::handle:vertical {
    background: #222f4c;
    min-height: 20px;
    border-radius: 4px;
}
QScrollBar::handle:vertical:hover {
    background: #ff5f38;
}
QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical {
    border: none;
    background: none;
}
)");

// Declarations without a selector, meant for a widget's own setStyleSheet. Qt lets a widget's own
// sheet win over the application's whatever the specificity, so on a QLabel the 15px, bold and
// orange replace the 13px, 500 and #f1f5f9 of the QLabel rule in APP_STYLESHEET, while the font
// family, not named here, still comes from the "*" rule. Without a selector the declarations also
// reach the widget's children, so set on a container they would restyle everything inside it. To
// join them with rules that have selectors, wrap them in a selector and braces first, or the sheet
// will not parse.
QString section_title_style()
{
    // #ff5f38 is the accent that APP_STYLESHEET repeats for hover borders, checked boxes and
    // selected items; a change of accent has to be made here as well as there. The bottom padding
    // is part of the label's size, so a title takes 4px more height than its text needs. The
    // closing semicolon lets further declarations be appended directly.
    return QStringLiteral("font-size: 15px; font-weight: bold; color: #ff5f38; padding-bottom: 4px;");
}

// Sets the colour alone, so a label keeps the 13px size and 500 weight of the QLabel rule in
// APP_STYLESHEET. The grey is the one the table headers use there, again written out by hand in
// both places. With no state named, it holds for a disabled label too. As with the title style,
// setStyleSheet replaces a widget's earlier sheet, so a label needing both this and other
// declarations must get them in one joined string.
QString muted_label_style() { return QStringLiteral("color: #94a3b8;"); }

}  // namespace vantorel
