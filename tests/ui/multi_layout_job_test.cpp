// SPDX-License-Identifier: AGPL-3.0-or-later
// The multi-design job kept: saved as the command line's job file and opened again with the same
// sheets, a question before an unsaved job is closed, and Ctrl+Z taking back list edits.
#include "core/compose/gang_job_file.h"
#include "core/store/presets.h"
#include "tests/support/find_widget.h"
#include "tests/support/fixtures.h"
#include "tests/support/print_output.h"
#include "ui/shared/dialogs.h"
#include "ui/shared/widgets.h"
#include "ui/tools/multi_layout/multi_layout_window.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>

#include <memory>

using namespace vantorel;

namespace {

// Every field of every design, in list order: what the operator set, and the size it came to.
QStringList described(const MultiLayoutWindow& w)
{
    // Ids are part of each line, so a reopened or undone job must bring back the same ids. Of the
    // path only the file name counts, and sizes are written to six significant digits.
    QStringList out;
    for (const auto& d : w.designs)
        out << QString("%1 %2 %3 %4x%5 copies %6 mirror %7 turned %8")
                   .arg(d->id).arg(QFileInfo(d->image_path).fileName(), d->preset_key)
                   .arg(d->width_cm).arg(d->height_cm).arg(d->copies).arg(d->mirror).arg(d->rotation);
    return out;
}

// One line for each page, listing its copies in order, so two results match only when the page
// count, the order of copies and each position agree. Designs are told apart by file name, not by
// id.
QStringList placements(const MultiLayoutWindow& w)
{
    QStringList out;
    for (const Page& page : w.last_pages) {
        QString line;
        for (const Placement& p : page)
            line += QString("[%1 %2,%3 %4x%5 %6] ").arg(QFileInfo(p.image_path).fileName())
                        .arg(p.x_cm).arg(p.y_cm).arg(p.width_cm).arg(p.height_cm).arg(p.rotation);
        out << line;
    }
    return out;
}

}  // namespace

// Qt Test runs init() and cleanup() around every test and every row of its data, so no test sees
// another's folders or dialog answers. Windows are locals of the tests and are gone before
// cleanup() removes the folders.
class MultiLayoutJobTest : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { QApplication::setLayoutDirection(Qt::RightToLeft); }
    void init();
    void cleanup();

    void saved_job_opens_with_the_same_sheets();
    void a_job_with_sizes_this_window_lacks_opens_nothing();
    // Qt Test pairs a slot with its table by the _data ending: rename one and the other must
    // follow, or the test runs without its rows.
    void closing_a_changed_job_asks_data();
    void closing_a_changed_job_asks();
    void ctrl_z_takes_back_the_last_edit_data();
    void ctrl_z_takes_back_the_last_edit();

private:
    // Null when the window never came up. QVERIFY returns without a value and can't be used in
    // here, so each caller checks the pointer itself.
    std::unique_ptr<MultiLayoutWindow> open_window();
    // The next file dialog answered with `path`, a choice box with `choice`.
    void answer(const QString& path, int choice = -1);
    void add(MultiLayoutWindow& w, const QStringList& files);
    QWidget* cell(MultiLayoutWindow& w, int row, int column, const char* name);

    std::unique_ptr<ScopedAppData> appdata;
    std::unique_ptr<TempDir> dir;
};

void MultiLayoutJobTest::init()
{
    // The scoped folder has to stand before _init_user_data() runs, and the responder is set last
    // so that a dialog no test planned for gets no file.
    appdata = std::make_unique<ScopedAppData>();
    _init_user_data();
    dir = std::make_unique<TempDir>();
    answer(QString());
}

void MultiLayoutJobTest::cleanup()
{
    // The responder is shared by the whole program and would otherwise carry over into the next
    // test.
    dialogs::set_responder({});
    dir.reset();
    appdata.reset();
}

std::unique_ptr<MultiLayoutWindow> MultiLayoutJobTest::open_window()
{
    auto w = std::make_unique<MultiLayoutWindow>();
    w->resize(1280, 690);
    w->show();
    if (!QTest::qWaitForWindowExposed(w.get()))
        return nullptr;
    // Shortcuts reach only the active window, and the tests save and undo by key.
    QApplication::setActiveWindow(w.get());
    return w;
}

