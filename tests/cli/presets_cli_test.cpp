// SPDX-License-Identifier: AGPL-3.0-or-later
// vantorel-cli presets add / remove as real processes on their own user data folder: the key
// printed, the record written, everything else in the file left byte for byte, and nothing
// written at all when the command line is wrong or the store is damaged.
#include "tests/support/cli_run.h"
#include "tests/support/fixtures.h"

#include <QDateTime>
#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

using namespace vantorel;

namespace {

// Runs the presets commands on a private data folder and compares the whole store file, byte for
// byte, with a known state. SetUp brings the store into its written form by using the command
// itself and keeps those bytes as the reference. A test then expects either exactly these bytes,
// or the same bytes with one record joined on at the end, or a damaged store left as it was. The
// list of files in the folder serves to notice leftovers beside the store.
class PresetsCliTest : public testing::Test
{
protected:
    // GoogleTest builds a new fixture object for each test, so no test sees the store of another.
    TempDir app_data;
    QString store;
    QByteArray seeded;   // the store in its written form, template products and standard sheets

    void SetUp() override
    {
        // Listing seeds the store; the first change writes it in its written form, the standard
        // sheets appended.
        ASSERT_EQ(run_cli({"presets"}, app_data.path()).exit_code, 0);
        // The label "Seed" gives the key "seed", which the next command removes again. The pair
        // leaves no record of its own but makes the command write the file.
        ASSERT_EQ(run_cli({"presets", "add", "Seed", "--width", "1", "--height", "1"}, app_data.path()).exit_code, 0);
        ASSERT_EQ(run_cli({"presets", "remove", "seed"}, app_data.path()).exit_code, 0);
        store = app_data.file("Vantorel/presets.json");
        seeded = read_all(store);
        // The add test relies on this ending: it cuts the last two bytes, the newline and the
        // closing brace, then joins a comma, the new record and the same two bytes. Another layout
        // would make that splice wrong.
        ASSERT_TRUE(seeded.endsWith("\n  }\n}"));
    }

    // Hidden and system files are listed too, so a leftover with a leading dot counts. QDir sorts
    // by name, which lets two lists be compared directly.
    QStringList folder() const
    {
        return QDir(app_data.file("Vantorel")).entryList(QDir::Files | QDir::Hidden | QDir::System);
    }
};

// Builds one record in the store's exact layout, without the comma before it or the newline after
// it, which the caller adds. Width and height are passed as text because their written form
// matters: 21 has to appear as 21.0.
QByteArray record_text(const QString& key, const char* label, const char* width, const char* height,
                       bool locked, bool sheet, const char* shape)
{
    return "  \"" + key.toUtf8() + "\": {\n    \"label_ar\": \"" + label + "\",\n    \"width_cm\": "
           + width + ",\n    \"height_cm\": " + height + ",\n    \"orientation_locked\": "
           + (locked ? "true" : "false") + ",\n    \"is_sheet\": " + (sheet ? "true" : "false")
           + ",\n    \"shape\": \"" + shape + "\"\n  }";
}

}  // namespace

