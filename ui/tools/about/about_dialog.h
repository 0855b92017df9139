// SPDX-License-Identifier: AGPL-3.0-or-later
#pragma once
// The About window: which version this is, under which licence, where its source is and how to
// get it, and every component the program is made of with that component's licence. Vantorel is
// under the GNU AGPL, so whoever receives the program must be able to see all of this from the
// program itself; Qt's own About box is one button away, as its LGPL asks.
#include <QDialog>
#include <QString>

#include <vector>

class QTableWidget;

namespace vantorel {

// A part of the program that carries its own licence, as the window lists it.
struct Component
{
    QString name;
    QString licence;   // SPDX identifier(s)
    QString note_ar;   // how it is part of the program
};

// The components of this build, in the order the window shows them.
std::vector<Component> shipped_components();

class AboutDialog : public QDialog
{
    Q_OBJECT
public:
    explicit AboutDialog(QWidget* parent = nullptr);

    QTableWidget* components_table = nullptr;

    // The text of the licence the program is under, as shipped (LICENSE).
    static QString licence_text();

private:
    void _build_ui();
    void on_show_licence();
    void on_about_qt();
};

}  // namespace vantorel
