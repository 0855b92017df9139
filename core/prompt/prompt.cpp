// SPDX-License-Identifier: AGPL-3.0-or-later
#include "core/prompt/prompt.h"

#include <cmath>
#include <cstdint>
#include <numeric>
#include <stdexcept>

namespace vantorel {

namespace {

// The vocabulary. Every phrase goes into the prompt verbatim: the generators are sensitive to
// wording, and these are the phrasings the shop has found to give flat, printable artwork.

constexpr PromptOption LAYOUT_OPTIONS[] = {
    {"single_line", "➖ على سطر أفقي واحد (موصى به للأسماء)"},
    {"multi_line", "🥞 مرتب على أسطر متعددة متناسقة"},
    {"with_icons", "🎨 نص مع رسومات خطية بالأسفل (قلوب، ورود، شفاه)"},
};

// A font key has to exist here and in FONTS: require_key checks the choice against this list, then
// phrase looks the same key up there and throws if it finds nothing.
constexpr PromptOption FONT_OPTIONS[] = {
    {"diwani_thuluth", "✒️ خط الديواني والثلث الكلاسيكي الفاخر"},
    {"free_hand", "✏️ خط حر حديث مع حركات تشكيلية"},
    {"kufic", "📐 خط كوفي هندسي متناسق"},
    {"cursive_english", "🎀 خط إنجليزي متصل فاخر (Cursive Script)"},
};

// The order here is the order prompt_options and prompt_keys hand out, so it is also the order of
// the accepted keys in a PromptKeyError message.
constexpr PromptOption TEXTURE_OPTIONS[] = {
    {"gold_foil", "🪙 ذهبي معدني لامع بارز (Gold Foil)"},
    {"silver_chrome", "🥈 فضي كروم متلألئ (Chrome Silver)"},
    {"rose_gold", "🌸 ذهبي وردي لامع (Rose Gold Foil)"},
    {"holographic", "🦚 ألوان طيف ثلاثية الأبعاد (Holographic)"},
    {"matte_black", "🖤 أسود معتم فاخر (Matte Black)"},
};

// A style key is looked up in TEMPLATES and SUMMARIES for each prompt, and in
// STYLE_MATCHING_BACKGROUNDS when the background is "matching". A new style therefore needs an
// entry in all three, or assemble_prompt ends in a logic_error for it.
constexpr PromptOption STYLE_OPTIONS[] = {
    {"gold_calligraphy", "🌟 خط عربي ذهبي ثلاثي الأبعاد فاخر"},
    {"islamic_arabesque", "✨ إسلامي فاخر وزخارف أندلسية (عريق)"},
    {"cosmic_galaxy", "🌌 مجرة وفضاء ساحر (خيالي)"},
    {"watercolor_floral", "🌸 ألوان مائية وورود ناعمة (رومانسي)"},
    {"marble_gold", "💎 رخامي فاخر مع عروق ذهبية (أنيق)"},
    {"neon_glow", "⚡ نيون متوهج حديث (شبابي)"},
    {"cartoon_3d", "🎨 كارتون لطيف ثلاثي الأبعاد (للأطفال)"},
    {"botanical", "🌿 أوراق شجر بوهيمي ريفي (ناعم)"},
    {"sporty_carbon", "🏎️ رياضي ألياف الكربون (جريء)"},
    {"street_graffiti", "🔥 جرافيتي وفن الشارع (عصري)"},
};

// "matching" is a valid choice with no phrase of its own: assemble_prompt catches it before
// BACKGROUNDS is searched and uses the style's background instead.
constexpr PromptOption BACKGROUND_OPTIONS[] = {
    {"white", "⚪ خلفية بيضاء سادة (معزولة تماماً للطباعة)"},
    {"matching", "🎨 خلفية فنية متناسقة مع الستايل (تلقائي)"},
    {"black", "⬛ خلفية سوداء سادة دافئة"},
    {"marble", "💎 خلفية رخامية فاخرة مع عروق ذهبية"},
    {"wood", "🌲 خلفية عروق خشبية ريفية دافئة"},
    {"watercolor", "🌊 خلفية ألوان مائية ناعمة متداخلة"},
};

constexpr PromptOption ENGINE_OPTIONS[] = {
    {"gemini", "✨ Google Gemini (تصميم الصور)"},
    {"midjourney_v6", "🤖 Midjourney v6.0 (واقعي واحترافي)"},
    {"midjourney_v5", "🎨 Midjourney v5.2 (فني وجمالي)"},
    {"dalle_3", "🔮 DALL-E 3 (دقيق ومثالي للنصوص)"},
};

// These are fragments that land between commas in the templates, so they start in lower case and
// carry no closing full stop.
constexpr PromptPhrase LAYOUTS[] = {
    {"single_line", "the text is written exactly once, arranged neatly in a single horizontal "
     "line, flat horizontal composition, strictly no repeating text, no multi-row duplication"},
    {"multi_line", "the text is beautifully structured in a balanced multi-line layout, "
     "centered composition"},
    {"with_icons", "the text is written exactly once in elegant lines, accompanied by delicate "
     "minimalist line art drawings of a heart, flowers, and lips placed beneath the text as "
     "decorative gold graphic elements"},
};

// Templates may put adjectives right before the font, as in "in glowing {font}" or "in bold
// playful {font}", so an entry has to read as a noun phrase that can follow them.
constexpr PromptPhrase FONTS[] = {
    {"diwani_thuluth", "elegant classical Diwani and Thuluth style Arabic calligraphy"},
    {"free_hand", "modern artistic free-hand writing style with vocalization accents and swashes"},
    {"kufic", "structured geometric Kufic style Arabic calligraphy, clean sharp lines"},
    {"cursive_english", "luxurious flowing cursive English script, calligraphic brush lettering"},
};

// Templates lead into these with words such as "rendered with", "spray painted with" or "colors
// matching", so an entry has to be a noun phrase, not a full sentence.
constexpr PromptPhrase TEXTURES[] = {
    {"gold_foil", "glossy 3D metallic gold foil texture, elegant gold foil sheen"},
    {"silver_chrome", "shining 3D chrome silver texture, metallic silver sheen"},
    {"rose_gold", "glossy 3D metallic rose gold foil texture, elegant rose gold sheen"},
    {"holographic", "3D holographic and iridescent metallic texture, colorful shifting rainbow "
     "reflections"},
    {"matte_black", "luxury solid matte black material texture, premium matte finish"},
};

// There is no "matching" entry; looking that key up here would throw.
constexpr PromptPhrase BACKGROUNDS[] = {
    {"white", "set against a pure solid white background, clean flat white background, "
     "isolated design elements, no shadows"},
    {"black", "set against a solid rich black background"},
    {"marble", "set against a luxurious polished white marble background with dynamic gold veins"},
    {"wood", "set against a rustic dark wood plank texture background"},
    {"watercolor", "set against a soft pastel watercolor wash background with gentle color blends"},
};

// Keyed by style, not by background. With style "neon_glow" and background "matching", the prompt
// gets the wet brick wall from this table; with background "wood" the same style gets the planks
// from BACKGROUNDS.
constexpr PromptPhrase STYLE_MATCHING_BACKGROUNDS[] = {
    {"gold_calligraphy", "set against a rich dark black and navy blue marble background with "
     "subtle gold veins"},
    {"islamic_arabesque", "set against a rich deep emerald green and navy blue background with "
     "ornate gold patterns"},
    {"cosmic_galaxy", "set against a deep cosmic dark space background filled with distant "
     "nebulae and stars"},
    {"watercolor_floral", "set against a soft cream watercolor background with artistic paint "
     "splatters"},
    {"marble_gold", "set against a white and pink liquid marble background with gold veins"},
    {"neon_glow", "set against a dark wet brick wall background reflecting the neon lights"},
    {"cartoon_3d", "set against a solid soft pastel colored studio background"},
    {"botanical", "set against a warm terracotta and beige earth tone paper texture background"},
    {"sporty_carbon", "set against a dark black carbon fiber and grid background"},
    {"street_graffiti", "set against a rustic textured grey concrete wall with faint colorful "
     "paint drips"},
};

// The tokens must be spelled exactly as in the placeholder list of assemble_prompt, since an
// unknown one stays in the prompt as literal text. A template starts with a capital because two
// engines put it after a full stop, and ends without punctuation because the engine's text is
// appended starting with a comma.
constexpr PromptPhrase TEMPLATES[] = {
    {"gold_calligraphy", "Elegant calligraphy of the name/text '{name}', intricate calligraphy "
     "details in {font}, {layout}, rendered with {texture}, elegant sparkling particles "
     "floating around, {background}. Photorealistic, high-end commercial packaging design, "
     "professional 3D render, studio lighting, 8k resolution, octane render"},
    {"islamic_arabesque", "Luxurious Islamic arabesque style calligraphy of the name/text "
     "'{name}' in {font}, {layout}, rendered with {texture}, surrounded by beautiful gold "
     "geometric patterns, Islamic mandala art, {background}, soft dramatic lighting. "
     "Photorealistic, intricate details, octane render, 8k resolution"},
    {"cosmic_galaxy", "Dreamy cosmic galaxy typography of the name/text '{name}' in glowing "
     "{font}, {layout}, rendered with {texture}, surrounded by colorful swirling nebulas, "
     "sparkling space dust, cosmic stars. {background}. Magical fantasy aesthetic, vibrant "
     "color palette, highly detailed, octane render"},
    {"watercolor_floral", "Beautiful elegant calligraphy of the name/text '{name}' in {font}, "
     "{layout}, rendered with {texture}, surrounded by a delicate border of pastel watercolor "
     "flowers, roses, peonies, and eucalyptus leaves. {background}, warm gentle lighting. "
     "Charming, dreamy feminine aesthetic, high quality illustration, clean digital art"},
    {"marble_gold", "Modern elegant calligraphy of the name/text '{name}' in {font}, {layout}, "
     "rendered with {texture}, integrated into {background}. Polished glossy texture, "
     "high-end luxury fashion brand aesthetic. Clean flat lay layout, sleek, minimal, "
     "hyper-detailed, 8k resolution"},
    {"neon_glow", "Vibrant glowing neon sign showing the name/text '{name}' in {font}, "
     "{layout}, bright neon colors matching {texture}, {background}. Cyberpunk, synthwave "
     "aesthetic, dramatic dark atmosphere, highly detailed, octane render"},
    {"cartoon_3d", "Cute, friendly 3D cartoon style of the name/text '{name}' in bold playful "
     "{font}, {layout}, rendered with bubbly {texture}, Disney Pixar style, bright cheerful "
     "colors, soft clay render texture, studio lighting. {background}, high resolution, 3d "
     "rendering"},
    {"botanical", "Minimalist boho style name/text '{name}' in handwriting {font}, {layout}, "
     "rendered with {texture}, surrounded by dry palm leaves, pampas grass, and botanical "
     "line art illustrations. {background}, warm gentle lighting, aesthetic design. Clean "
     "vector art, vector print illustration"},
    {"sporty_carbon", "Bold aggressive modern calligraphy of the name/text '{name}' in sharp "
     "{font}, {layout}, rendered with metallic {texture}, neon orange trim accents. "
     "{background}, high-speed racing sports aesthetic. 3D render, sleek, detailed, sharp "
     "contrast, studio product shot"},
    {"street_graffiti", "Vibrant urban street art graffiti showing the name/text '{name}' in "
     "bold stylized {font}, {layout}, spray painted with {texture}, bright colorful drips, "
     "splatters. {background}. Gritty hip-hop culture aesthetic, energetic composition, crisp "
     "contrast, vector style illustration"},
};

// Only {name} is filled in here, so any other token would reach the reader in its braces. An entry
// may also leave the name out, as the first three do.
constexpr PromptPhrase SUMMARIES[] = {
    {"gold_calligraphy", "خط عربي ذهبي ثلاثي الأبعاد فاخر مع خلفية رخامية سوداء وحبيبات ذهبية "
     "عائمة."},
    {"islamic_arabesque", "خط إسلامي فاخر مزين بزخارف هندسية أندلسية ورسم ماندالا مذهب مع "
     "خلفية زمردية داكنة."},
    {"cosmic_galaxy", "خط متوهج بنقوش فضائية ومليء بالنجوم، يطفو في وسط سديم ملون ومجرة متوهجة "
     "باللون البنفسجي والأزرق."},
    {"watercolor_floral", "اسم '{name}' مكتوب بخط رومانسي محاط بورود وألوان مائية ناعمة وخلفية "
     "بيج هادئة."},
    {"marble_gold", "اسم '{name}' بخط عصري مدمج بخلفية رخامية بيضاء ووردية مع عروق ذهبية "
     "معدنية لامعة."},
    {"neon_glow", "لافتة نيون مضيئة للاسم '{name}' باللون الوردي والأزرق على خلفية جدار قرميدي "
     "مظلم."},
    {"cartoon_3d", "تصميم كرتوني لطيف ثلاثي الأبعاد للاسم '{name}' بألوان زاهية ومبهجة وملمس "
     "صلصال ناعم بأسلوب ديزني بيكسار."},
    {"botanical", "تصميم بوهيمي ناعم للاسم '{name}' بخط يدوي مع أوراق شجر جافة وخلفية ترابية "
     "دافئة."},
    {"sporty_carbon", "خط رياضي جريء للاسم '{name}' بملمس ألياف الكربون الفضي والبرتقالي "
     "النيوني وخلفية سباقات داكنة."},
    {"street_graffiti", "رسم جرافيتي عصري وجريء للاسم '{name}' بألوان متوهجة وتأثير بخاخ "
     "الرذاذ على جدار قرميدي واقعي."},
};

// Ties a list's enum value to its name in error messages and to its options. The span only views
// one of the constant arrays above, which live as long as the program, so copying a row is cheap
// and nothing has to be freed.
struct PromptListTable
{
    PromptList list;
    const char* name;
    std::span<const PromptOption> options;
};

// Rows are found by their enum value, not by position, so their order is free. A new PromptList
// value needs a row here before any function taking a list can serve it.
constexpr PromptListTable LISTS[] = {
    {PromptList::Layout, "layout", LAYOUT_OPTIONS},
    {PromptList::Font, "font", FONT_OPTIONS},
    {PromptList::Texture, "texture", TEXTURE_OPTIONS},
    {PromptList::Style, "style", STYLE_OPTIONS},
    {PromptList::Background, "background", BACKGROUND_OPTIONS},
    {PromptList::Engine, "engine", ENGINE_OPTIONS},
};

// The reference points into the constant LISTS table, so callers may keep it.
const PromptListTable& list_table(PromptList list)
{
    for (const PromptListTable& t : LISTS)
        if (t.list == list)
            return t;
    // Reached only for an enum value without a row, which is a programming error; hence
    // logic_error and not the PromptKeyError used for a bad key.
    throw std::logic_error("unknown prompt list");
}

// The key must be one of its list; a valid key missing from a phrase table would be a gap in the
// vocabulary, not the caller's mistake.
void require_key(PromptList list, const QString& key)
{
    // The comparison is exact: "Kufic" or "kufic " does not match "kufic". Nothing is trimmed or
    // folded to one case first.
    for (const PromptOption& o : list_table(list).options)
        if (key == QLatin1String(o.key))
            return;
    throw PromptKeyError(list, key);
}

// Returns the first match as a QString of its own. Keys are plain ASCII and can be compared as
// Latin-1, but the text is decoded as UTF-8 because the summaries are Arabic.
QString phrase(std::span<const PromptPhrase> table, const QString& key)
{
    for (const PromptPhrase& p : table)
        if (key == QLatin1String(p.key))
            return QString::fromUtf8(p.text);
    // assemble_prompt checks its keys with require_key before coming here, so for its calls this
    // means that an option list and a phrase table have drifted apart.
    throw std::logic_error("no phrase for key " + key.toStdString());
}

// Owns neither part: the token views a string literal and the value points to a string that must
// outlive the call to substitute.
struct Placeholder
{
    QLatin1String token;
    const QString* value;
};

// One pass over the template: what goes in is never scanned again, so braces or quotes in the
// operator's text stay as typed.
QString substitute(const QString& text, std::span<const Placeholder> placeholders)
{
    QString out;
    // Twice the template length is only a starting guess to save reallocations; the string still
    // grows when the values are longer.
    out.reserve(text.size() * 2);
    qsizetype i = 0;
    while (i < text.size()) {
        bool replaced = false;
        if (text.at(i) == u'{') {
            // The first match wins, but order does not matter for the tokens in use: each ends in
            // a brace, so none is the beginning of another.
            for (const Placeholder& p : placeholders) {
                if (QStringView(text).mid(i).startsWith(p.token)) {
                    // The value goes straight to the output and i jumps past the token in the
                    // template. For the text '{name}' in quotes with the name "{font}", i goes
                    // from 1 to 7, the closing quote is copied next, and the result is '{font}',
                    // not the font phrase.
                    out += *p.value;
                    i += p.token.size();
                    replaced = true;
                    break;
                }
            }
        }
        // Covers ordinary characters and a brace that opens no known token. Copying it and moving
        // on by one is also what guarantees that the loop ends.
        if (!replaced)
            out += text.at(i++);
    }
    return out;
}

// The prompt is pasted as one line (a generator's command box sends on a line break), and the
// entry it comes from takes pasted text as it is; so a line break inside the name or the product
// label goes in as a space, "\r\n" counting as one.
QString one_line(const QString& text)
{
    // The result is never longer than the input, since a character yields at most one character,
    // so this reservation is enough.
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        const bool line_break = c == u'\n' || c == u'\r' || c == u'\v' || c == u'\f'
                                || c == QChar(0x85) || c == QChar::LineSeparator
                                || c == QChar::ParagraphSeparator;
        if (!line_break) {
            out += c;
            continue;
        }
        // For "a\r\nb" the '\r' at index 1 sees the '\n' at index 2, skips it and adds one space,
        // giving "a b". Two separate breaks such as "\n\n" still give two spaces. The length test
        // keeps a '\r' at the very end from reading past the string.
        if (c == u'\r' && i + 1 < text.size() && text.at(i + 1) == u'\n')
            ++i;
        out += u' ';
    }
    return out;
}

// Sides up to this many tenths of a centimetre stay exact whole numbers in a double (exact to
// 2^53) and in the integer division; no product comes anywhere near, so a larger size can only
// come from a damaged file.
constexpr double MAX_RATIO_TENTHS = 1e15;

}  // namespace

