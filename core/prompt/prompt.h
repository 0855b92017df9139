// SPDX-License-Identifier: AGPL-3.0-or-later
#pragma once
// Text prompts for outside AI image generators (Google Gemini, Midjourney, DALL-E), asking for a
// flat, print-ready design of a name or short phrase, plus a one-sentence Arabic description of
// the idea for the operator. Pure text work: no files, no state, recomputed from scratch on every
// change. The option keys are the vocabulary shared by the generator window and vantorel-cli.
#include "core/base/errors.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <span>

namespace vantorel {

// One choice of an option list: its key and the Arabic text the generator window lists it by.
// Both are UTF-8.
struct PromptOption
{
    const char* key;
    const char* display_text;
};

// The generator's option lists, each in display order; the first option is the initial choice.
enum class PromptList { Layout, Font, Texture, Style, Background, Engine };
inline constexpr PromptList PROMPT_LISTS[] = {PromptList::Layout,  PromptList::Font,
                                              PromptList::Texture, PromptList::Style,
                                              PromptList::Background, PromptList::Engine};

std::span<const PromptOption> prompt_options(PromptList list);
// "layout", "font", "texture", "style", "background", "engine".
const char* prompt_list_name(PromptList list);
// The keys of a list in display order.
QStringList prompt_keys(PromptList list);

// A key that is not in its list; names the list and the keys it accepts.
class PromptKeyError : public VantorelError
{
public:
    PromptKeyError(PromptList list, const QString& key);
    PromptList list;
    QString key;
};

// One row of a phrase table: an option key and its English phrase (or template, or Arabic
// summary), UTF-8.
struct PromptPhrase
{
    const char* key;
    const char* text;
};

// The seven phrase tables; each holds exactly one row for every key of its list.
std::span<const PromptPhrase> layout_phrases();        // layout key -> phrase
std::span<const PromptPhrase> font_phrases();          // font key -> phrase
std::span<const PromptPhrase> texture_phrases();       // texture key -> phrase
std::span<const PromptPhrase> background_phrases();    // every background key but "matching"
std::span<const PromptPhrase> style_matching_backgrounds();  // style key -> its own background
// Style key -> template holding {name}, {font}, {layout}, {texture} and {background} once each.
std::span<const PromptPhrase> style_templates();
// Style key -> Arabic summary; "{name}" stands for the name where the summary mentions it.
std::span<const PromptPhrase> style_summaries();

// The product the design is for, as plain values from its preset.
struct PromptProduct
{
    QString label_ar;               // blank: "المنتج" goes in its place
    double width_cm = 0.0;
    double height_cm = 0.0;
    QString shape = QStringLiteral("rectangular");   // or "cylindrical": a wrap-around print
};

// Every choice of one assembly; the defaults are the generator's initial choices.
struct PromptChoices
{
    QString name;                   // as typed; surrounding white space is ignored, blank is "[Name]"
    QString layout = QStringLiteral("single_line");
    QString font = QStringLiteral("diwani_thuluth");
    QString texture = QStringLiteral("gold_foil");
    QString style = QStringLiteral("gold_calligraphy");
    QString background = QStringLiteral("white");
    QString engine = QStringLiteral("gemini");
    std::optional<PromptProduct> product;   // none: a square, product-free prompt
};

struct PromptResult
{
    // English, one line: the name and the product label go in as they are, except that a line
    // break inside them becomes a space.
    QString prompt;
    QString summary;   // Arabic, one sentence
};

// The prompt for the chosen engine and the style's Arabic summary. Throws PromptKeyError for a
// key outside its list.
PromptResult assemble_prompt(const PromptChoices& choices);

// The product's aspect ratio in whole tenths of a centimetre, reduced: "40:19" for 20 x 9.5.
// Each side is rounded to tenths with halves to the even neighbour (8.25 -> 82). A side of 0
// tenths gives "0:1" or "1:0"; when there is no ratio at all (both sides 0 tenths, or a side that
// is negative, not finite or beyond any product's size) the result is "1:1", as without a
// product, so the prompt never asks for a degenerate picture.
QString get_simplified_ratio(double width_cm, double height_cm);

}  // namespace vantorel
