// SPDX-License-Identifier: AGPL-3.0-or-later
// The prompt generator, offscreen, driven through its own widgets: typing into the name field,
// choosing in the lists, clicking the copy button. Every test runs on a fresh user data folder,
// seeded from the template unless the test writes its own presets.
#include "core/store/presets.h"
#include "core/prompt/prompt.h"
#include "tests/support/fixtures.h"
#include "tests/support/isolation.h"
#include "ui/shared/theme.h"
#include "ui/tools/prompt/prompt_generator_dialog.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QTest>

#include <map>
#include <memory>

using namespace vantorel;

namespace {

// The full confirmation shown after a copy; the tests compare it with the status line to the
// letter.
const QString COPIED = "✅ تم نسخ البرومبت بنجاح! يمكنك لصقه الآن في Midjourney أو DALL-E";

// Call it before open(), which reads the presets. The file is closed when f goes out of scope, so
// the bytes are on disk by the time the window looks for them. A failing QVERIFY here leaves this
// helper only, with the test marked as failed.
void write_presets(const ScopedAppData& appdata, const QByteArray& json)
{
    QVERIFY(QDir().mkpath(appdata.path() + "/Vantorel"));
    QFile f(appdata.path() + "/Vantorel/presets.json");
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(json);
}

// Types text key by key as a keyboard would (QTest::keyClicks sends Latin-1 only).
void type(QWidget* widget, const QString& text)
{
    // A key event is sent per UTF-16 unit with the character as its text and no key code, so the
    // field changes once per letter and its signals fire as often. A character outside the basic
    // plane would be split in two.
    for (const QChar c : text)
        QTest::sendKeyEvent(QTest::Click, widget, Qt::Key_unknown, QString(c), Qt::NoModifier);
}

// Gives the keys stored behind the items, in list order. They are compared instead of the visible
// texts, which are translated and decorated.
QStringList item_data(const QComboBox* combo)
{
    QStringList data;
    for (int i = 0; i < combo->count(); ++i)
        data << combo->itemData(i).toString();
    return data;
}

}  // namespace

// init() makes the data folder but no window, since a test may first have to put its own presets
// there. The test then calls open(), which seeds the folder and builds the window, and drives the
// widgets. Expected prompts mostly come from assemble_prompt, so what is checked is that the
// window passes on the right choices and refreshes its outputs; a few literal texts pin the
// wording.
class PromptGeneratorDialogTest : public vantorel::IsolatedTest
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void opens_with_a_complete_prompt();
    void product_list_holds_products_in_file_order();
    void without_products_the_prompt_is_square_and_product_free();
    void every_choice_refreshes_the_prompt_data();
    void every_choice_refreshes_the_prompt();
    void name_is_refreshed_on_every_keystroke();
    void copy_puts_the_shown_text_on_the_clipboard();
    void damaged_presets_fail_the_construction();

private:
    // Seeds the folder, then builds and shows the window; whatever a test wants in the folder must
    // be written before.
    void open();
    // Declared first so that it is destroyed last: the window goes before the data folder it was
    // built from.
    std::unique_ptr<ScopedAppData> appdata;
    std::unique_ptr<PromptGeneratorDialog> dialog;
};

void PromptGeneratorDialogTest::initTestCase()
{
    QApplication::setLayoutDirection(Qt::RightToLeft);   // as start-up does
}

void PromptGeneratorDialogTest::init()
{
    appdata = std::make_unique<ScopedAppData>();
}

void PromptGeneratorDialogTest::cleanup()
{
    dialog.reset();
    appdata.reset();
}

void PromptGeneratorDialogTest::open()
{
    // Must come before the constructor, which reads the presets. Presets a test has already
    // written are left in place.
    _init_user_data();
    dialog = std::make_unique<PromptGeneratorDialog>();
    dialog->resize(1280, 720);
    dialog->show();
    QVERIFY(QTest::qWaitForWindowExposed(dialog.get()));
}

