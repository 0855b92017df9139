// SPDX-License-Identifier: AGPL-3.0-or-later
// Prompt assembly: the exact prompts a shop pastes into the generators, the name rules, the
// backgrounds, the framings with and without a product, the ratio and the vocabulary's tables.
#include "core/prompt/prompt.h"

#include <QSet>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

using namespace vantorel;

namespace {

// toStdString encodes as UTF-8, so a result compares byte for byte with the Arabic literals, and a
// mismatch prints as readable text.
std::string s(const QString& text) { return text.toStdString(); }

// The default shape stands for a flat product. "cylindrical" marks a wrap-around one, which
// changes the wording for Midjourney but not for Gemini or DALL-E, as the framing cases show.
PromptProduct product(const QString& label, double width_cm, double height_cm,
                      const QString& shape = "rectangular")
{
    return PromptProduct{label, width_cm, height_cm, shape};
}

// Looks a phrase up by a linear scan, so callers can check a prompt against the tables without
// repeating their text. The first row with the key wins; that no key occurs twice is checked by
// the vocabulary test.
QString phrase_of(std::span<const PromptPhrase> table, const char* key)
{
    // Going through string_view compares the characters; comparing against the bare pointer could
    // compare addresses.
    for (const PromptPhrase& p : table)
        if (std::string_view(p.key) == key)
            return QString::fromUtf8(p.text);
    // ADD_FAILURE records the error and carries on, which a function with a return value needs,
    // since the fatal macros return void. The failure has to be recorded here: the empty string
    // returned next is contained in any prompt, so an EXPECT_TRUE on contains() would pass for a
    // missing row.
    ADD_FAILURE() << "no row for " << key;
    return {};
}

// The neon sign for a wrap-around mug, the second prompt a shop checks by hand.
PromptChoices neon_mug_choices()
{
    PromptChoices c;
    // The padding is deliberate: the expected prompt has the name directly between its quotes, so
    // this case also covers trimming.
    c.name = "  نور \t";
    c.style = "neon_glow";
    // "matching" has no phrase of its own. It takes the row of the chosen style, here the wet
    // brick wall that goes with neon_glow.
    c.background = "matching";
    c.layout = "multi_line";
    c.font = "kufic";
    c.texture = "silver_chrome";
    c.engine = "midjourney_v6";
    // In tenths of a centimetre 25.76 x 9.5 is 257.6 x 95, rounded to 258 x 95. The two share no
    // divisor, so the prompt ends up with --ar 258:95.
    c.product = product("كوب", 25.76, 9.5, "cylindrical");
    return c;
}

// Adjacent literals join with nothing between them, so the space at the end of a piece is part of
// the expected text. Any change to the neon_glow, multi_line, kufic or silver_chrome wording, or
// to the Midjourney wrap framing, has to be repeated here.
const char* const NEON_MUG_V6 =
    "Vibrant glowing neon sign showing the name/text 'نور' in structured geometric Kufic style "
    "Arabic calligraphy, clean sharp lines, the text is beautifully structured in a balanced "
    "multi-line layout, centered composition, bright neon colors matching shining 3D chrome "
    "silver texture, metallic silver sheen, set against a dark wet brick wall background "
    "reflecting the neon lights. Cyberpunk, synthwave aesthetic, dramatic dark atmosphere, "
    "highly detailed, octane render, flat 2D sublimation wrap design template for كوب, flat 2D "
    "rectangular print sheet, no 3D mockup, no cup mockup, no bottle model, no product showcase, "
    "isolated flat layout --no mockup, mug, cup, bottle, 3d render, product model, showcase --ar "
    "258:95 --v 6.0 --style raw --stylize 150";

}  // namespace

