// SPDX-License-Identifier: AGPL-3.0-or-later
// vantorel-cli prompt [--name TEXT] [--layout K] [--font K] [--texture K] [--style K]
//                     [--background K] [--engine K] [--product PRESET_KEY]
// The generator's prompt on the first line of stdout, its Arabic summary on the second.
#include "cli/cli.h"
#include "cli/cli_common.h"
#include "core/store/presets.h"
#include "core/prompt/prompt.h"

namespace vantorel {

namespace {

// Builds a text prompt for an image generator from keys given on the command line and prints it,
// followed by its summary. run_prompt starts from the defaults that PromptChoices carries,
// overwrites the fields named by options, checks each list field against prompt_keys, and only
// then has product_for look up a preset. The two small text helpers at the top put the valid keys
// into the error messages, so a wrong key is answered with the choices.
QString accepts(const QStringList& keys)
{
    return " (accepts " + (keys.isEmpty() ? QStringLiteral("none: no product presets") : keys.join(", "))
           + ")";
}

// Used for the list options and for --product alike, giving for example: unknown --font key \"x\"
// (accepts a, b).
QString unknown_key(const QString& option, const QString& key, const QStringList& keys)
{
    return "unknown " + option + " key \"" + key + "\"" + accepts(keys);
}

// Products only, as the generator window lists them: a sheet is not something a name is
// designed for.
PromptProduct product_for(const QString& key)
{
    // Runs before the presets are loaded, as in the presets commands. A prompt without --product
    // never gets here and does not read the store.
    _init_user_data();
    const PresetMap presets = load_presets();
    QStringList product_keys;
    for (const auto& [k, p] : product_presets(presets))
        product_keys << k;
    // Looked up among all presets and not just the products, so that the key of a sheet gets its
    // own message and is not called unknown.
    const Preset* p = presets.find(key);
    if (p && p->is_sheet)
        throw UsageError(
            ("--product " + key + " is a sheet, not a product" + accepts(product_keys)).toStdString());
    if (!p)
        throw UsageError(unknown_key("--product", key, product_keys).toStdString());
    return {p->label_ar, p->width_cm.value, p->height_cm.value, p->shape};
}

int run_prompt(const QStringList& argv)
{
    ArgReader args(argv);
    PromptChoices choices;
    // The name first, so that a name which reads like an option is still the name.
    choices.name = args.value("--name").value_or(QString());
    struct ListArg { PromptList list; QString* field; };
    // Each list is paired with the address of its field in choices, so one loop can fill the
    // fields and another check them. The pointers hold only as long as choices stays in place.
    const ListArg lists[] = {
        {PromptList::Layout, &choices.layout},   {PromptList::Font, &choices.font},
        {PromptList::Texture, &choices.texture}, {PromptList::Style, &choices.style},
        {PromptList::Background, &choices.background}, {PromptList::Engine, &choices.engine},
    };
    // prompt_help builds its option names from the same function, so the help and the parser agree
    // on the spelling.
    const auto option_of = [](PromptList list) {
        return QString("--") + prompt_list_name(list);
    };
    // An option that is absent leaves the default in its field.
    for (const ListArg& a : lists)
        if (const std::optional<QString> v = args.value(option_of(a.list)))
            *a.field = *v;
    const std::optional<QString> product_key = args.value("--product");
    if (!args.positionals().isEmpty())
        throw UsageError("prompt takes no positional arguments");
    // Runs after all options are read and also checks the fields left at their defaults, so a
    // default missing from its list would be refused too.
    for (const ListArg& a : lists) {
        const QStringList keys = prompt_keys(a.list);
        if (!keys.contains(*a.field))
            throw UsageError(unknown_key(option_of(a.list), *a.field, keys).toStdString());
    }
    if (product_key)
        choices.product = product_for(*product_key);

    const PromptResult result = assemble_prompt(choices);
    out_line(result.prompt);
    out_line(result.summary);
    return 0;
}

CliHelp prompt_help()
{
    CliHelp help;
    help.summary = "a text prompt for an outside AI image generator, with its Arabic summary";
    help.description =
        "The prompt generator's prompt for a name or calligraphy design: the prompt on the first "
        "line of stdout, its Arabic summary on the second. Nothing is sent anywhere.";
    const PromptChoices defaults;
    // Must have the order and length of PROMPT_LISTS, because the loop below uses one index for
    // both. A list added there without a pointer here would read past the end of this array.
    const QString* const default_of[] = {&defaults.layout, &defaults.font, &defaults.texture,
                                         &defaults.style, &defaults.background, &defaults.engine};
    help.options.push_back({"--name TEXT", "the name or text to design, as typed (default: none, "
                                           "the prompt says [Name])"});
    for (std::size_t i = 0; i < std::size(PROMPT_LISTS); ++i) {
        const PromptList list = PROMPT_LISTS[i];
        const QStringList keys = prompt_keys(list);
        help.options.push_back({QString("--") + prompt_list_name(list) + " K",
                                "one of " + keys.join(", ") + " (default " + *default_of[i] + ")",
                                CliValues::Words, keys});
    }
    help.options.push_back({"--product PRESET_KEY", "size the prompt for this product preset, not "
                                                    "a sheet (default: none, a square prompt)",
                            CliValues::ProductKeys});
    return help;
}

const CliRegistrar registrar({"prompt",
                              "prompt [--name TEXT] [--layout K] [--font K] [--texture K] [--style K] "
                              "[--background K] [--engine K] [--product PRESET_KEY]",
                              run_prompt, false, prompt_help});
}  // namespace

}  // namespace vantorel