void PromptGeneratorDialogTest::opens_with_a_complete_prompt()
{
    open();
    PromptGeneratorDialog& d = *dialog;
    QCOMPARE(d.windowTitle(), QString("🤖 مولد برومبت الذكاء الاصطناعي لتصميم الأسماء"));
    QCOMPARE(d.minimumSize(), QSize(850, 530));
    QVERIFY(d.windowFlags() & Qt::WindowMinimizeButtonHint);
    QVERIFY(d.windowFlags() & Qt::WindowMaximizeButtonHint);
    QVERIFY(d.styleSheet().startsWith(APP_STYLESHEET));   // the theme, then the focus marks
    QCOMPARE(d.name_input->placeholderText(), QString("مثال: فاطمة، أحمد، أستودع الله قلبك"));
    QCOMPARE(d.copy_btn->text(), QString("📋 نسخ البرومبت إلى الحافظة"));
    QCOMPARE(d.copy_btn->objectName(), QString("accentBtn"));
    QVERIFY(d.copy_btn->minimumHeight() >= 45);
    QVERIFY(d.prompt_output->isReadOnly());

    // Every list in the vocabulary's order, on its first item.
    const std::pair<QComboBox*, PromptList> lists[] = {
        {d.layout_combo, PromptList::Layout},   {d.font_combo, PromptList::Font},
        {d.texture_combo, PromptList::Texture}, {d.style_combo, PromptList::Style},
        {d.bg_combo, PromptList::Background},   {d.engine_combo, PromptList::Engine}};
    for (const auto& [combo, list] : lists) {
        // The whole list is compared, so an option that is missing, added or moved fails here.
        QCOMPARE(item_data(combo), prompt_keys(list));
        QCOMPARE(combo->currentIndex(), 0);
        QCOMPARE(shown(combo->itemText(0)), QString::fromUtf8(prompt_options(list)[0].display_text));
    }
    QCOMPARE(d.product_combo->currentData().toString(), QString("mug_11oz"));

    // Nothing typed: the whole prompt for the first product, with the name's stand-in.
    PromptChoices expected;
    // Has to agree with the first preset of the template: label, width and height in cm, shape.
    // Changing that preset means changing this line and its twin in
    // every_choice_refreshes_the_prompt.
    expected.product = PromptProduct{"كوب سيراميك 11 أونصة", 20, 9.5, "rectangular"};
    const PromptResult r = assemble_prompt(expected);
    QCOMPARE(d.prompt_output->toPlainText(), r.prompt);
    QVERIFY(r.prompt.contains("'[Name]'"));
    QCOMPARE(d.summary_label->text(), r.summary);
    // No confirmation before anything has been copied.
    QCOMPARE(d.status_label->text(), QString());

    // The inputs stand at the right of the outputs under the right-to-left direction.
    auto* scroll = d.findChild<QScrollArea*>();
    QVERIFY(scroll);
    // The inputs sit inside the scroll area and the outputs outside it, so comparing the scroll
    // area with the output field compares the two halves of the window.
    QVERIFY(scroll->widget()->isAncestorOf(d.name_input));
    QVERIFY(!scroll->widget()->isAncestorOf(d.prompt_output));
    // The two widgets may have different parents, so both corners are mapped to the window first.
    // x grows to the right in either layout direction; the larger x is the one further right.
    QVERIFY(scroll->mapTo(&d, QPoint(0, 0)).x()
            > d.prompt_output->mapTo(&d, QPoint(0, 0)).x());
}

void PromptGeneratorDialogTest::product_list_holds_products_in_file_order()
{
    // Whole numbers stay whole, floats keep ".0", a missing is_sheet means a product.
    write_presets(*appdata, R"({
  "tile": {"label_ar": "بلاطة", "width_cm": 15, "height_cm": 20.0, "is_sheet": false},
  "a4": {"label_ar": "ورقة كاملة A4", "width_cm": 21.0, "height_cm": 29.7, "is_sheet": true},
  "mug": {"label_ar": "كوب", "width_cm": 25.76, "height_cm": 9.5, "shape": "cylindrical"}
})");
    // The file lists tile before mug, so a list sorted by key would come out the other way round.
    // The A4 entry is marked as a sheet and must be missing.
    open();
    const QComboBox* c = dialog->product_combo;
    QCOMPARE(item_data(c), (QStringList{"tile", "mug"}));
    // A left-to-right mark on either side of the size keeps width before height inside the
    // right-to-left text; without them the two numbers could appear swapped.
    const QChar lrm(0x200E), times(0x00D7);
    QCOMPARE(shown(c->itemText(0)), QString("بلاطة (") + lrm + "15" + times + "20.0" + lrm + " سم)");
    QCOMPARE(shown(c->itemText(1)), QString("كوب (") + lrm + "25.76" + times + "9.5" + lrm + " سم)");

    // The chosen preset's label, ratio and shape reach the prompt.
    dialog->engine_combo->setCurrentIndex(dialog->engine_combo->findData("midjourney_v5"));
    // Index 1 is the mug. Its 25.76 by 9.5 cm appears as 258:95, that is ten times each side, with
    // 257.6 rounded up to a whole number.
    dialog->product_combo->setCurrentIndex(1);
    QVERIFY2(dialog->prompt_output->toPlainText().endsWith(
                 "flat 2D sublimation wrap design template for كوب, flat 2D rectangular print sheet, no 3D "
                 "mockup, no cup mockup, no bottle model, no product showcase, isolated flat layout --no "
                 "mockup, mug, cup, bottle, 3d render, product model, showcase --ar 258:95 --v 5.2 "
                 "--stylize 250"),
             qPrintable(dialog->prompt_output->toPlainText()));
}