// Pins the defaults of PromptChoices together with their phrases: changing a default style, font,
// layout, texture, background or engine breaks this test even when the assembly itself is
// untouched.
TEST(PromptAssembly, DefaultChoicesForAFlatProductGiveTheGeminiPromptExactly)
{
    PromptChoices c;   // the generator's initial choices, nothing typed
    // 20.0 x 9.5 cm is 200 x 95 tenths; dividing both by 5 gives the 40:19 in the prompt.
    c.product = product("لوحة", 20.0, 9.5);
    const PromptResult r = assemble_prompt(c);
    EXPECT_EQ(s(r.prompt),
              "A high-quality 2D digital print design with an aspect ratio of 40:19. Elegant calligraphy "
              "of the name/text '[Name]', intricate calligraphy details in elegant classical Diwani and "
              "Thuluth style Arabic calligraphy, the text is written exactly once, arranged neatly in a "
              "single horizontal line, flat horizontal composition, strictly no repeating text, no "
              "multi-row duplication, rendered with glossy 3D metallic gold foil texture, elegant gold "
              "foil sheen, elegant sparkling particles floating around, set against a pure solid white "
              "background, clean flat white background, isolated design elements, no shadows. "
              "Photorealistic, high-end commercial packaging design, professional 3D render, studio "
              "lighting, 8k resolution, octane render, flat 2D graphic design template for printing on "
              "لوحة. Pure flat 2D vector-style sublimation artwork. Avoid generating any 3D mockups, "
              "cup/mug displays, or physical models. Only output the raw 2D print file.");
    // The summary of the default style carries no name, so the [Name] placeholder shows up in the
    // prompt alone. Tests that need a name in the summary have to pick another style.
    EXPECT_EQ(s(r.summary), "خط عربي ذهبي ثلاثي الأبعاد فاخر مع خلفية رخامية سوداء وحبيبات ذهبية عائمة.");
}

TEST(PromptAssembly, MidjourneyWrapPromptExactlyAndTheV52VariantDiffersOnlyInItsTail)
{
    PromptChoices c = neon_mug_choices();
    const PromptResult v6 = assemble_prompt(c);
    EXPECT_EQ(s(v6.prompt), NEON_MUG_V6);
    EXPECT_EQ(s(v6.summary),
              "لافتة نيون مضيئة للاسم 'نور' باللون الوردي والأزرق على خلفية جدار قرميدي مظلم.");

    // Changing just the engine on the same choices means that any difference between the two
    // prompts comes from the engine.
    c.engine = "midjourney_v5";
    const PromptResult v5 = assemble_prompt(c);
    const QString v6_tail = " --v 6.0 --style raw --stylize 150";
    // Fatal on purpose: chopped() below removes a fixed number of characters whatever they are, so
    // with another ending the comparison would be made against a meaningless string.
    ASSERT_TRUE(v6.prompt.endsWith(v6_tail));
    // What stays after chopping still includes the --no list and --ar 258:95, so these are held
    // equal for both versions too.
    EXPECT_EQ(s(v5.prompt), s(v6.prompt.chopped(v6_tail.size()) + " --v 5.2 --stylize 250"));
    // The summary depends on the choices of design, not on the engine that will draw it.
    EXPECT_EQ(s(v5.summary), s(v6.summary));
}