TEST_F(PresetsCliTest, AddAppendsOneRecordUnderAFreeKey)
{
    struct Case {
        const char* name;
        QStringList args;
        QString key;   // empty: an item_<seconds> key
        QByteArray record;
    };
    // A round product stores its circumference as width: 7.5 * 3.14159 = 23.56. A key already
    // taken gets _2 added. --flexible turns orientation_locked off. In the last case the spaces
    // around the name are dropped; 0.125 is an exact tie and becomes 0.12, while 12.345 is held as
    // slightly more than the tie and becomes 12.35.
    const Case cases[] = {
        {"round product; the template has mug_11oz",
         {"Mug 11oz", "--diameter", "7.5", "--height", "9.5"}, "mug_11oz_2",
         record_text("mug_11oz_2", "Mug 11oz", "23.56", "9.5", true, false, "cylindrical")},
        {"flexible sheet named like a standard one",
         {"--sheet", "A4", "--width", "21", "--height", "29.7", "--flexible"}, "a4_2",
         record_text("a4_2", "A4", "21.0", "29.7", false, true, "rectangular")},
        {"Arabic name, numbers rounded to two decimals",
         {" لوح خشبي ", "--width", "12.345", "--height", "0.125"}, "",
         record_text("KEY", "لوح خشبي", "12.35", "0.12", true, false, "rectangular")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        write_all(store, seeded);   // each case starts from the seeded store

        // The clock is read on both sides of the run, so the seconds in a generated key must lie
        // between the two readings, both included.
        const qint64 before_s = QDateTime::currentSecsSinceEpoch();
        const CliRun r = run_cli(QStringList{"presets", "add"} + c.args, app_data.path());
        const qint64 after_s = QDateTime::currentSecsSinceEpoch();
        ASSERT_EQ(r.exit_code, 0) << r.err.toStdString();
        QString key = c.key;
        QByteArray record = c.record;
        if (key.isEmpty()) {
            key = r.out.trimmed();
            // Skips the five characters of "item_". Text that is not a number turns into 0, which
            // is below before_s and fails the check.
            const qint64 s = key.mid(5).toLongLong();
            EXPECT_TRUE(key.startsWith("item_") && s >= before_s && s <= after_s) << key.toStdString();
            // The record was built with KEY in place of the key, which is known only after the
            // run.
            record.replace("KEY", key.toUtf8());
        }
        EXPECT_EQ(r.out, key + "\n");
        EXPECT_EQ(r.err, "");
        // Everything that was there stays byte for byte; the record is appended at the end.
        EXPECT_EQ(read_all(store).toStdString(),
                  (seeded.chopped(2) + ",\n" + record + "\n}").toStdString());
    }
}

TEST_F(PresetsCliTest, RemoveDeletesOneRecordAndKeepsTheRest)
{
    ASSERT_EQ(run_cli({"presets", "add", "Tray", "--width", "30", "--height", "20"}, app_data.path()).exit_code, 0);
    const CliRun r = run_cli({"presets", "remove", "tray"}, app_data.path());
    ASSERT_EQ(r.exit_code, 0) << r.err.toStdString();
    EXPECT_EQ(r.out, "");
    // Adding and then removing must give back the very same bytes, with no stray comma or changed
    // order.
    EXPECT_EQ(read_all(store), seeded);

    // The key is gone by now, so the same command has to fail with status 1, name both key and
    // store, and leave the file alone.
    const CliRun unknown = run_cli({"presets", "remove", "tray"}, app_data.path());
    EXPECT_EQ(unknown.exit_code, 1);
    EXPECT_TRUE(unknown.err.contains("tray") && unknown.err.contains(store)) << unknown.err.toStdString();
    EXPECT_EQ(read_all(store), seeded);
}

TEST_F(PresetsCliTest, WrongCommandLinesWriteNothing)
{
    struct Case { const char* name; QStringList args; };
    // Sizes run from 0.1 to 200, and 0.09 and 200.01 lie just outside. Width and diameter exclude
    // each other, but one of them is required.
    const Case cases[] = {
        {"not a number", {"add", "Mug", "--width", "wide", "--height", "9"}},
        {"below 0.1", {"add", "Mug", "--width", "0.09", "--height", "9"}},
        {"above 200", {"add", "Mug", "--width", "20", "--height", "200.01"}},
        {"diameter above 200", {"add", "Mug", "--diameter", "201", "--height", "9"}},
        {"not finite", {"add", "Mug", "--width", "inf", "--height", "9"}},
        {"blank name", {"add", "   ", "--width", "20", "--height", "9"}},
        {"no name", {"add", "--width", "20", "--height", "9"}},
        {"two names", {"add", "Mug", "Cup", "--width", "20", "--height", "9"}},
        {"width and diameter", {"add", "Mug", "--width", "20", "--diameter", "7", "--height", "9"}},
        {"neither width nor diameter", {"add", "Mug", "--height", "9"}},
        {"no height", {"add", "Mug", "--width", "20"}},
        {"unknown option", {"add", "Mug", "--width", "20", "--height", "9", "--shiny"}},
        {"remove without a key", {"remove"}},
    };
    // Taken after SetUp, so files that successful commands leave are already in the list and only
    // new ones make a difference.
    const QStringList files = folder();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const CliRun r = run_cli(QStringList{"presets"} + c.args, app_data.path());
        EXPECT_EQ(r.exit_code, 2) << r.err.toStdString();
        EXPECT_EQ(r.out, "");
        EXPECT_TRUE(r.err.contains("usage:")) << r.err.toStdString();
        EXPECT_EQ(read_all(store), seeded);
        EXPECT_EQ(folder(), files);
    }
    // Before any store exists, a wrong command line does not even create one.
    TempDir fresh;
    EXPECT_EQ(run_cli({"presets", "add", "Mug", "--width", "0", "--height", "9"}, fresh.path()).exit_code, 2);
    EXPECT_FALSE(QDir(fresh.file("Vantorel")).exists());
}

TEST_F(PresetsCliTest, ADamagedStoreIsNamedAndLeftAlone)
{
    // Half of the file lacks at least the closing brace, so it cannot be read as JSON.
    const QByteArray damaged = seeded.left(seeded.size() / 2);
    write_all(store, damaged);
    // Both commands are correct in themselves, and mug_11oz is a key of the template, so the
    // damage alone makes them fail.
    const QStringList commands[] = {
        {"presets", "add", "Mug", "--width", "20", "--height", "9"},
        {"presets", "remove", "mug_11oz"},
    };
    for (const QStringList& args : commands) {
        SCOPED_TRACE(args.join(' ').toStdString());
        const CliRun r = run_cli(args, app_data.path());
        EXPECT_EQ(r.exit_code, 1);
        EXPECT_EQ(r.out, "");
        // Exactly one line is expected, so no usage text follows as it does for a wrong command
        // line.
        EXPECT_EQ(r.err.count('\n'), 1) << r.err.toStdString();
        EXPECT_TRUE(r.err.contains(store)) << r.err.toStdString();
        EXPECT_EQ(read_all(store), damaged);
        // The lock file stays beside the store; no temporary file does.
        EXPECT_EQ(folder(), (QStringList{"presets.json", "presets.json.lock"}));
    }
}
