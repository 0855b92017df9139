// SPDX-License-Identifier: AGPL-3.0-or-later
// Files dragged from the desktop onto the parts of a window an operator aims at, not only the
// upload boxes: each drop does what the window's open button does with that file.
#include "core/store/presets.h"
#include "tests/support/find_widget.h"
#include "tests/support/fixtures.h"
#include "tests/support/pdf_fixtures.h"
#include "ui/main/main_window.h"
#include "ui/main/split_zone_widget.h"
#include "ui/shared/dialogs.h"
#include "ui/shared/upload_box.h"
#include "ui/shared/widgets.h"
#include "ui/tools/multi_layout/multi_layout_window.h"
#include "ui/tools/pdf_nup/pdf_nup_window.h"
#include "ui/tools/poster/poster_window.h"

#include <QApplication>
#include <QCheckBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QListWidget>
#include <QMimeData>
#include <QTableWidget>
#include <QTest>
#include <QUrl>

#include <memory>

using namespace vantorel;

namespace {

// A drag from the file manager entering `target` and dropped on its middle; whether it was taken.
bool drop_files(QWidget* target, const QStringList& paths)
{
    QMimeData data;
    QList<QUrl> urls;
    for (const QString& p : paths)
        urls << QUrl::fromLocalFile(p);
    data.setUrls(urls);
    // The point is in the target's own coordinates, because the events are sent straight to the
    // widget instead of being found by screen position.
    const QPoint at = target->rect().center();
    QDragEnterEvent enter(at, Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
    // sendEvent returns after the handlers have run. The events hold a plain pointer to the mime
    // data, so the data on the stack must outlive both of them.
    QApplication::sendEvent(target, &enter);
    // As on a real desktop, a drop follows only an enter that was accepted; a refused enter ends
    // the gesture here and counts as not taken.
    if (!enter.isAccepted())
        return false;
    QDropEvent drop(at, Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &drop);
    return drop.isAccepted();
}

}  // namespace

// Data-driven: Qt Test runs init, the test body and cleanup once for each row. A row names a place
// to drop on and a number of files; the body makes the files, builds the matching window, drops
// them, then reads the window's public state. A last drag holding plain text must be refused by
// the same widget.
class FileDropsTest : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { QApplication::setLayoutDirection(Qt::RightToLeft); }
    void init();
    void cleanup();

    void drops_open_what_the_window_opens_data();
    void drops_open_what_the_window_opens();

private:
    // Held by pointer so that each row gets fresh ones: init builds them and cleanup releases them
    // in the reverse order.
    std::unique_ptr<ScopedAppData> appdata;
    std::unique_ptr<TempDir> dir;
};

void FileDropsTest::init()
{
    appdata = std::make_unique<ScopedAppData>();
    _init_user_data();
    dir = std::make_unique<TempDir>();
    // Any dialog a window asks for gets a default-constructed answer at once, so the run does not
    // wait for somebody to click.
    dialogs::set_responder([](const dialogs::Request&) { return dialogs::Answer{}; });
}

void FileDropsTest::cleanup()
{
    // An empty responder takes the canned answers away again, so they do not outlast the row.
    dialogs::set_responder({});
    dir.reset();
    appdata.reset();
}

void FileDropsTest::drops_open_what_the_window_opens_data()
{
    // This text chooses both the window and the widget aimed at. A value starting with "nup" also
    // switches the dropped files from images to PDFs, and the last branch takes whatever the
    // earlier ones did not name, so a new place needs its own branch in the test body.
    QTest::addColumn<QString>("where");
    QTest::addColumn<int>("files");   // how many are dropped at once
    QTest::newRow("main window's preview") << "main preview" << 1;
    QTest::newRow("two-zone preview, one image: the first zone") << "split preview" << 1;
    QTest::newRow("two-zone preview, two images: one each") << "split preview" << 2;
    QTest::newRow("multi-design list, three images") << "design list" << 3;
    QTest::newRow("N-up window's pages list") << "nup list" << 1;
    QTest::newRow("N-up window's preview") << "nup preview" << 1;
    QTest::newRow("poster preview") << "poster preview" << 1;
}

