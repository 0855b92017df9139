// SPDX-License-Identifier: AGPL-3.0-or-later
// vantorel-cli prompt as a real process: the two stdout lines an order system reads back, the
// product from the user's presets, and exit 2 for a key outside its list.
#include "core/prompt/prompt.h"
#include "tests/support/cli_run.h"
#include "tests/support/fixtures.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

using namespace vantorel;

namespace {

// Runs the command as a child process against a private application-data folder and checks its
// exit code, stdout and stderr. The fixture writes a small presets store before each test, and a
// test may overwrite it before starting the child. Success must put both lines on stdout, while a
// refused command line or an unreadable store must leave stdout empty and explain itself on
// stderr.
class PromptCliTest : public testing::Test
{
protected:
    // googletest builds a new fixture object for each test, so a store damaged in one test is gone
    // in the next.
    TempDir app_data;

    // WriteOnly truncates, so a second call replaces the store. The file is closed, and so
    // flushed, on return, which has to happen before a child process reads it. The return type
    // must stay void for the ASSERT macros.
    void write_presets(const QByteArray& json)
    {
        ASSERT_TRUE(QDir().mkpath(app_data.file("Vantorel")));
        QFile f(app_data.file("Vantorel/presets.json"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(json);
    }

    void SetUp() override
    {
        // One product and one sheet, so the refusals below can name the exact list of accepted
        // products.
        write_presets(R"({
  "mug_wrap": {"label_ar": "كوب", "width_cm": 25.76, "height_cm": 9.5, "shape": "cylindrical"},
  "a4": {"label_ar": "ورقة كاملة A4", "width_cm": 21.0, "height_cm": 29.7, "is_sheet": true}
})");
    }
};

}  // namespace

TEST_F(PromptCliTest, PrintsThePromptThenTheSummary)
{
    // The spaces around the name must not reach the quotes in the output.
    const CliRun r = run_cli({"prompt", "--name", " نور ", "--style", "neon_glow", "--background",
                              "matching", "--layout", "multi_line", "--font", "kufic", "--texture",
                              "silver_chrome", "--engine", "midjourney_v6", "--product", "mug_wrap"},
                             app_data.path());
    ASSERT_EQ(r.exit_code, 0) << r.err.toStdString();
    EXPECT_EQ(r.err.toStdString(), "");
    // The product gives its label and its sides in tenths of a centimetre, rounded: 25.76 x 9.5 cm
    // is 257.6 and 95, hence 258:95.
    EXPECT_EQ(r.out.toStdString(),
              "Vibrant glowing neon sign showing the name/text 'نور' in structured geometric Kufic "
              "style Arabic calligraphy, clean sharp lines, the text is beautifully structured in a "
              "balanced multi-line layout, centered composition, bright neon colors matching shining "
              "3D chrome silver texture, metallic silver sheen, set against a dark wet brick wall "
              "background reflecting the neon lights. Cyberpunk, synthwave aesthetic, dramatic dark "
              "atmosphere, highly detailed, octane render, flat 2D sublimation wrap design template "
              "for كوب, flat 2D rectangular print sheet, no 3D mockup, no cup mockup, no bottle "
              "model, no product showcase, isolated flat layout --no mockup, mug, cup, bottle, 3d "
              "render, product model, showcase --ar 258:95 --v 6.0 --style raw --stylize 150\n"
              "لافتة نيون مضيئة للاسم 'نور' باللون الوردي والأزرق على خلفية جدار قرميدي مظلم.\n");
}

TEST_F(PromptCliTest, WithoutAProductNeedsNoPresets)
{
    // The generator's initial choices; the store is not read, so a damaged one does not matter.
    write_presets("{ damaged");
    // Made in the test's own process from default choices, so the child is held to the library's
    // result without its text being repeated here.
    const PromptResult expected = assemble_prompt({});
    const CliRun r = run_cli({"prompt"}, app_data.path());
    ASSERT_EQ(r.exit_code, 0) << r.err.toStdString();
    EXPECT_EQ(r.out.toStdString(), (expected.prompt + "\n" + expected.summary + "\n").toStdString());
    EXPECT_TRUE(expected.prompt.contains("'[Name]'"));

    // The two lines stay two when the name arrives with a line break in it.
    const CliRun two_lines = run_cli({"prompt", "--name", "نور\nأحمد"}, app_data.path());
    ASSERT_EQ(two_lines.exit_code, 0) << two_lines.err.toStdString();
    EXPECT_EQ(two_lines.out.count('\n'), 2);
    EXPECT_TRUE(two_lines.out.contains("'نور أحمد'"));

    // The same damaged store does matter once a product has to be looked up. That is exit 1, as
    // opposed to 2 for a wrong command line.
    const CliRun damaged = run_cli({"prompt", "--product", "mug_wrap"}, app_data.path());
    EXPECT_EQ(damaged.exit_code, 1);
    EXPECT_EQ(damaged.out.toStdString(), "");
    EXPECT_TRUE(damaged.err.contains("presets.json")) << damaged.err.toStdString();
}

TEST_F(PromptCliTest, WrongCommandLinesAreExit2)
{
    struct Case { const char* what; QStringList args; QStringList in_stderr; };
    // The style list comes from prompt_keys and follows its changes, while the engine list is
    // spelled out and has to be edited with them.
    const Case cases[] = {
        {"unknown style", {"--style", "gold"},
         {"unknown --style key \"gold\"", prompt_keys(PromptList::Style).join(", ")}},
        {"unknown engine", {"--engine", "midjourney"},
         {"unknown --engine key \"midjourney\"", "gemini, midjourney_v6, midjourney_v5, dalle_3"}},
        {"keys are exact", {"--background", "White"}, {"unknown --background key \"White\""}},
        {"unknown product", {"--product", "mug"}, {"unknown --product key \"mug\" (accepts mug_wrap)"}},
        {"a sheet is no product", {"--product", "a4"}, {"a4 is a sheet", "(accepts mug_wrap)"}},
        {"a value missing", {"--style"}, {"--style needs a value"}},
        {"unknown option", {"--colour", "gold"}, {"unknown option: --colour"}},
        {"stray argument", {"gold_foil"}, {"no positional arguments"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const CliRun r = run_cli(QStringList{"prompt"} << c.args, app_data.path());
        EXPECT_EQ(r.exit_code, 2);
        EXPECT_EQ(r.out.toStdString(), "");
        for (const QString& part : c.in_stderr)
            EXPECT_TRUE(r.err.contains(part)) << r.err.toStdString();
        EXPECT_TRUE(r.err.contains("usage: vantorel-cli prompt")) << r.err.toStdString();
    }
}
