// SPDX-License-Identifier: AGPL-3.0-or-later
#pragma once
// The built-in handbook: how to print and press a sublimation transfer, how to keep the print
// head from drying and clogging, and how to cure the common faults. Three tabs of fixed Arabic
// rich text; it reads nothing and changes nothing. Its maintenance advice goes with the
// printer maintenance window, which prints the test and purge pages it recommends.
#include <QDialog>
#include <QString>

class QScrollArea;
class QTabWidget;

namespace vantorel {

class PrintGuideDialog : public QDialog
{
    Q_OBJECT
public:
    explicit PrintGuideDialog(QWidget* parent = nullptr);

    QTabWidget* tabs = nullptr;

private:
    void _build_ui();
    // One page: a scroll area whose content follows its width (so lines wrap and only vertical
    // scrolling remains), holding a word-wrapped rich-text label set right to left.
    QScrollArea* _create_scrollable_widget(const QString& html_content);
    QScrollArea* _create_print_steps_tab();
    QScrollArea* _create_maintenance_tab();
    QScrollArea* _create_troubleshooting_tab();
};

}  // namespace vantorel