void MultiLayoutJobTest::answer(const QString& path, int choice)
{
    // Captured by value because the responder outlives this call: it answers every dialog until
    // answer(), add() or cleanup() replaces it. A question gets the button's number as text in
    // `files`, "-1" when no choice was given; every other kind gets the path.
    dialogs::set_responder([path, choice](const dialogs::Request& r) {
        dialogs::Answer a;
        if (r.kind == dialogs::Kind::Question)
            a.files = {QString::number(choice)};
        else if (!path.isEmpty())
            a.files = {path};
        return a;
    });
}

void MultiLayoutJobTest::add(MultiLayoutWindow& w, const QStringList& files)
{
    dialogs::set_responder([files](const dialogs::Request&) {
        dialogs::Answer a;
        a.files = files;
        return a;
    });
    QTest::mouseClick(button_with_text(&w, "📁 إضافة صور (اختيار متعدد)"), Qt::LeftButton);
    // Any answer set before add() is lost here, so tests call answer() after adding their
    // pictures.
    answer(QString());
}

QWidget* MultiLayoutJobTest::cell(MultiLayoutWindow& w, int row, int column, const char* name)
{
    // Columns as the tests use them: 1 size, 2 copies, 3 mirror, 4 rotation, 5 duplicate and
    // remove.
    auto* table = child<QTableWidget>(&w, "designTable");
    return child<QWidget>(table->cellWidget(row, column), name);
}

void MultiLayoutJobTest::saved_job_opens_with_the_same_sheets()
{
    // One picture in the job's folder, one below it, one elsewhere.
    QDir(dir->path()).mkpath("الوظيفة/صور");
    TempDir elsewhere;
    const QString in_folder = save_image(solid_image(400, 300, Qt::red), dir->file("الوظيفة/شعار.png"));
    const QString below = save_image(solid_image(300, 400, Qt::blue), dir->file("الوظيفة/صور/كوب.png"));
    const QString outside = save_image(solid_image(200, 200, Qt::green), elsewhere.file("خارج.png"));

    auto first = open_window();
    QVERIFY(first);
    add(*first, {in_folder, below, outside});
    // The edits are spread over the rows, size on 1, rotation on 0, mirror and copies on 2, so a
    // field lost on the way to the file shows up in described().
    auto* sizes = qobject_cast<QComboBox*>(cell(*first, 1, 1, "rowPresetCombo"));
    sizes->setCurrentIndex(2);
    qobject_cast<QPushButton*>(cell(*first, 0, 4, "rotationBtn"))->click();
    qobject_cast<QCheckBox*>(cell(*first, 2, 3, "mirrorCheckBox"))->setChecked(false);
    // Typed without selecting what the field holds. The resulting count is not checked as such,
    // only that both windows agree on it.
    QTest::keyClicks(qobject_cast<NumberSpinner*>(cell(*first, 2, 2, "copiesSpinner"))->line_edit, "2");
    QVERIFY(first->job_changed);

    const QString job = dir->file("الوظيفة/مهمة");
    answer(job);
    QTest::keySequence(first.get(), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S));
    QVERIFY(!first->job_changed);
    QCOMPARE(first->job_path, std::optional<QString>(job + ".json"));   // the ending is added

    // The file the command line reads: paths inside the job's folder relative to it.
    const GangJobFile file = read_gang_job_file(job + ".json");
    QCOMPARE(file.sheet, first->findChild<QComboBox*>("sheetCombo")->currentData().toString());
    // A failed QCOMPARE leaves the test, so the three lookups below can't run past the end of the
    // list.
    QCOMPARE(int(file.designs.size()), 3);
    QCOMPARE(file.designs[0].written_path, QString("شعار.png"));
    QCOMPARE(file.designs[1].written_path, QString("صور/كوب.png"));
    QCOMPARE(file.designs[2].written_path, QFileInfo(outside).absoluteFilePath());

    // Opened in a fresh window: the same list, the same sheets, and nothing to save.
    auto second = open_window();
    QVERIFY(second);
    // Set before the click, since the dialog opens and is answered while the click is being
    // handled.
    answer(job + ".json");
    QTest::mouseClick(child<QPushButton>(second.get(), "openJobBtn"), Qt::LeftButton);
    QCOMPARE(described(*second), described(*first));
    // Two empty lists of pages would also compare equal.
    QVERIFY(!second->last_pages.empty());
    QCOMPARE(placements(*second), placements(*first));
    QVERIFY(!second->job_changed);

    // And the two print the same sheets: the PDFs they save render alike.
    for (const auto& [w, name] : {std::pair{first.get(), "أول.pdf"}, std::pair{second.get(), "ثان.pdf"}}) {
        QApplication::setActiveWindow(w);   // the shortcut is the active window's
        answer(dir->file(name));
        QTest::keySequence(w, QKeySequence::Save);
        QVERIFY2(QFileInfo::exists(dir->file(name)),
                 qPrintable(shown(child<QLabel>(w, "statusLabel")->text())));
    }
    // Comparing the sizes first also settles the page count, so the loop's index is valid in both
    // files.
    const auto pages = pdf_page_sizes_pt(dir->file("أول.pdf"));
    QCOMPARE(pdf_page_sizes_pt(dir->file("ثان.pdf")), pages);
    // A scale of 0.5 is half a pixel per point, 36 DPI: an A4 page 595 points wide is compared at
    // about 298 pixels.
    for (int i = 0; i < int(pages.size()); ++i)
        QCOMPARE(render_pdf_page(dir->file("ثان.pdf"), i, 0.5, 0.5),
                 render_pdf_page(dir->file("أول.pdf"), i, 0.5, 0.5));
}