TEST(PromptAssembly, NameIsTrimmedAndGoesInAsTyped)
{
    struct Case { const char* what; QString typed; QString shown; };
    // Each row gives the typed name and the form expected in both prompt and summary. The blank
    // row includes a no-break space, which counts as white space as well. In the line break row
    // the pair \r\n turns into one space, not two, and the breaks at either end are trimmed away.
    const Case cases[] = {
        {"empty", "", "[Name]"},
        {"blank", " \t  \u00a0", "[Name]"},
        {"spaces around", "  فاطمة  ", "فاطمة"},
        {"inner spaces kept", " أستودع الله قلبك ", "أستودع الله قلبك"},
        // Pasted lines: the prompt stays one line.
        {"line breaks", "\nنور\r\nأحمد\u2028علي\n", "نور أحمد علي"},
        // Placeholders, quotes, percent signs and backslashes are the operator's text, never
        // template syntax or format directives.
        {"template syntax", R"({font} 'x' "y" 100% %1 a\b {name})", R"({font} 'x' "y" 100% %1 a\b {name})"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        PromptChoices c;
        c.name = k.typed;
        c.style = "watercolor_floral";   // a summary that carries the name
        const PromptResult r = assemble_prompt(c);
        // The quotes are part of the searched text, so a space left at either end of the name
        // would make the match fail.
        EXPECT_TRUE(r.prompt.contains("the name/text '" + k.shown + "' in ")) << s(r.prompt);
        EXPECT_TRUE(r.summary.startsWith("اسم '" + k.shown + "' مكتوب")) << s(r.summary);
        // The font phrase goes in once: a "{font}" in the name is not filled in.
        EXPECT_EQ(r.prompt.count(phrase_of(font_phrases(), "diwani_thuluth")), 1);
    }
}

// Runs each style against "matching" and against each fixed background, so a new row in either
// table is covered without touching the test.
TEST(PromptAssembly, MatchingBackgroundFollowsTheStyleAndFixedOnesIgnoreIt)
{
    for (const PromptOption& style : prompt_options(PromptList::Style)) {
        SCOPED_TRACE(style.key);
        PromptChoices c;
        c.style = style.key;
        c.background = "matching";
        EXPECT_TRUE(assemble_prompt(c).prompt.contains(
            phrase_of(style_matching_backgrounds(), style.key)));
        // Both directions are checked: the fixed phrase is present and the style's own one is
        // absent. As a consequence, a fixed background must not contain the matching phrase of any
        // style, or the second check fails for that pair.
        for (const PromptPhrase& bg : background_phrases()) {
            c.background = bg.key;
            const QString prompt = assemble_prompt(c).prompt;
            EXPECT_TRUE(prompt.contains(QString::fromUtf8(bg.text))) << bg.key;
            EXPECT_FALSE(prompt.contains(phrase_of(style_matching_backgrounds(), style.key)))
                << bg.key;
        }
    }
    // A background that opens a sentence keeps its lower-case start.
    PromptChoices c;
    // The botanical template puts a full stop right before its background, which makes it a place
    // where capitalising the phrase would show.
    c.style = "botanical";
    c.background = "wood";
    EXPECT_TRUE(assemble_prompt(c).prompt.contains(
        "botanical line art illustrations. set against a rustic dark wood plank texture background, "
        "warm gentle lighting"));
}

// Compares whole prompts as before + style part + after, so extra or lost text at either join is
// caught, including a doubled comma or space.
TEST(PromptAssembly, FramingPerEngineWithAndWithoutAProduct)
{
    // The style part alone: what the product-free Midjourney prompt holds before its tail.
    PromptChoices plain;
    plain.engine = "midjourney_v6";
    // section(separator, 0, 0) returns what stands before the first separator. The choices are the
    // defaults, the same as in the loop below, so this piece recurs unchanged in each case. If the
    // Midjourney framing stops starting with ", clean flat layout", the whole prompt is returned
    // and the cases fail together.
    const QString style_part = assemble_prompt(plain).prompt.section(", clean flat layout", 0, 0);
    struct Case {
        const char* what;
        const char* engine;
        std::optional<PromptProduct> product;
        // Empty for Midjourney, whose prompt opens with the style part and gives its ratio in the
        // --ar tail instead.
        QString before;   // what precedes the style part
        QString after;    // what follows it
    };
    // Ratios are worked out as in the PromptRatio test: 21.99 x 20 is 220 x 200 tenths, hence
    // 11:10, and 21.0 x 29.7 is 210 x 297, hence 70:99. Without a product the ratio is 1:1.
    const Case cases[] = {
        {"gemini, no product", "gemini", std::nullopt,
         "A high-quality 2D digital print design with an aspect ratio of 1:1. ",
         ", pure flat 2D digital printing asset. No 3D mockups, no product showcases, isolated flat "
         "layout."},
        {"dall-e, no product", "dalle_3", std::nullopt,
         "A high-quality 2D digital print design with aspect ratio equivalent to 1:1. ",
         ", pure flat 2D digital printing asset, no 3D mockups, no cup or bottle showcases, isolated "
         "flat layout."},
        {"midjourney, no product", "midjourney_v5", std::nullopt, "",
         ", clean flat layout, professional 2D digital printing asset, no 3D mockup --no mockup, cup, "
         "mug, bottle, showcase --ar 1:1 --v 5.2 --stylize 250"},
        {"dall-e, a wrap-around product is worded like a flat one", "dalle_3",
         product("زمزمية", 21.99, 20, "cylindrical"),
         "A high-quality 2D digital print design with aspect ratio equivalent to 11:10. ",
         ", flat 2D graphic design template for printing on زمزمية. Pure flat 2D template. No 3D "
         "model, no product mockup, no shadows, no cup or bottle presentation, isolated flat graphic."},
        {"gemini, a wrap-around product is worded like a flat one", "gemini",
         product("زمزمية", 21.99, 20, "cylindrical"),
         "A high-quality 2D digital print design with an aspect ratio of 11:10. ",
         ", flat 2D graphic design template for printing on زمزمية. Pure flat 2D vector-style "
         "sublimation artwork. Avoid generating any 3D mockups, cup/mug displays, or physical models. "
         "Only output the raw 2D print file."},
        {"midjourney, flat product", "midjourney_v6", product("طبق", 20, 20), "",
         ", flat 2D sublimation printing graphic template for طبق, flat 2D graphic design, no 3D "
         "mockup, no product mockup, no showcase model, isolated flat layout --no mockup, mug, cup, "
         "bottle, 3d render, product model, showcase --ar 1:1 --v 6.0 --style raw --stylize 150"},
        {"a product without a label is called المنتج", "midjourney_v6", product("  ", 21.0, 29.7),
         "", ", flat 2D sublimation printing graphic template for المنتج, flat 2D graphic design, no "
         "3D mockup, no product mockup, no showcase model, isolated flat layout --no mockup, mug, cup, "
         "bottle, 3d render, product model, showcase --ar 70:99 --v 6.0 --style raw --stylize 150"},
        {"a label of two lines stays on one", "gemini", product("كوب\nحراري", 20, 20),
         "A high-quality 2D digital print design with an aspect ratio of 1:1. ",
         ", flat 2D graphic design template for printing on كوب حراري. Pure flat 2D vector-style "
         "sublimation artwork. Avoid generating any 3D mockups, cup/mug displays, or physical models. "
         "Only output the raw 2D print file."},
        // Only a hand-edited file holds such a size: framed square, still for the product.
        {"a product of 0 x 0 tenths is framed 1:1", "gemini", product("كوب", 0.04, 0.01),
         "A high-quality 2D digital print design with an aspect ratio of 1:1. ",
         ", flat 2D graphic design template for printing on كوب. Pure flat 2D vector-style "
         "sublimation artwork. Avoid generating any 3D mockups, cup/mug displays, or physical models. "
         "Only output the raw 2D print file."},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        PromptChoices c;
        c.engine = k.engine;
        // An empty optional selects the framing without a product. A product with a blank label or
        // a size of zero still counts as one and keeps the product wording.
        c.product = k.product;
        EXPECT_EQ(s(assemble_prompt(c).prompt), s(k.before + style_part + k.after));
    }
}

// Each side is turned into tenths of a centimetre, rounded, then both are divided by their
// greatest common divisor. Sizes that give no usable ratio fall back to 1:1 instead of failing.
TEST(PromptRatio, TenthsRoundedHalfToEvenThenReduced)
{
    const double inf = std::numeric_limits<double>::infinity();
    struct Case { double width_cm, height_cm; const char* ratio; };
    // One zero side is still a ratio: 0 x 100 tenths reduces to 0:1, while 0 x 0 has no divisor
    // and becomes 1:1. The last row needs more than 32 bits: its sides are 10^13 and 10^13 + 1
    // tenths, neighbours that cannot be reduced. 1e300 fits no 64-bit integer and falls back to
    // 1:1.
    const Case cases[] = {
        {20.0, 9.5, "40:19"},
        {21.0, 29.7, "70:99"},
        {10, 10, "1:1"},
        {25.76, 9.5, "258:95"},   // an 8.2 cm mug unrolled
        {8.25, 10, "41:50"},      // 82.5 tenths -> 82, the even neighbour
        {8.35, 10, "21:25"},      // 83.5 -> 84
        {0.04, 10, "0:1"},        // a side of 0 tenths
        {0.04, 0.01, "1:1"},      // no ratio at all: square, as without a product
        {-20, 9.5, "1:1"},
        {inf, 9.5, "1:1"},
        {std::nan(""), 9.5, "1:1"},
        {1e300, 9.5, "1:1"},
        {1e12, 1e12 + 0.1, "10000000000000:10000000000001"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << k.width_cm << " x " << k.height_cm);
        EXPECT_EQ(s(get_simplified_ratio(k.width_cm, k.height_cm)), k.ratio);
    }
}

TEST(PromptVocabulary, EveryKeyOfEveryListHasExactlyOneRowInItsTables)
{
    // Keeps the keys in table order with duplicates included, because the check for a key given
    // twice needs them.
    const auto keys_of = [](std::span<const PromptPhrase> table) {
        QStringList keys;
        for (const PromptPhrase& p : table) {
            keys << QString::fromLatin1(p.key);
            EXPECT_GT(std::strlen(p.text), 0u) << p.key;
        }
        return keys;
    };
    QStringList backgrounds = prompt_keys(PromptList::Background);
    // "matching" is an option without a phrase row, so it is taken out before the comparison.
    // removeAll returns how many it removed, which also proves that the list offers it once.
    ASSERT_EQ(backgrounds.removeAll("matching"), 1);
    const QStringList styles = prompt_keys(PromptList::Style);
    struct Case { const char* table; QStringList keys; QStringList expected; };
    const Case cases[] = {
        {"layouts", keys_of(layout_phrases()), prompt_keys(PromptList::Layout)},
        {"fonts", keys_of(font_phrases()), prompt_keys(PromptList::Font)},
        {"textures", keys_of(texture_phrases()), prompt_keys(PromptList::Texture)},
        {"backgrounds", keys_of(background_phrases()), backgrounds},
        {"style backgrounds", keys_of(style_matching_backgrounds()), styles},
        {"templates", keys_of(style_templates()), styles},
        {"summaries", keys_of(style_summaries()), styles},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.table);
        // The set comparison below cannot see duplicates: rows a, a, b and the list a, b make
        // equal sets. Comparing the row count with the set size closes that gap.
        EXPECT_EQ(k.keys.size(), QSet<QString>(k.keys.begin(), k.keys.end()).size()) << "a key twice";
        EXPECT_EQ(QSet<QString>(k.keys.begin(), k.keys.end()),
                  QSet<QString>(k.expected.begin(), k.expected.end()));
    }
    // The engine list has no table among the cases above, so this loop is where its keys are
    // checked for duplicates.
    for (const PromptList list : PROMPT_LISTS) {
        SCOPED_TRACE(prompt_list_name(list));
        const QStringList keys = prompt_keys(list);
        EXPECT_EQ(keys.size(), QSet<QString>(keys.begin(), keys.end()).size());
        // Two options with the same display text would collapse into one entry here and leave the
        // set smaller than the key list.
        QSet<QString> texts;
        for (const PromptOption& o : prompt_options(list))
            texts << QString::fromUtf8(o.display_text);
        EXPECT_EQ(texts.size(), keys.size()) << "two options read alike";
    }
    // A placeholder missing or doubled would drop the operator's choice or repeat it; a full stop
    // at the end would leave ". ," where the engine's tail joins on.
    for (const PromptPhrase& t : style_templates()) {
        SCOPED_TRACE(t.key);
        const QString text = QString::fromUtf8(t.text);
        for (const char* placeholder : {"{name}", "{font}", "{layout}", "{texture}", "{background}"})
            EXPECT_EQ(text.count(placeholder), 1) << placeholder;
        // The five known placeholders account for five braces, so a sixth means an unknown or
        // misspelt one that would reach the prompt unfilled.
        EXPECT_EQ(text.count('{'), 5);
        EXPECT_FALSE(text.endsWith('.'));
    }
}

