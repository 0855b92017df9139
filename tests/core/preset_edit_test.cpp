// SPDX-License-Identifier: AGPL-3.0-or-later
#include "core/store/preset_edit.h"

#include "core/base/errors.h"
#include "tests/support/fixtures.h"

#include <QFile>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <numbers>
#include <random>

using namespace vantorel;

namespace {

// Goes through preset_from_entry as the form's data would, so with round set, width is a diameter
// and the stored width is its unrolled length. A name that is blank throws here, before any map is
// touched.
Preset record(const char* name, double width, double height, bool round = false)
{
    PresetEntry e;
    e.name = QString::fromUtf8(name);
    e.width_value = width;
    e.height_cm = height;
    e.round = round;
    return preset_from_entry(e);
}

// The number of digits after the point in the text the file holds for v.
int decimals_written(double v)
{
    const std::string s = dimension_text(v).toStdString();
    const auto dot = s.find('.');
    // For "21.99" the size is 5 and the point is at 2, which leaves 5 - 2 - 1 = 2 digits; a text
    // without a point counts as 0.
    return dot == std::string::npos ? 0 : int(s.size() - dot - 1);
}

}  // namespace

// A true tie needs a value that binary holds exactly, such as 0.125 or 0.375, and only there does
// the even rule decide. Every other literal ending in 5 lies slightly to one side of the half, and
// that side settles the result.
TEST(RoundCm, RoundsTheExactBinaryValueHalvesToEven)
{
    struct Case { const char* name; double value, expected; };
    const Case cases[] = {
        {"7.5 cm diameter unrolled", 7.5 * std::numbers::pi, 23.56},
        {"8.2 cm diameter unrolled", 8.2 * std::numbers::pi, 25.76},
        {"exact tie rounds down to even", 0.125, 0.12},
        {"exact tie rounds up to even", 0.375, 0.38},
        {"exact tie, larger", 10.125, 10.12},
        {"2.675 is stored below the half", 2.675, 2.67},
        {"1.005 is stored below the half", 1.005, 1.0},
        // Rounding value * 100 goes wrong on these: the product rounds onto or past the half.
        {"0.005 is stored above the half", 0.005, 0.01},
        {"0.015 is stored below the half", 0.015, 0.01},
        {"0.025 is stored above the half", 0.025, 0.03},
        {"199.995 is stored above the half", 199.995, 200.0},
        {"negative", -2.675, -2.67},
        {"already two decimals", 21.99, 21.99},
        {"whole", 20.0, 20.0},
        {"tiny", 1e-300, 0.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The comparison is exact, so the result has to be the very double that the two-decimal
        // literal denotes; a neighbouring double fails.
        EXPECT_EQ(round_cm(c.value), c.expected);
    }
}

TEST(RoundCm, AgreesWithCorrectlyRoundedDecimalFormatting)
{
    // glibc's "%.2f" rounds the exact binary value with ties to even: an independent reference.
    std::mt19937_64 rng(16);
    std::uniform_real_distribution<double> any(0.0, 700.0);
    // The first 70000 values run from 0.005 to 699.995 in steps of 0.01, so i = 267 tries 2.675;
    // the other 130000 are drawn between 0 and 700.
    for (int i = 0; i < 200000; ++i) {
        const double v = i < 70000 ? i / 100.0 + 0.005 : any(rng);   // every near-half first
        char buf[64];
        std::snprintf(buf, sizeof buf, "%.2f", v);
        // Reading the text back gives the double nearest to that decimal, so the two can be
        // compared without a tolerance.
        const double expected = std::strtod(buf, nullptr);
        ASSERT_EQ(round_cm(v), expected) << buf << " from " << v;
        ASSERT_LE(decimals_written(round_cm(v)), 2) << v;
    }
}

// Converts both ways: 7.5 * pi = 23.5619 is stored as 23.56, and 23.56 / pi = 7.4994 rounds back
// to 7.5. For 7.004 the order of steps shows: rounded first it gives 7.0 * pi = 21.99, whereas
// multiplying first would give 22.00.
TEST(DiameterRule, StoresTheUnrolledWidthAndShowsTheDiameterAgain)
{
    struct Case { double diameter_cm, width_cm, shown_cm; };
    const Case cases[] = {
        {7.5, 23.56, 7.5}, {8.2, 25.76, 8.2}, {7.0, 21.99, 7.0}, {7.3, 22.93, 7.3},
        {7.004, 21.99, 7.0},   // the diameter is rounded before it is multiplied
        {200.0, 628.32, 200.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.diameter_cm);
        EXPECT_EQ(diameter_to_width_cm(c.diameter_cm), c.width_cm);
        EXPECT_EQ(width_to_diameter_cm(c.width_cm), c.shown_cm);
    }
    // Whatever two-decimal diameter the form takes, editing shows it again unchanged.
    for (int hundredths = 10; hundredths <= 20000; ++hundredths) {
        // The round trip holds because rounding the width moves it by at most 0.005 cm, which is
        // only about 0.0016 cm of diameter, well under the 0.005 that could change the second
        // decimal.
        const double d = hundredths / 100.0;
        ASSERT_EQ(width_to_diameter_cm(diameter_to_width_cm(d)), d);
        ASSERT_LE(decimals_written(diameter_to_width_cm(d)), 2) << d;
    }
}

// Letters are lowered, each run of other characters becomes one underscore, and none is left at
// either end. A name with nothing left falls back to item_ and the time, which is passed in here
// so that the expected key is fixed.
TEST(Slugify, KeepsAsciiLettersAndDigitsOnly)
{
    constexpr qint64 NOW = 1767225600;
    struct Case { const char* name; const char* key; };
    const Case cases[] = {
        {"Mug 11oz", "mug_11oz"},
        {"  --A4--  ", "a4"},
        {"A__B  c", "a_b_c"},
        {"كوب سحري", "item_1767225600"},
        {"كوب Mug 11", "mug_11"},
        {"Über Tasse", "ber_tasse"},        // letters beyond ASCII go like any other
        {"Cup😀Big", "cup_big"},            // a surrogate pair is one run
        {"___", "item_1767225600"},
        {"2024", "2024"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(_slugify(QString::fromUtf8(c.name), NOW).toStdString(), c.key);
    }
}

TEST(AddPreset, ADerivedKeyInUseTakesTheNextFreeSuffixAndNothingExistingChanges)
{
    constexpr qint64 NOW = 1767225600;
    PresetMap base;
    for (const auto& [key, p] : standard_sheets())
        base.insert_or_assign(key, p);
    // Both the plain key and its first suffix are taken, so a new "Mug 11oz" has to go on to
    // mug_11oz_3.
    base.insert_or_assign("mug_11oz", record("كوب", 20, 9.5));
    base.insert_or_assign("mug_11oz_2", record("كوب كبير", 22, 10.5));
    const std::string before = presets_to_json_text(base);

    struct Case { const char* name; QStringList names; QStringList keys; };
    // Both Arabic names slugify to nothing and share the same NOW, so they collide on the fallback
    // key and the second needs a suffix like any other.
    const Case cases[] = {
        {"standard sheet's key", {"A4"}, {"a4_2"}},
        {"suffix already taken too", {"Mug 11oz"}, {"mug_11oz_3"}},
        {"two Arabic names in one second", {"كوب أبيض", "كوب أسود"}, {"item_1767225600", "item_1767225600_2"}},
        {"same name twice", {"Plate", "Plate"}, {"plate", "plate_2"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from a fresh copy, so suffixes taken in one case don't shift those
        // expected in the next.
        PresetMap presets = base;
        QStringList keys;
        // The temporary from toUtf8() lives until the end of the whole call, long enough for
        // record to read the pointer.
        for (const QString& name : c.names)
            keys << add_preset(presets, record(name.toUtf8().constData(), 10, 10), NOW);
        EXPECT_EQ(keys, c.keys);
        EXPECT_EQ(presets.keys(), base.keys() + c.keys);   // appended, in order
        for (int i = 0; i < keys.size(); ++i)
            EXPECT_EQ(presets.at(keys[i]).label_ar, c.names[i]);
        // Each older record is wrapped in a map of its own and compared as JSON text, which covers
        // whatever the file would hold and names the record that changed.
        for (const QString& name : presets.keys())
            if (!keys.contains(name)) {
                PresetMap one, one_before;
                one.insert_or_assign(name, presets.at(name));
                one_before.insert_or_assign(name, base.at(name));
                EXPECT_EQ(presets_to_json_text(one), presets_to_json_text(one_before)) << name.toStdString();
            }
    }
    // The cases worked on copies, so base must still give the text taken before them.
    EXPECT_EQ(presets_to_json_text(base), before);
}

TEST(PresetRecords, WrittenAsTheSixFieldsInOrderWithTwoDecimals)
{
    TempDir dir;
    const QString path = dir.file("presets.json");
    write_all(path,
              "{\"a4\": {\"label_ar\": \"A4\", \"width_cm\": 21.0, \"height_cm\": 29.7},"
              " \"cup\": {\"shape\": \"rectangular\", \"label_ar\": \"كوب\", \"width_cm\": 20,"
              " \"height_cm\": 9.5, \"vendor_note\": \"x\"},"
              " \"a3\": {\"label_ar\": \"A3\", \"width_cm\": 29.7, \"height_cm\": 42.0},"
              " \"a5\": {\"label_ar\": \"A5\", \"width_cm\": 14.8, \"height_cm\": 21.0}}");
    PresetMap presets = load_presets(path);

    // An update replaces the whole record (the unknown field goes) but keeps key and place.
    PresetEntry cup;
    cup.name = "  كوب سحري  ";
    // Since round is set below, this is a diameter: it is stored as 23.56, and the height 9.499 as
    // 9.5.
    cup.width_value = 7.5;
    cup.height_cm = 9.499;
    cup.round = true;
    cup.orientation_locked = false;
    update_preset(presets, "cup", preset_from_entry(cup));
    const QString bottle = add_preset(presets, record("Bottle", 6.661, 20.005, true));
    save_presets(presets, path);

    const QByteArray text = read_all(path);
    // The order is the file's own, with cup still second after its update and the new record last.
    EXPECT_EQ(load_presets(path).keys(), (QStringList{"a4", "cup", "a3", "a5", "bottle"}));
    EXPECT_EQ(bottle, "bottle");
    EXPECT_TRUE(text.contains("  \"cup\": {\n"
                              "    \"label_ar\": \"كوب سحري\",\n"
                              "    \"width_cm\": 23.56,\n"
                              "    \"height_cm\": 9.5,\n"
                              "    \"orientation_locked\": false,\n"
                              "    \"is_sheet\": false,\n"
                              "    \"shape\": \"cylindrical\"\n"
                              "  },"))
        << text.toStdString();
    // 6.661 is a 6.66 cm diameter: 20.923... unrolled, stored 20.92; 20.005 sits below the half.
    EXPECT_TRUE(text.contains("  \"bottle\": {\n"
                              "    \"label_ar\": \"Bottle\",\n"
                              "    \"width_cm\": 20.92,\n"
                              "    \"height_cm\": 20.0,\n"
                              "    \"orientation_locked\": true,\n"
                              "    \"is_sheet\": false,\n"
                              "    \"shape\": \"cylindrical\"\n"
                              "  }"))
        << text.toStdString();
    // Records nobody touched are written back as they were read.
    EXPECT_TRUE(text.contains("\"a3\": {\n    \"label_ar\": \"A3\",\n    \"width_cm\": 29.7,\n    \"height_cm\": 42.0\n  }"));

    // Editing shows a round product's diameter again; a blank name is refused.
    EXPECT_EQ(entry_from_preset(presets.at("cup")).width_value, 7.5);
    // A sheet is not round, so its width comes back as it is, with no division by pi.
    EXPECT_EQ(entry_from_preset(presets.at("a4")).width_value, 21.0);
    EXPECT_THROW(record(" \t ", 1, 1), std::invalid_argument);
}

TEST(ChangePresets, NeverOverwritesAFileThatIsDamagedNow)
{
    const auto add_mug = [](PresetMap& presets) { add_preset(presets, record("Mug", 20, 9.5)); };
    // Three kinds of damage: JSON cut off in the middle, valid JSON that is an array and not an
    // object, and an empty file, which is not treated like a missing one.
    const QByteArray damaged[] = {"{\"mug\": {\"label_ar\": \"كوب\",", "[]", ""};
    for (const QByteArray& body : damaged) {
        SCOPED_TRACE(body.toStdString());
        TempDir dir;
        const QString path = dir.file("presets.json");
        write_all(path, body);
        // Caught by hand and not with EXPECT_THROW, so that the path carried by the exception can
        // be checked too.
        try {
            change_presets(path, add_mug);
            ADD_FAILURE() << "saved over a damaged file";
        } catch (const PresetsError& e) {
            EXPECT_EQ(e.file_path, path);
        }
        // The bytes must be the same after the refusal, so whatever can still be rescued from the
        // file stays there.
        EXPECT_EQ(read_all(path), body);
    }
    // A file that has gone is written afresh, with the standard sheets the change saw.
    TempDir dir;
    change_presets(dir.file("presets.json"), add_mug);
    EXPECT_EQ(load_presets(dir.file("presets.json")).keys(), (QStringList{"a4", "a3", "a5", "mug"}));
}
