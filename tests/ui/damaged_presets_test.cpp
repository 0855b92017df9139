// SPDX-License-Identifier: AGPL-3.0-or-later
// Start-up with a damaged product list: the operator is offered to set it aside (kept beside the
// original) and start from the template, or to quit with nothing changed, whatever the damage,
// a file made to overflow a reader's stack included.
#include "core/store/presets.h"
#include "tests/support/fixtures.h"
#include "tests/support/isolation.h"
#include "ui/shared/dialogs.h"
#include "ui/startup/startup.h"

#include <QDir>
#include <QFile>
#include <QTest>

using namespace vantorel;

class DamagedPresetsTest : public vantorel::IsolatedTest
{
    Q_OBJECT
private slots:
    void damaged_lists_are_offered_to_be_set_aside_data();
    void damaged_lists_are_offered_to_be_set_aside();
};

void DamagedPresetsTest::damaged_lists_are_offered_to_be_set_aside_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("problem");   // in the box's text
    QTest::addColumn<int>("pick");          // 0 set aside and start anew, 1 quit

    const QByteArray deep = "{\"x\": " + QByteArray(100000, '[') + QByteArray(100000, ']') + "}";
    QTest::newRow("nested 100000 deep, set aside") << deep << "nested more than 32 levels deep" << 0;
    QTest::newRow("nested 100000 deep, quit") << deep << "nested more than 32 levels deep" << 1;
    QTest::newRow("width of 1.8e19, set aside")
        << QByteArray("{\"x\": {\"label_ar\": \"x\", \"width_cm\": 18000000000000000000, \"height_cm\": 2}}")
        << "record \"x\" has width_cm 18000000000000000000, more than 10000 cm" << 0;
}

void DamagedPresetsTest::damaged_lists_are_offered_to_be_set_aside()
{
    QFETCH(QByteArray, body);
    QFETCH(QString, problem);
    QFETCH(int, pick);
    ScopedAppData appdata;
    _init_user_data();
    {
        QFile f(presets_path());
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(body);
    }
    dialogs::set_responder([&](const dialogs::Request&) {
        dialogs::Answer a;
        a.files = {QString::number(pick)};
        return a;
    });
    const bool usable = ensure_presets_usable(nullptr);
    const std::vector<dialogs::Request> asked = dialogs::requests();
    dialogs::set_responder({});

    QCOMPARE(asked.size(), std::size_t(1));
    QCOMPARE(asked[0].title, QString("ملف المنتجات تالف"));
    QVERIFY2(asked[0].text.contains(problem), qPrintable(asked[0].text));
    QCOMPARE(usable, pick == 0);
    const QStringList aside = QDir(appdata.path() + "/Vantorel").entryList({"presets.json.damaged-*"});
    if (pick == 0) {
        QCOMPARE(aside.size(), 1);
        QFile kept(appdata.path() + "/Vantorel/" + aside.first());
        QVERIFY(kept.open(QIODevice::ReadOnly));
        QCOMPARE(kept.readAll(), body);
        QVERIFY(load_presets().contains("mug_11oz"));   // started anew from the template
    } else {
        QVERIFY(aside.isEmpty());
        QFile same(presets_path());
        QVERIFY(same.open(QIODevice::ReadOnly));
        QCOMPARE(same.readAll(), body);
    }
}

QTEST_MAIN(DamagedPresetsTest)
#include "damaged_presets_test.moc"