// The span views a constant table, so it stays valid for the whole run. An enum value without a
// row in LISTS throws.
std::span<const PromptOption> prompt_options(PromptList list) { return list_table(list).options; }
const char* prompt_list_name(PromptList list) { return list_table(list).name; }

QStringList prompt_keys(PromptList list)
{
    QStringList keys;
    for (const PromptOption& o : prompt_options(list))
        keys << QString::fromLatin1(o.key);
    return keys;
}

// The base class is constructed before the members, so the message is built from the parameters.
// All three values go into one arg call, which fills the markers in a single pass: a key that
// itself contains "%3" is shown as it was given. For font key "serif" the text reads: unknown font
// key "serif" (accepts diwani_thuluth, free_hand, kufic, cursive_english).
PromptKeyError::PromptKeyError(PromptList list_, const QString& key_)
    : VantorelError(QStringLiteral("unknown %1 key \"%2\" (accepts %3)")
                        .arg(QLatin1String(prompt_list_name(list_)), key_,
                             prompt_keys(list_).join(QStringLiteral(", ")))),
      list(list_), key(key_)
{
}

// These accessors expose the tables as read-only views without copying. They let outside code
// compare phrase keys with the option lists, a match that is otherwise tested only when a prompt
// is assembled.
std::span<const PromptPhrase> layout_phrases() { return LAYOUTS; }
std::span<const PromptPhrase> font_phrases() { return FONTS; }
std::span<const PromptPhrase> texture_phrases() { return TEXTURES; }
std::span<const PromptPhrase> background_phrases() { return BACKGROUNDS; }
std::span<const PromptPhrase> style_matching_backgrounds() { return STYLE_MATCHING_BACKGROUNDS; }
std::span<const PromptPhrase> style_templates() { return TEMPLATES; }
std::span<const PromptPhrase> style_summaries() { return SUMMARIES; }