void MultiLayoutJobTest::a_job_with_sizes_this_window_lacks_opens_nothing()
{
    // The picture lies beside the job file, where its relative path points, so the sizes are the
    // only thing wrong with the job.
    const QString picture = save_image(solid_image(100, 100, Qt::red), dir->file("ص.png"));
    const QString job = dir->file("job.json");
    write_all(job, QString(R"({"sheet": "a4", "designs": [{"image_path": "ص.png", "size": "10x15"},
                 {"image_path": "ص.png", "size": "a3"}]})").toUtf8());
    auto w = open_window();
    QVERIFY(w);
    add(*w, {picture});
    const QStringList before = described(*w);
    answer(job, 1);   // drop the unsaved list when asked
    // Forgets the dialogs of add(). The warning is then looked for at the back, as the question
    // and the file dialog may come before it.
    dialogs::clear_requests();
    QTest::mouseClick(child<QPushButton>(w.get(), "openJobBtn"), Qt::LeftButton);
    QCOMPARE(described(*w), before);
    QCOMPARE(dialogs::requests().back().kind, dialogs::Kind::Warning);
    // A WxH size and a sheet used as a product are both named.
    QVERIFY(dialogs::requests().back().text.contains("10x15"));
    QVERIFY(dialogs::requests().back().text.contains("a3"));
}

void MultiLayoutJobTest::closing_a_changed_job_asks_data()
{
    QTest::addColumn<bool>("changed");
    QTest::addColumn<int>("choice");         // 0 save, 1 drop, 2 cancel
    QTest::addColumn<bool>("save_to_file");  // the save dialog gets a path
    QTest::addColumn<bool>("closes");
    QTest::newRow("saved job closes without a question") << false << -1 << false << true;
    QTest::newRow("changed, cancel") << true << 2 << false << false;
    QTest::newRow("changed, drop the changes") << true << 1 << false << true;
    QTest::newRow("changed, save") << true << 0 << true << true;
    // Backing out of the save dialog counts as cancelling the close, not as dropping the changes.
    QTest::newRow("changed, save dialog cancelled") << true << 0 << false << false;
}

void MultiLayoutJobTest::closing_a_changed_job_asks()
{
    QFETCH(bool, changed);
    QFETCH(int, choice);
    QFETCH(bool, save_to_file);
    QFETCH(bool, closes);
    auto w = open_window();
    QVERIFY(w);
    add(*w, {save_image(solid_image(100, 100, Qt::red), dir->file("ص.png"))});
    // Adding a picture always leaves the job changed, so the unchanged row saves it first, under
    // another name than `job`. The file check at the end then sees only a save made by closing.
    if (!changed) {
        answer(dir->file("محفوظة.json"));
        QVERIFY(w->on_save_job());
    }
    const QString job = dir->file("عند الإغلاق.json");
    answer(save_to_file ? job : QString(), choice);
    dialogs::clear_requests();
    w->close();
    QCOMPARE(!w->isVisible(), closes);
    // The question has to be the first dialog; the save dialog may follow it. The emptiness test
    // guards front().
    const bool asked = !dialogs::requests().empty()
                       && dialogs::requests().front().kind == dialogs::Kind::Question;
    QCOMPARE(asked, changed);
    QCOMPARE(QFileInfo::exists(job), save_to_file);
}