// Fresh choices per list leave exactly one field wrong, so the list named in the error can be no
// other.
TEST(PromptAssembly, KeyOutsideItsListNamesTheListAndItsKeys)
{
    for (const PromptList list : PROMPT_LISTS) {
        SCOPED_TRACE(prompt_list_name(list));
        PromptChoices c;
        // Indexed by the numeric value of PromptList, so the order must follow the enum: layout,
        // font, texture, style, background, engine. A new list needs its field added here, or the
        // index runs past the array.
        QString* field[] = {&c.layout, &c.font, &c.texture, &c.style, &c.background, &c.engine};
        *field[int(list)] = "Gold_Foil ";   // near a key, but not one
        try {
            assemble_prompt(c);
            // Reached when nothing was thrown, which would mean the bad key was let through.
            ADD_FAILURE() << "accepted";
        } catch (const PromptKeyError& e) {
            EXPECT_EQ(e.list, list);
            // The key comes back untouched, capitals and trailing space included: unlike the name,
            // keys are neither trimmed nor matched loosely.
            EXPECT_EQ(s(e.key), "Gold_Foil ");
            const QString message = e.text();
            EXPECT_TRUE(message.contains(prompt_list_name(list))) << s(message);
            for (const QString& key : prompt_keys(list))
                EXPECT_TRUE(message.contains(key)) << s(key);
        }
    }
}