QString get_simplified_ratio(double width_cm, double height_cm)
{
    // Tenths of a centimetre: finer than any product is cut, coarse enough that 25.76 x 9.5
    // reduces to a ratio a generator accepts. nearbyint under the default rounding mode sends
    // halves to the even neighbour.
    const double w_tenths = std::nearbyint(width_cm * 10);
    const double h_tenths = std::nearbyint(height_cm * 10);
    // Has to run before the casts below, because converting a double that does not fit into an
    // integer is undefined. Infinity fails the upper limit. A tiny negative such as -0.04 rounds
    // to minus zero, passes, and becomes 0.
    const auto usable = [](double t) { return t >= 0 && t <= MAX_RATIO_TENTHS; };   // NaN fails
    // Two zero sides are refused because their greatest common divisor is 0 and the division would
    // fail. One zero side is no problem for the division: the divisor is then the other side,
    // which is above zero.
    if (!usable(w_tenths) || !usable(h_tenths) || (w_tenths == 0 && h_tenths == 0))
        return QStringLiteral("1:1");
    const auto w = static_cast<std::int64_t>(w_tenths);
    const auto h = static_cast<std::int64_t>(h_tenths);
    const std::int64_t g = std::gcd(w, h);
    return QString::number(w / g) + u':' + QString::number(h / g);
}

