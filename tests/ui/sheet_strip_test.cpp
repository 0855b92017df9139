// SPDX-License-Identifier: AGPL-3.0-or-later
// The strip of a job's sheets on its own, fed by sequences the test holds back sheet by sheet:
// the window goes on while a sheet is being made, a new sequence cancels the one before (which
// makes no more sheets and shows none), the order reads from the right, a click chooses.
#include "tests/support/isolation.h"
#include "tests/support/sheet_strip_pictures.h"
#include "ui/shared/sheet_strip.h"

#include <QApplication>
#include <QSignalSpy>
#include <QTest>

#include <condition_variable>
#include <memory>
#include <mutex>

using namespace vantorel;

namespace {

QImage solid(QColor colour)
{
    QImage image(30, 40, QImage::Format_RGB32);
    image.fill(colour);
    return image;
}

// A sequence of solid sheets that makes each one only once the test lets it.
struct HeldBack
{
    std::mutex mutex;
    std::condition_variable changed;
    int allowed = 0;   // sheets the sequence may make
    int asked = 0;     // sheets it was asked for

    void allow(int n)
    {
        {
            const std::lock_guard lock(mutex);
            allowed = n;
        }
        changed.notify_all();
    }
    int asked_so_far()
    {
        const std::lock_guard lock(mutex);
        return asked;
    }
};

// Lets every held sequence finish when a test ends early, so the strip's thread can end.
struct ReleaseAll
{
    std::vector<std::shared_ptr<HeldBack>> gates;
    ~ReleaseAll()
    {
        for (const auto& gate : gates)
            gate->allow(1 << 20);
    }
};

ImageProducer held_back(const std::shared_ptr<HeldBack>& gate, QColor colour)
{
    return [gate, colour]() -> std::optional<QImage> {
        std::unique_lock lock(gate->mutex);
        const int index = gate->asked++;
        gate->changed.wait(lock, [&] { return gate->allowed > index; });
        return solid(colour);
    };
}


}  // namespace

class SheetStripTest : public vantorel::IsolatedTest
{
    Q_OBJECT
private slots:
    void initTestCase() { QApplication::setLayoutDirection(Qt::RightToLeft); }
    void pictures_come_while_the_window_goes_on_and_an_edit_cancels_them();
    void shown_from_two_sheets_first_at_the_right_data();
    void shown_from_two_sheets_first_at_the_right();
    void a_sheet_that_cannot_be_made_leaves_its_place_empty();
};

void SheetStripTest::pictures_come_while_the_window_goes_on_and_an_edit_cancels_them()
{
    SheetStrip strip;
    strip.resize(400, strip.height());
    QSignalSpy done(&strip, &SheetStrip::picturesDone);
    auto old_gate = std::make_shared<HeldBack>();
    auto new_gate = std::make_shared<HeldBack>();
    const ReleaseAll release{{old_gate, new_gate}};
    strip.show_sheets(4, held_back(old_gate, Qt::red));

    // The first sheet is let through; the second is held while the event loop runs on.
    old_gate->allow(1);
    QTRY_VERIFY(!strip.item(0)->icon().isNull());
    QTRY_COMPARE(old_gate->asked_so_far(), 2);
    QTest::qWait(50);
    QVERIFY(strip.item(1)->icon().isNull());
    QVERIFY(strip.making());

    // An edit hands over the new job's sheets while the old run is still inside its second.
    strip.show_sheets(3, held_back(new_gate, Qt::blue));
    QCOMPARE(strip.count(), 3);
    old_gate->allow(4);   // the old sheet in the making ends: it must not show
    new_gate->allow(3);
    QTRY_COMPARE(done.count(), 1);
    for (int i = 0; i < 3; ++i)
        QCOMPARE(strip_picture_colour(strip, i), QColor(Qt::blue));
    // The old run stopped after the sheet it was making.
    QCOMPARE(old_gate->asked_so_far(), 2);
    QVERIFY(!strip.making());
}

void SheetStripTest::shown_from_two_sheets_first_at_the_right_data()
{
    QTest::addColumn<int>("sheets");
    QTest::addColumn<bool>("shown");
    QTest::newRow("no job") << 0 << false;
    QTest::newRow("one sheet") << 1 << false;
    QTest::newRow("three sheets") << 3 << true;
}

void SheetStripTest::shown_from_two_sheets_first_at_the_right()
{
    QFETCH(int, sheets);
    QFETCH(bool, shown);
    QWidget window;
    window.resize(500, 200);
    auto* strip = new SheetStrip(&window);
    strip->setGeometry(0, 0, 500, strip->height());
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    std::vector<QImage> images(std::size_t(sheets), solid(Qt::green));
    strip->show_sheets(sheets, images_of(images));
    QCOMPARE(strip->isVisible(), shown);
    if (!shown)
        return;

    QSignalSpy chosen(strip, &SheetStrip::sheetChosen);
    const QRect first = strip->visualItemRect(strip->item(0));
    const QRect second = strip->visualItemRect(strip->item(1));
    QVERIFY2(first.left() > second.right(), "the first sheet reads first, at the right");
    // Showing a sheet from the window marks it and chooses nothing.
    strip->set_current(1);
    QCOMPARE(chosen.count(), 0);
    click_strip_picture(*strip, 2);
    QCOMPARE(chosen.count(), 1);
    QCOMPARE(chosen.at(0).at(0).toInt(), 2);
}

void SheetStripTest::a_sheet_that_cannot_be_made_leaves_its_place_empty()
{
    SheetStrip strip;
    QSignalSpy done(&strip, &SheetStrip::picturesDone);
    int made = 0;
    strip.show_sheets(4, [made]() mutable -> std::optional<QImage> {
        switch (made++) {
        case 1: return QImage();   // unreadable: an empty place, the run goes on
        case 3: throw std::runtime_error("document gone");
        default: return solid(Qt::yellow);
        }
    });
    QTRY_COMPARE(done.count(), 1);
    QCOMPARE(strip_picture_colour(strip, 0), QColor(Qt::yellow));
    QVERIFY(strip.item(1)->icon().isNull());
    QCOMPARE(strip_picture_colour(strip, 2), QColor(Qt::yellow));
    QVERIFY(strip.item(3)->icon().isNull());
    QCOMPARE(strip.count(), 4);
}

QTEST_MAIN(SheetStripTest)
#include "sheet_strip_test.moc"