void PromptGeneratorDialogTest::without_products_the_prompt_is_square_and_product_free()
{
    // The one preset is a sheet, so the product list stays empty although the file is valid.
    write_presets(*appdata, R"({"a4": {"label_ar": "ورقة كاملة A4", "width_cm": 21.0,
                                       "height_cm": 29.7, "is_sheet": true}})");
    open();
    QCOMPARE(dialog->product_combo->count(), 0);
    // Default choices carry no product, which gives the square 1:1 ratio; the window must get
    // there with an empty combo and no current item.
    QCOMPARE(dialog->prompt_output->toPlainText(), assemble_prompt({}).prompt);
    QVERIFY(dialog->prompt_output->toPlainText().startsWith(
        "A high-quality 2D digital print design with an aspect ratio of 1:1. "));
}

// Each key is one that does not stand first in its list, so choosing it is a real change. The
// product key comes from the template's presets.
void PromptGeneratorDialogTest::every_choice_refreshes_the_prompt_data()
{
    QTest::addColumn<QString>("list");
    QTest::addColumn<QString>("key");
    QTest::newRow("layout") << "layout" << "with_icons";
    QTest::newRow("font") << "font" << "cursive_english";
    QTest::newRow("texture") << "texture" << "holographic";
    QTest::newRow("style") << "style" << "street_graffiti";
    QTest::newRow("background") << "background" << "matching";
    QTest::newRow("product") << "product" << "bottle_500";
    QTest::newRow("engine") << "engine" << "dalle_3";
}

void PromptGeneratorDialogTest::every_choice_refreshes_the_prompt()
{
    QFETCH(QString, list);
    QFETCH(QString, key);
    open();
    PromptGeneratorDialog& d = *dialog;
    type(d.name_input, "نور");
    // Puts the confirmation in the status line, so that its absence at the end proves that the
    // choice cleared it and not that it was never there.
    QTest::mouseClick(d.copy_btn, Qt::LeftButton);
    QCOMPARE(d.status_label->text(), COPIED);

    PromptChoices expected;
    expected.name = "نور";
    expected.product = PromptProduct{"كوب سيراميك 11 أونصة", 20, 9.5, "rectangular"};
    // Ties a list's name to its combo and to the field of expected that must follow it. The
    // pointers reach into expected, so it has to stay in place while they are used. The product
    // has no such field because it is a whole PromptProduct and not a key.
    const std::map<QString, std::pair<QComboBox*, QString*>> lists = {
        {"layout", {d.layout_combo, &expected.layout}},   {"font", {d.font_combo, &expected.font}},
        {"texture", {d.texture_combo, &expected.texture}}, {"style", {d.style_combo, &expected.style}},
        {"background", {d.bg_combo, &expected.background}}, {"engine", {d.engine_combo, &expected.engine}},
        {"product", {d.product_combo, nullptr}}};
    const auto [combo, field] = lists.at(list);
    const int index = combo->findData(key);
    // Rules out -1, a key that is not in the list, and 0, the item already current, for which
    // setCurrentIndex would signal no change.
    QVERIFY(index > 0);
    combo->setCurrentIndex(index);
    // For the product the expected values are those of the template's bottle_500 preset, written
    // out in full.
    if (field)
        *field = key;
    else
        expected.product = PromptProduct{"زمزمية معدنية 500 مل", 21.99, 20, "cylindrical"};

    const PromptResult r = assemble_prompt(expected);
    QCOMPARE(d.prompt_output->toPlainText(), r.prompt);
    QCOMPARE(d.summary_label->text(), r.summary);
    QCOMPARE(d.status_label->text(), QString());   // any change clears the confirmation
}