// Turns one set of choices into the prompt and its Arabic summary: check the keys, fetch the
// phrases, fill the style's template, then wrap it in the wording of the chosen engine. It keeps
// no state, so the same choices give the same result.
PromptResult assemble_prompt(const PromptChoices& c)
{
    // All six keys are checked before any text is built, and the first bad one in this order is
    // the one reported. The engine check matters most, since the last engine branch below takes
    // any key the first two did not.
    require_key(PromptList::Layout, c.layout);
    require_key(PromptList::Font, c.font);
    require_key(PromptList::Texture, c.texture);
    require_key(PromptList::Style, c.style);
    require_key(PromptList::Background, c.background);
    require_key(PromptList::Engine, c.engine);

    // Trimming comes first so that line breaks at the ends disappear; the other way round they
    // would already be spaces when one_line returned them. "\na\nb\n" becomes "a b".
    const QString trimmed = one_line(c.name.trimmed());
    // A name that is empty or only whitespace becomes a visible marker, so the prompt is still
    // complete and the user can see where the name belongs.
    const QString name = trimmed.isEmpty() ? QStringLiteral("[Name]") : trimmed;
    const QString font = phrase(FONTS, c.font);
    const QString layout = phrase(LAYOUTS, c.layout);
    const QString texture = phrase(TEXTURES, c.texture);
    // "matching" lets the style bring its own background.
    const QString background = c.background == QLatin1String("matching")
                                   ? phrase(STYLE_MATCHING_BACKGROUNDS, c.style)
                                   : phrase(BACKGROUNDS, c.background);
    // The entries hold the addresses of the local strings above, so those must stay alive and in
    // place until substitute has returned.
    const Placeholder placeholders[] = {
        {QLatin1String("{name}"), &name},       {QLatin1String("{font}"), &font},
        {QLatin1String("{layout}"), &layout},   {QLatin1String("{texture}"), &texture},
        {QLatin1String("{background}"), &background},
    };
    const QString style_part = substitute(phrase(TEMPLATES, c.style), placeholders);

    const bool has_product = c.product.has_value();
    QString label_ar;
    // This default serves the Gemini and DALL-E texts when there is no product; with one, the
    // product's size replaces it.
    QString ar_str = QStringLiteral("1:1");
    if (has_product) {
        // The trim here only tests for a blank label, which is replaced by a general Arabic word
        // for the product. Any other label goes through one_line untrimmed, so spaces around it
        // are kept.
        label_ar = c.product->label_ar.trimmed().isEmpty() ? QStringLiteral("المنتج")
                                                           : one_line(c.product->label_ar);
        ar_str = get_simplified_ratio(c.product->width_cm, c.product->height_cm);
    }

    // Every engine is told twice over that the result is the flat print file, not a picture of
    // the product: left alone, generators love to show a mug on a table.
    QString prompt;
    // Gemini gets the ratio as prose at the front instead of as a parameter. The product's shape
    // plays no part in this branch or the next.
    if (c.engine == QLatin1String("gemini")) {
        prompt = "A high-quality 2D digital print design with an aspect ratio of " + ar_str + ". "
                 + style_part
                 + (has_product
                        ? ", flat 2D graphic design template for printing on " + label_ar
                              + ". Pure flat 2D vector-style sublimation artwork. Avoid generating "
                                "any 3D mockups, cup/mug displays, or physical models. Only output "
                                "the raw 2D print file."
                        : QStringLiteral(", pure flat 2D digital printing asset. No 3D mockups, no "
                                         "product showcases, isolated flat layout."));
    } else if (c.engine == QLatin1String("dalle_3")) {
        prompt = "A high-quality 2D digital print design with aspect ratio equivalent to " + ar_str
                 + ". " + style_part
                 + (has_product
                        ? ", flat 2D graphic design template for printing on " + label_ar
                              + ". Pure flat 2D template. No 3D model, no product mockup, no "
                                "shadows, no cup or bottle presentation, isolated flat graphic."
                        : QStringLiteral(", pure flat 2D digital printing asset, no 3D mockups, no "
                                         "cup or bottle showcases, isolated flat layout."));
    } else {
        // Midjourney takes its exclusions and the ratio as parameters (--no, then --ar); the
        // version and stylize parameters always come last. Only here does the shape matter: a
        // wrap-around product is asked for as one rectangular sheet.
        QString suffix_part;
        // This test must stay ahead of the shape test, because c.product may not be dereferenced
        // when it is empty. Without a product there is no size either, so the ratio is written out
        // as 1:1.
        if (!has_product)
            suffix_part = QStringLiteral(", clean flat layout, professional 2D digital printing "
                                         "asset, no 3D mockup --no mockup, cup, mug, bottle, "
                                         "showcase --ar 1:1");
        else if (c.product->shape == QLatin1String("cylindrical"))
            suffix_part = ", flat 2D sublimation wrap design template for " + label_ar
                          + ", flat 2D rectangular print sheet, no 3D mockup, no cup mockup, no "
                            "bottle model, no product showcase, isolated flat layout --no mockup, "
                            "mug, cup, bottle, 3d render, product model, showcase --ar "
                          + ar_str;
        else
            suffix_part = ", flat 2D sublimation printing graphic template for " + label_ar
                          + ", flat 2D graphic design, no 3D mockup, no product mockup, no "
                            "showcase model, isolated flat layout --no mockup, mug, cup, bottle, "
                            "3d render, product model, showcase --ar "
                          + ar_str;
        // With the engine already checked, the second case can only be "midjourney_v5". The
        // leading space is needed because suffix_part ends in the ratio: a 20 x 10 product on v6
        // ends in "--ar 2:1 --v 6.0 --style raw --stylize 150".
        const QString engine_suffix = c.engine == QLatin1String("midjourney_v6")
                                          ? QStringLiteral(" --v 6.0 --style raw --stylize 150")
                                          : QStringLiteral(" --v 5.2 --stylize 250");
        prompt = style_part + suffix_part + engine_suffix;
    }

    // The summary receives the same cleaned name as the prompt, including the "[Name]" marker when
    // none was entered.
    const Placeholder name_only[] = {{QLatin1String("{name}"), &name}};
    return {prompt, substitute(phrase(SUMMARIES, c.style), name_only)};
}

}  // namespace vantorel