void MultiLayoutJobTest::ctrl_z_takes_back_the_last_edit_data()
{
    // Each name is both the row's title and the branch to take. A name without a branch of its own
    // would fall through to the last one and open a job.
    QTest::addColumn<QString>("edit");
    for (const char* edit : {"add", "remove", "duplicate", "copies typed", "size", "rotation",
                             "mirror", "bulk size", "open job"})
        QTest::newRow(edit) << QString(edit);
}

void MultiLayoutJobTest::ctrl_z_takes_back_the_last_edit()
{
    QFETCH(QString, edit);
    auto w = open_window();
    QVERIFY(w);
    const QString a = save_image(solid_image(400, 300, Qt::red), dir->file("أ.png"));
    const QString b = save_image(solid_image(300, 400, Qt::blue), dir->file("ب.png"));
    // Both pictures go in through one dialog and count as one edit, which the second Ctrl+Z at the
    // end relies on.
    add(*w, {a, b});
    const QStringList before = described(*w);
    const QStringList sheets_before = placements(*w);

    if (edit == "add") {
        add(*w, {a});
    } else if (edit == "remove") {
        qobject_cast<QPushButton*>(cell(*w, 0, 5, "removeBtn"))->click();
    } else if (edit == "duplicate") {
        qobject_cast<QPushButton*>(cell(*w, 1, 5, "duplicateBtn"))->click();
    } else if (edit == "copies typed") {
        // Two digits typed are one edit: one Ctrl+Z takes the whole number back.
        QLineEdit* field = qobject_cast<NumberSpinner*>(cell(*w, 0, 2, "copiesSpinner"))->line_edit;
        // Typing replaces the selected text, so the count goes to 1 and then 15 instead of growing
        // out of the old digits.
        field->selectAll();
        QTest::keyClicks(field, "15");
        QCOMPARE(w->designs[0]->copies, 15);
    } else if (edit == "size") {
        qobject_cast<QComboBox*>(cell(*w, 1, 1, "rowPresetCombo"))->setCurrentIndex(3);
    } else if (edit == "rotation") {
        qobject_cast<QPushButton*>(cell(*w, 0, 4, "rotationBtn"))->click();
    } else if (edit == "mirror") {
        // New designs start mirrored, so unchecking is the change.
        qobject_cast<QCheckBox*>(cell(*w, 1, 3, "mirrorCheckBox"))->setChecked(false);
    } else if (edit == "bulk size") {
        // The size list and its button belong to a bar that shows only while rows are selected, so
        // selecting comes first. Both designs change, and one Ctrl+Z must restore both.
        QTest::mouseClick(button_with_text(w.get(), "☑️ تحديد الكل"), Qt::LeftButton);
        child<QComboBox>(w.get(), "bulkPresetCombo")->setCurrentIndex(4);
        QTest::mouseClick(button_with_text(w.get(), "تطبيق"), Qt::LeftButton);
    } else {
        // Opening a job replaces the whole list, and that too must be undone in one step. Choice 1
        // drops the unsaved list if the window asks.
        const QString job = dir->file("j.json");
        write_all(job, QString(R"({"sheet": "a4", "designs": [{"image_path": "ب.png", "size": "coaster"}]})").toUtf8());
        answer(job, 1);
        w->on_open_job(job);
    }
    // Proves the edit took effect, so that the match below is the undo's work.
    QVERIFY2(described(*w) != before, "the edit changed nothing");

    QTest::keySequence(w.get(), QKeySequence::Undo);
    QCOMPARE(described(*w), before);
    // Undo has to bring back the arrangement and the table's rows as well as the list.
    QCOMPARE(placements(*w), sheets_before);
    QCOMPARE(child<QTableWidget>(w.get(), "designTable")->rowCount(), int(before.size()));
    // Further back: the list as it was before the two designs were added.
    QTest::keySequence(w.get(), QKeySequence::Undo);
    QVERIFY(w->designs.empty());
}

QTEST_MAIN(MultiLayoutJobTest)
#include "multi_layout_job_test.moc"