void PromptGeneratorDialogTest::name_is_refreshed_on_every_keystroke()
{
    open();
    PromptGeneratorDialog& d = *dialog;
    d.style_combo->setCurrentIndex(d.style_combo->findData("botanical"));   // its summary names the name
    const QString typed = "نور";
    for (int i = 1; i <= typed.size(); ++i) {
        // The name is typed a letter at a time and checked after each. The quotes make the match
        // exact: after two letters the closing quote must follow the second one, so neither an
        // older nor a longer name passes.
        type(d.name_input, typed.at(i - 1));
        QVERIFY2(d.prompt_output->toPlainText().contains("'" + typed.left(i) + "'"),
                 qPrintable(d.prompt_output->toPlainText()));
        QVERIFY(d.summary_label->text().contains("'" + typed.left(i) + "'"));
    }
    // Spaces only count as empty; markup in the name is shown as typed, never rendered.
    d.name_input->setText("   ");
    QVERIFY(d.prompt_output->toPlainText().contains("'[Name]'"));
    QVERIFY(d.summary_label->text().contains("'[Name]'"));
    d.name_input->setText("<b>نور</b>");
    QVERIFY(d.summary_label->text().contains("'<b>نور</b>'"));
    // text() returns the tags as written whatever the format, so the line above alone does not
    // show how they are drawn. The plain format does: in a label left to detect the format, the
    // bold tag would vanish.
    QCOMPARE(d.summary_label->textFormat(), Qt::PlainText);
}

void PromptGeneratorDialogTest::copy_puts_the_shown_text_on_the_clipboard()
{
    open();
    PromptGeneratorDialog& d = *dialog;
    QClipboard* clipboard = QGuiApplication::clipboard();
    // A name pasted with a line break still gives a prompt of one line.
    clipboard->setText("فاطمة\nأحمد");
    // Goes through the real paste, which is how a line break can reach a field of one line. The
    // break comes out as a single space in the name checked below.
    d.name_input->paste();
    // Changes the prompt once more before the copy, so the clipboard must get the latest text.
    d.engine_combo->setCurrentIndex(d.engine_combo->findData("midjourney_v6"));

    QTest::mouseClick(d.copy_btn, Qt::LeftButton);
    QCOMPARE(clipboard->text(), d.prompt_output->toPlainText());
    QVERIFY(!clipboard->text().contains('\n'));
    QVERIFY(clipboard->text().contains("'فاطمة أحمد'"));
    QCOMPARE(d.status_label->text(), COPIED);

    // A second copy without a change keeps the confirmation; one keystroke clears it.
    QTest::mouseClick(d.copy_btn, Qt::LeftButton);
    QCOMPARE(d.status_label->text(), COPIED);
    // Key_A without a modifier types a small "a". The cursor is at the end after the paste, so it
    // is appended to the name.
    QTest::keyClick(d.name_input, Qt::Key_A);
    QCOMPARE(d.status_label->text(), QString());
    QVERIFY(d.prompt_output->toPlainText().contains("'فاطمة أحمدa'"));
    // The window has moved on to the new name while the clipboard still holds the earlier prompt.
    QVERIFY(clipboard->text() != d.prompt_output->toPlainText());   // copied only on request
}

void PromptGeneratorDialogTest::damaged_presets_fail_the_construction()
{
    // The main window catches this and says why; the dialog itself shows nothing.
    write_presets(*appdata, "{ damaged");
    // Called directly instead of through open(): the damaged file must survive the seeding, and
    // the constructor has to run inside the macro that expects its exception.
    _init_user_data();
    // The window is a temporary, so no half-built dialog is left for cleanup(), which finds an
    // empty pointer.
    QVERIFY_THROWS_EXCEPTION(PresetsError, PromptGeneratorDialog());
}

QTEST_MAIN(PromptGeneratorDialogTest)
#include "prompt_generator_dialog_test.moc"
