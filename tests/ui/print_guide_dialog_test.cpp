// SPDX-License-Identifier: AGPL-3.0-or-later
// The print guide, offscreen: its tabs in right-to-left order opening on the first, the pages'
// structure read back from their rich text, and the pages at the window's minimum size.
#include "ui/tools/guide/print_guide_dialog.h"
#include "tests/support/isolation.h"

#include <QApplication>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextList>

#include <algorithm>
#include <set>

using namespace vantorel;

namespace {

QLabel* page_label(QTabWidget* tabs, int index)
{
    auto* scroll = qobject_cast<QScrollArea*>(tabs->widget(index));
    return scroll && scroll->widget() ? scroll->widget()->findChild<QLabel*>() : nullptr;
}

}  // namespace

class PrintGuideDialogTest : public vantorel::IsolatedTest
{
    Q_OBJECT
private slots:
    void initTestCase() { QApplication::setLayoutDirection(Qt::RightToLeft); }

    void tabs_run_right_to_left_and_open_on_the_first();
    void pages_hold_their_heading_and_lists_data();
    void pages_hold_their_heading_and_lists();
    void pages_wrap_and_scroll_only_vertically_at_the_minimum_size();
};

void PrintGuideDialogTest::tabs_run_right_to_left_and_open_on_the_first()
{
    PrintGuideDialog dialog;
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    QCOMPARE(dialog.windowTitle(), QString("💡 دليل الطباعة والصيانة"));
    QTabWidget* tabs = dialog.tabs;
    QCOMPARE(tabs->count(), 3);
    QCOMPARE(tabs->currentIndex(), 0);
    const QStringList titles = {"📋 خطوات الطباعة", "🧼 صيانة رأس الطباعة", "🛠️ حلول المشاكل"};
    for (int i = 0; i < 3; ++i)
        QCOMPARE(tabs->tabText(i), titles[i]);
    // The first tab at the right, the others following to the left.
    const QTabBar* bar = tabs->tabBar();
    QVERIFY(bar->mapTo(&dialog, bar->tabRect(0).topLeft()).x() > bar->mapTo(&dialog, bar->tabRect(1).topLeft()).x());
    QVERIFY(bar->tabRect(1).x() > bar->tabRect(2).x());
    QVERIFY(bar->mapTo(&dialog, bar->tabRect(0).topRight()).x() > dialog.width() / 2);
}

void PrintGuideDialogTest::pages_hold_their_heading_and_lists_data()
{
    QTest::addColumn<int>("page");
    QTest::addColumn<QString>("heading");
    QTest::addColumn<int>("numbered_items");   // items of lists that draw numbers
    QTest::addColumn<bool>("any_list");
    // The first page's steps carry their numbers in their titles; only its materials are a
    // (bulleted) list.
    QTest::newRow("print steps") << 0 << "📋 الدليل خطوة بخطوة للطباعة بنظام السبليميشن:" << 0 << true;
    QTest::newRow("head care") << 1 << "🧼 كيفية حماية رأس الطابعة (Printhead) من الجفاف والانسداد:" << 5 << true;
    QTest::newRow("troubleshooting") << 2 << "🛠️ دليل استكشاف وإصلاح مشاكل طباعة السبليميشن:" << 0 << false;
}

void PrintGuideDialogTest::pages_hold_their_heading_and_lists()
{
    QFETCH(int, page);
    QFETCH(QString, heading);
    QFETCH(int, numbered_items);
    QFETCH(bool, any_list);
    PrintGuideDialog dialog;
    QLabel* label = page_label(dialog.tabs, page);
    QVERIFY(label);
    QVERIFY(label->wordWrap());
    QCOMPARE(label->textFormat(), Qt::RichText);
    QTextDocument doc;
    doc.setHtml(label->text());
    QCOMPARE(doc.begin().text(), heading);
    int numbered = 0;
    std::set<QTextList*> lists;
    for (QTextBlock b = doc.begin(); b.isValid(); b = b.next()) {
        // Every line of text is right to left (a table's empty frame blocks hold none).
        if (!b.text().isEmpty())
            QVERIFY2(b.blockFormat().layoutDirection() == Qt::RightToLeft, qPrintable("left to right: " + b.text()));
        if (QTextList* list = b.textList()) {
            lists.insert(list);
            const auto style = list->format().style();
            if (style == QTextListFormat::ListDecimal || style == QTextListFormat::ListLowerRoman
                || style == QTextListFormat::ListUpperRoman || style == QTextListFormat::ListLowerAlpha
                || style == QTextListFormat::ListUpperAlpha)
                ++numbered;
        }
    }
    QCOMPARE(numbered, numbered_items);
    QCOMPARE(!lists.empty(), any_list);
}

void PrintGuideDialogTest::pages_wrap_and_scroll_only_vertically_at_the_minimum_size()
{
    PrintGuideDialog dialog;
    QCOMPARE(dialog.minimumSize(), QSize(800, 580));
    dialog.resize(dialog.minimumSize());
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    for (int i = 0; i < dialog.tabs->count(); ++i) {
        dialog.tabs->setCurrentIndex(i);
        QApplication::processEvents();
        auto* scroll = qobject_cast<QScrollArea*>(dialog.tabs->widget(i));
        QVERIFY(scroll);
        QLabel* label = page_label(dialog.tabs, i);
        QCOMPARE(scroll->horizontalScrollBar()->maximum(), 0);
        QVERIFY2(label->width() <= scroll->viewport()->width(),
                 qPrintable(QString("page %1: %2 px in %3").arg(i).arg(label->width()).arg(scroll->viewport()->width())));
        // The whole wrapped page is there, and whatever the window cannot show is reached by
        // scrolling down.
        QVERIFY(label->height() >= label->heightForWidth(label->width()));
        const int hidden = scroll->widget()->height() - scroll->viewport()->height();
        QCOMPARE(scroll->verticalScrollBar()->maximum(), std::max(hidden, 0));
        if (i == 0)   // the longest page does not fit
            QVERIFY(hidden > 0);
    }
}

QTEST_MAIN(PrintGuideDialogTest)
#include "print_guide_dialog_test.moc"
