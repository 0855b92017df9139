// SPDX-License-Identifier: AGPL-3.0-or-later
#include "core/store/presets.h"
#include "core/base/errors.h"
#include "tests/support/fixtures.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

using namespace vantorel;

namespace {

// The bytes of a file the test expects to be there.
QByteArray read_existing(const QString& path)
{
    // EXPECT_TRUE and not ASSERT_TRUE, because a fatal assertion can only be used in a function
    // returning void. When the file can't be opened the failure is recorded, the caller gets an
    // empty array and the test carries on, so a content mismatch may be reported as well.
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << path.toStdString();
    return f.readAll();
}

}  // namespace

TEST(DimensionText, KeepsTheFormTheFileHolds)
{
    // The flag beside each value tells a whole number written without a point from a floating one:
    // {20, true} gives "20", {20.0, false} gives "20.0". The sum 0.1 + 0.2 needs all 17 digits,
    // since "0.3" would read back as a different double.
    struct Case { Number n; const char* expected; };
    const Case cases[] = {
        {{20, true}, "20"}, {{20.0, false}, "20.0"}, {{21.0, false}, "21.0"},
        {{29.7, false}, "29.7"}, {{23.56, false}, "23.56"}, {{0.1 + 0.2, false}, "0.30000000000000004"},
        {{100000.0, false}, "100000.0"}, {{0.00001, false}, "0.00001"},   // never an exponent
        {{10000, true}, "10000"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(dimension_text(c.n).toStdString(), c.expected);
}

TEST(PresetStore, FirstStartCopiesTemplateThenAddsStandardSheetsInOrder)
{
    ScopedAppData appdata;
    _init_user_data();
    const QString path = presets_path();
    // Fatal, since everything below compares against the contents of this file.
    ASSERT_TRUE(QFileInfo::exists(path));
    const QByteArray copied = read_existing(path);
    EXPECT_EQ(copied, read_existing(template_presets_path()));   // byte for byte

    const PresetMap presets = load_presets();
    const QStringList keys = presets.keys();
    // Keeps the start index of mid() below from going negative when fewer than three records were
    // loaded.
    ASSERT_GE(keys.size(), 3);
    // The template lacks the standard sheets: they are appended, in this order, at the end, in
    // memory; reading writes nothing, the next save writes them.
    EXPECT_EQ(keys.mid(keys.size() - 3), (QStringList{"a4", "a3", "a5"}));
    EXPECT_EQ(read_existing(path), copied);
    save_presets(presets);
    const QByteArray written = read_existing(path);
    EXPECT_FALSE(written.endsWith('\n'));
    EXPECT_TRUE(written.contains("\"label_ar\": \"ورقة كاملة A4\""));   // Arabic as itself
    EXPECT_TRUE(written.contains("\n  \"a4\": {\n    \"label_ar\""));     // two-space indent
    // A whole-valued size keeps its ".0", the form DimensionText expects for a number without the
    // integer flag.
    EXPECT_TRUE(written.contains("\"width_cm\": 21.0,"));
}

TEST(PresetStore, NoTemplateStartsEmptyThenExactlyTheStandardSheets)
{
    TempDir dir;
    const QString path = dir.file("presets.json");
    // An empty object is valid input and not a damaged file, so the load succeeds and every key in
    // the result was added by it.
    write_all(path, "{}");
    const PresetMap presets = load_presets(path);
    EXPECT_EQ(presets.keys(), (QStringList{"a4", "a3", "a5"}));
    EXPECT_EQ(read_existing(path), "{}");
    save_presets(presets, path);
    // Comparing the whole file pins what the contains() checks above leave open: the order of the
    // fields, the comma after each record but the last, and the absence of a final newline.
    EXPECT_EQ(read_existing(path),
              QByteArray("{\n"
                         "  \"a4\": {\n"
                         "    \"label_ar\": \"ورقة كاملة A4\",\n"
                         "    \"width_cm\": 21.0,\n"
                         "    \"height_cm\": 29.7,\n"
                         "    \"orientation_locked\": false,\n"
                         "    \"is_sheet\": true,\n"
                         "    \"shape\": \"rectangular\"\n"
                         "  },\n"
                         "  \"a3\": {\n"
                         "    \"label_ar\": \"ورقة كاملة A3\",\n"
                         "    \"width_cm\": 29.7,\n"
                         "    \"height_cm\": 42.0,\n"
                         "    \"orientation_locked\": false,\n"
                         "    \"is_sheet\": true,\n"
                         "    \"shape\": \"rectangular\"\n"
                         "  },\n"
                         "  \"a5\": {\n"
                         "    \"label_ar\": \"ورقة كاملة A5\",\n"
                         "    \"width_cm\": 14.8,\n"
                         "    \"height_cm\": 21.0,\n"
                         "    \"orientation_locked\": false,\n"
                         "    \"is_sheet\": true,\n"
                         "    \"shape\": \"rectangular\"\n"
                         "  }\n"
                         "}"));
}

TEST(PresetStore, RoundTripKeepsOrderNumberFormsUnknownFieldsAndDropsBom)
{
    TempDir dir;
    const QString path = dir.file("presets.json");
    // The sheets stand in the order a5, a4, a3, unlike the order in which missing ones are
    // appended, so any reordering shows. The mug mixes an integer width with a fractional height
    // and has an unknown nested field between the known ones.
    const QByteArray body =
        "{\n"
        "  \"mug\": {\n"
        "    \"label_ar\": \"كوب\",\n"
        "    \"width_cm\": 20,\n"
        "    \"height_cm\": 9.5,\n"
        "    \"vendor_note\": {\"sku\": [1, 2]},\n"
        "    \"orientation_locked\": true\n"
        "  },\n"
        "  \"a5\": {\"label_ar\": \"A5\", \"width_cm\": 14.8, \"height_cm\": 21.0},\n"
        "  \"a4\": {\"label_ar\": \"A4\", \"width_cm\": 21.0, \"height_cm\": 29.7},\n"
        "  \"a3\": {\"label_ar\": \"A3\", \"width_cm\": 29.7, \"height_cm\": 42.0}\n"
        "}";
    write_all(path, "\xEF\xBB\xBF" + body);
    PresetMap presets = load_presets(path);
    EXPECT_EQ(read_existing(path), "\xEF\xBB\xBF" + body);   // all standard keys present: not rewritten
    EXPECT_EQ(presets.keys(), (QStringList{"mug", "a5", "a4", "a3"}));
    EXPECT_EQ(dimension_text(presets.at("mug").width_cm), "20");
    EXPECT_EQ(dimension_text(presets.at("a4").width_cm), "21.0");

    // Edits the record inside the map, and a5 alone: the save then has one changed record to write
    // beside untouched ones.
    presets.find("a5")->height_cm = Number(21.5);
    save_presets(presets, path);
    const QByteArray out = read_existing(path);
    EXPECT_FALSE(out.startsWith("\xEF\xBB\xBF"));
    EXPECT_TRUE(out.contains("\"width_cm\": 20,"));
    // The unknown value survives with its content and its place before a further field, but is
    // laid out afresh: the one-line array of the input is spread over lines at the common indent.
    EXPECT_TRUE(out.contains("\"vendor_note\": {\n      \"sku\": [\n        1,\n        2\n      ]\n    },"));
    // An unchanged record keeps exactly its own fields; the changed one gains the known ones.
    EXPECT_TRUE(out.contains("\"a4\": {\n    \"label_ar\": \"A4\",\n    \"width_cm\": 21.0,\n    \"height_cm\": 29.7\n  }"));
    // Only a5 has this height. Its input had no orientation_locked, so the true here is the value
    // a loaded record takes when the field is absent, whereas the built-in sheets are written with
    // false.
    EXPECT_TRUE(out.contains("\"height_cm\": 21.5,\n    \"orientation_locked\": true,"));
    EXPECT_EQ(load_presets(path).keys(), presets.keys());
}

TEST(PresetStore, DamagedFilesAreReportedAndNeverOverwritten)
{
    struct Case { const char* name; QByteArray body; const char* problem; };
    // The brackets balance, so the text is well-formed JSON and depth is the one reason to refuse
    // it.
    const QByteArray deep = "{\"x\": " + QByteArray(100000, '[') + QByteArray(100000, ']') + "}";
    // Each problem is a fragment looked for in the error's message. In the NUL case a complete,
    // valid record comes before the zero byte, so a reader that took the byte for the end of the
    // text would accept the file.
    const Case cases[] = {
        {"not json", "{\"a4\": ", "not valid JSON"},
        {"not an object", "[1, 2]", "not a JSON object"},
        {"record not object", "{\"x\": 3}", "\"x\" is not a JSON object"},
        {"missing label", "{\"x\": {\"width_cm\": 1, \"height_cm\": 2}}", "label_ar"},
        {"width text", "{\"x\": {\"label_ar\": \"x\", \"width_cm\": \"1\", \"height_cm\": 2}}", "width_cm"},
        {"height zero", "{\"x\": {\"label_ar\": \"x\", \"width_cm\": 1, \"height_cm\": 0}}", "height_cm"},
        {"width negative", "{\"x\": {\"label_ar\": \"x\", \"width_cm\": -1, \"height_cm\": 2}}", "width_cm"},
        // Would overflow the stack of any recursive reader; a damaged file like the others.
        {"nested 100000 deep", deep, "nested more than 32 levels deep"},
        // Beyond any product: listed as a negative number once.
        {"width of 1.8e19", "{\"x\": {\"label_ar\": \"x\", \"width_cm\": 18000000000000000000, \"height_cm\": 2}}",
         "record \"x\" has width_cm 18000000000000000000, more than 10000 cm"},
        {"beyond floating point", "{\"x\": {\"label_ar\": \"x\", \"width_cm\": 1, \"height_cm\": 1e400}}",
         "in \"x.height_cm\" (number too large: 1e400"},
        {"NUL byte", "{\"x\": {\"label_ar\": \"x\", \"width_cm\": 1, \"height_cm\": 2}}" + QByteArray(1, '\0') + "{",
         "not valid JSON"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const QString path = dir.file("presets.json");
        write_all(path, c.body);
        // Caught by hand because the path and the message are checked too, which EXPECT_THROW does
        // not offer.
        try {
            load_presets(path);
            ADD_FAILURE() << "no error";
        } catch (const PresetsError& e) {
            EXPECT_EQ(e.file_path, path);
            EXPECT_NE(std::string(e.what()).find(c.problem), std::string::npos) << e.what();
        }
        // Outside the try block, so the bytes are compared whether or not the load threw.
        EXPECT_EQ(read_existing(path), c.body);
    }
}

TEST(PresetStore, LargeStoresLoadInLinearTimeAndRoundTripExactly)
{
    TempDir dir;
    const QString path = dir.file("presets.json");
    PresetMap made;
    // With the standard sheets already stored, the load has none to append, and the size and key
    // comparisons below can ask for equality.
    for (const auto& [key, sheet] : standard_sheets())
        made.insert_or_assign(key, sheet);
    // Widths are integers from 10 to 59 and heights fractions from 5.5 to 6.1, so both number
    // forms recur throughout the store.
    for (int i = 0; i < 50000; ++i) {
        Preset p;
        p.label_ar = QString("منتج %1").arg(i);
        p.width_cm = Number(10 + i % 50, true);
        p.height_cm = Number(5.5 + (i % 7) / 10.0);
        made.insert_or_assign(QString("product_%1").arg(i), p);
    }
    save_presets(made, path);
    const QByteArray written = read_existing(path);
    // Quadratic key look-ups took many minutes for this many records; a linear load takes well
    // under a second. The bound only tells the two apart, with room for a sanitizer build on a
    // loaded two-core machine: it is no speed target.
    QElapsedTimer timer;
    // Started after the store is built and saved, so that only the load is measured.
    timer.start();
    const PresetMap loaded = load_presets(path);
    EXPECT_LT(timer.elapsed(), 120000);
    EXPECT_EQ(loaded.size(), made.size());
    EXPECT_EQ(loaded.keys(), made.keys());
    EXPECT_EQ(QByteArray::fromStdString(presets_to_json_text(loaded)), written);
    // The last record: 49999 % 50 is 49, and 10 + 49 gives 59, printed without a point because the
    // integer flag came back from the file.
    EXPECT_EQ(dimension_text(loaded.at("product_49999").width_cm), "59");
}

TEST(PresetStore, SetAsideKeepsTheDamagedFileAndReseeds)
{
    ScopedAppData appdata;
    _init_user_data();
    write_all(presets_path(), "{broken");
    const QString aside = set_aside_damaged_presets();
    EXPECT_EQ(read_existing(aside), "{broken");
    // The damaged text left in place would make this throw, as "{broken" is not valid JSON.
    EXPECT_NO_THROW(load_presets());
}

TEST(PresetStore, UnwritableUserDataFolderIsAClearError)
{
    TempDir dir;
    const QString blocker = dir.file("file-not-folder");
    write_all(blocker, "x");
    qputenv("APPDATA", blocker.toUtf8());   // the user data folder would be inside a file
    // Non-fatal on purpose: a fatal assertion would return before the variable is cleared, and
    // later tests in the same process would inherit an APPDATA that names a file.
    EXPECT_THROW(_init_user_data(), VantorelError);
    qunsetenv("APPDATA");
}
