// SPDX-License-Identifier: AGPL-3.0-or-later
#include "core/reference/heat_press.h"
#include "tests/support/isolation.h"

#include <QTest>

using namespace vantorel;

// The first test feeds product names to match_material row by row and compares the key of the
// material found. The second checks the finished texts for a match, for a name without one and for
// an empty name.
class HeatPressTest : public vantorel::IsolatedTest
{
    Q_OBJECT
private slots:
    void product_names_match_materials_data();
    void product_names_match_materials();
    void texts_of_a_match_and_of_no_match();
};

void HeatPressTest::product_names_match_materials_data()
{
    QTest::addColumn<QString>("label_ar");
    QTest::addColumn<QString>("material");   // empty: no match

    // The earlier rule wins where a name holds keywords of several.
    QTest::newRow("glass mug is a mug") << "كوب زجاج" << "mug";
    // The word for bottle begins with the word for glass, so the bottle rule has to be tried first
    // or this name would come out as glass.
    QTest::newRow("water bottle is a bottle") << "زجاجة مياه" << "bottle";
    QTest::newRow("glass pane is glass") << "لوح زجاج" << "glass";
    // The name also contains the word that opens the tile row below, so slate must win before tile
    // is tried.
    QTest::newRow("rock slate before tile") << "بلاطة صخرية" << "slate";
    QTest::newRow("ceramic tile") << "بلاط سيراميك" << "tile";
    QTest::newRow("ceramic alone is tile") << "سيراميك" << "tile";
    // The word for ceramic alone gives tile, as the row above shows, so the plate rule must come
    // earlier.
    QTest::newRow("ceramic plate is a plate") << "طبق سيراميك" << "plate";
    QTest::newRow("mouse pad") << "ماوس باد" << "mousepad";
    QTest::newRow("wristband is fabric") << "سوار معصم" << "fabric";
    QTest::newRow("t-shirt is fabric") << "تيشيرت" << "fabric";
    QTest::newRow("keychain presses like mdf") << "ميدالية خشبية 5×5" << "mdf";
    QTest::newRow("MDF in capitals") << "لوحة MDF" << "mdf";
    QTest::newRow("Slate capitalised") << "Slate لوح" << "slate";
    // The word for mug sits between an article and a plural ending, so keywords are found as
    // substrings, not as whole words.
    QTest::newRow("keyword inside a longer word") << "الكوبات" << "mug";
    QTest::newRow("puzzle") << "بازل A4" << "puzzle";
    QTest::newRow("phone cover") << "كفر جوال" << "phone";
    QTest::newRow("magic mug") << "كوب سحري يتغير لونه 11 أونصة" << "mug";
    QTest::newRow("A4 sheet matches nothing") << "ورقة كاملة A4" << "";
    QTest::newRow("no name matches nothing") << "" << "";
}

void HeatPressTest::product_names_match_materials()
{
    QFETCH(QString, label_ar);
    QFETCH(QString, material);
    const Material* m = match_material(label_ar);
    // No match is a null pointer; it becomes an empty string, which compares equal to the empty
    // material in the rows.
    QCOMPARE(m ? QString::fromLatin1(m->key) : QString(), material);
}

void HeatPressTest::texts_of_a_match_and_of_no_match()
{
    QCOMPARE(SUBLIMATION_DATA.size(), std::size_t(13));
    QVERIFY(find_material("mug"));
    // "wood" is no key of its own, although the wooden keychain above does find a material,
    // through mdf.
    QVERIFY(!find_material("wood"));

    // A match shows the material's own Arabic and English names, not the product's label: the "11
    // أونصة" is gone from the caption.
    const auto [mug_caption, mug_details] = selected_heat_press_texts("كوب سيراميك 11 أونصة");
    QCOMPARE(mug_caption, QString("المنتج المكتشف: كوب سيراميك (Ceramic Mug)"));
    QCOMPARE(mug_details, QString("🌡️ الحرارة: 180°C (360°F)  |  ⏱️ الزمن: 80 ثانية"));
    QCOMPARE(material_details_text(*find_material("plate")),
             QString("🌡️ الحرارة: 180°C (280°F - 320°F)  |  ⏱️ الزمن: 80 ثانية"));

    const QString hint = "لم يتم العثور على خامة مطابقة تلقائياً.\nاستخدم الدليل المرجعي بالأسفل للاستعلام.";
    // Without a match the caption repeats the label as given, and the details become a two-line
    // hint.
    const auto [a4_caption, a4_details] = selected_heat_press_texts("ورقة كاملة A4");
    QCOMPARE(a4_caption, QString("المنتج المختار: ورقة كاملة A4"));
    QCOMPARE(a4_details, hint);
    // An empty label is no special case: the caption simply ends after its colon and space.
    const auto [empty_caption, empty_details] = selected_heat_press_texts("");
    QCOMPARE(empty_caption, QString("المنتج المختار: "));
    QCOMPARE(empty_details, hint);
}

QTEST_MAIN(HeatPressTest)
#include "heat_press_test.moc"