void FileDropsTest::drops_open_what_the_window_opens()
{
    QFETCH(QString, where);
    QFETCH(int, files);
    QStringList paths;
    for (int i = 0; i < files; ++i) {
        const QString name = where.startsWith("nup") ? QString("مستند %1.pdf").arg(i)
                                                     : QString("صورة %1.png").arg(i);
        // Each PDF has 3 pages, the count the pages list is checked against later. Images differ
        // in width: three files are 200, 210 and 220 wide.
        if (where.startsWith("nup"))
            write_coloured_pdf(dir->file(name), 3);
        else
            save_image(solid_image(200 + 10 * i, 150, Qt::red), dir->file(name));
        paths << dir->file(name);
    }

    // Kept as a plain QWidget so that one variable serves all the windows. The static_casts
    // further down are valid because they test the same place names as this chain.
    std::unique_ptr<QWidget> window;
    QWidget* target = nullptr;
    if (where == "main preview") {
        window = std::make_unique<MainWindow>();
        target = child<ZoomableImageView>(window.get(), "previewView");
    } else if (where == "split preview") {
        window = std::make_unique<MainWindow>();
        // The two-zone mode is switched on through its checkbox, as an operator would, before the
        // preview's inner label is taken as the target.
        child<QCheckBox>(window.get(), "twoZoneCheckbox")->setChecked(true);
        target = child<SplitZonePreview>(window.get(), "splitPreview")->label;
    } else if (where == "design list") {
        window = std::make_unique<MultiLayoutWindow>();
        // A table or list shows its rows in a viewport child, and that is the widget a pointer
        // over the rows would meet.
        target = child<QTableWidget>(window.get(), "designTable")->viewport();
    } else if (where == "nup list") {
        window = std::make_unique<PdfNupWindow>();
        target = child<QListWidget>(window.get(), "pagesList")->viewport();
    } else if (where == "nup preview") {
        window = std::make_unique<PdfNupWindow>();
        target = child<ZoomableImageView>(window.get(), "previewView");
    } else {
        window = std::make_unique<PosterWindow>();
        target = child<ZoomableImageView>(window.get(), "previewView");
    }
    // Shown and exposed before the drop, so layouts have given the target its real size and its
    // centre is a meaningful point.
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));

    QVERIFY(drop_files(target, paths));
    if (where == "split preview") {
        const auto* main = static_cast<MainWindow*>(window.get());
        QCOMPARE(main->zone_a_path, std::optional<QString>(paths[0]));
        // One file leaves the second zone unset; with two, the second path goes there, so the
        // order of the dropped list decides the zones.
        QCOMPARE(main->zone_b_path, files == 2 ? std::optional<QString>(paths[1]) : std::nullopt);
    } else if (where == "main preview") {
        QCOMPARE(static_cast<MainWindow*>(window.get())->current_image_path, std::optional<QString>(paths[0]));
        QVERIFY(child<ZoomableImageView>(window.get(), "previewView")->has_image());
    } else if (where == "design list") {
        // The designs must come in the order of the dropped list, one for each file.
        const auto& designs = static_cast<MultiLayoutWindow*>(window.get())->designs;
        QCOMPARE(int(designs.size()), files);
        for (int i = 0; i < files; ++i)
            QCOMPARE(designs[std::size_t(i)]->image_path, paths[i]);
    } else if (where.startsWith("nup")) {
        QCOMPARE(static_cast<PdfNupWindow*>(window.get())->pdf_path, std::optional<QString>(paths[0]));
        QCOMPARE(child<QListWidget>(window.get(), "pagesList")->count(), 3);
    } else {
        QCOMPARE(static_cast<PosterWindow*>(window.get())->current_image_path, std::optional<QString>(paths[0]));
    }

    // Text dragged from elsewhere is not a file: the window does not take it.
    QMimeData text;
    text.setText("نص");
    // Sent after the real drop, so the refusal is checked on a window that already has content
    // loaded.
    QDragEnterEvent enter(target->rect().center(), Qt::CopyAction, &text, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &enter);
    QVERIFY(!enter.isAccepted());
}

// Supplies main() with a QApplication. The moc file is included below because the Q_OBJECT class
// is declared in this source file.
QTEST_MAIN(FileDropsTest)
#include "file_drops_test.moc"
