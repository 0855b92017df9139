// SPDX-License-Identifier: AGPL-3.0-or-later
// vantorel-cli presets: key, tab, label, tab, WxH in dimension text, in file order.
// presets add / presets remove change the store as the preset manager's form does.
#include "cli/cli.h"
#include "cli/cli_common.h"
#include "core/base/errors.h"
#include "core/store/preset_edit.h"
#include "core/store/presets.h"

namespace vantorel {

namespace {

// A number of the form's range; anything else is a wrong command line, caught before the store
// is even opened so that nothing is written.
double dimension_arg(const QString& text, const QString& option)
{
    const double v = parse_double(text, option);
    // The bounds in the message are written out by hand, while the test is in
    // is_valid_dimension_cm; a change of range must reach both. For a round product it is the
    // diameter that is tested here, not the unrolled width.
    if (!is_valid_dimension_cm(v))
        throw UsageError((option + " must be between 0.1 and 200: " + text).toStdString());
    return v;
}

int run_list(ArgReader& args)
{
    if (!args.positionals().isEmpty())
        throw UsageError("presets takes no arguments");
    _init_user_data();
    for (const auto& [key, p] : load_presets())
        out_fields({key, p.label_ar, dimension_text(p.width_cm) + QChar(0x00D7) + dimension_text(p.height_cm)});
    return 0;
}

int run_add(ArgReader& args)
{
    const std::optional<QString> width = args.value("--width");
    const std::optional<QString> diameter = args.value("--diameter");
    const std::optional<QString> height = args.value("--height");
    PresetEntry entry;
    entry.orientation_locked = !args.flag("--flexible");
    entry.is_sheet = args.flag("--sheet");
    const QStringList rest = args.positionals();   // "add" NAME
    if (rest.size() != 2)
        throw UsageError("presets add takes one NAME");
    entry.name = label_from_name(rest.at(1));
    if (entry.name.isEmpty())
        throw UsageError("the name is blank");
    if (width.has_value() == diameter.has_value())
        throw UsageError("give either --width or --diameter");
    if (!height)
        throw UsageError("give --height");
    entry.round = diameter.has_value();
    entry.width_value = entry.round ? dimension_arg(*diameter, "--diameter") : dimension_arg(*width, "--width");
    entry.height_cm = dimension_arg(*height, "--height");

    _init_user_data();
    // The key is found free in the list as it is under the lock, so twenty adds at once give
    // twenty keys and twenty records.
    const Preset record = preset_from_entry(entry);
    QString key;
    change_presets(presets_path(), [&](PresetMap& presets) { key = add_preset(presets, record); });
    out_line(key);
    return 0;
}

int run_remove(ArgReader& args)
{
    const QStringList rest = args.positionals();   // "remove" KEY
    if (rest.size() != 2)
        throw UsageError("presets remove takes one KEY");
    const QString& key = rest.at(1);
    _init_user_data();
    change_presets(presets_path(), [&](PresetMap& presets) {
        if (!remove_preset(presets, key))   // thrown before anything is written
            throw VantorelError(presets_path() + ": no preset with the key " + key);
    });
    return 0;
}

int run_presets(const QStringList& argv)
{
    ArgReader args(argv);
    // Only the very first word picks the sub-command, so options must follow it. value(0) gives an
    // empty string when there are no arguments, and that leads to the list.
    const QString sub = argv.value(0);
    if (sub == "add")
        return run_add(args);
    if (sub == "remove")
        return run_remove(args);
    return run_list(args);
}

CliHelp presets_help()
{
    CliHelp help;
    help.summary = "list, add or remove the product and sheet sizes";
    help.description =
        "Without a sub-command: every preset in file order, one per line: key, tab, Arabic label, "
        "tab, width\u00d7height in centimetres.\n\n"
        "add and remove change the list exactly as the program's product manager does, saved at "
        "once; every other record stays as it was. add prints the new key; a key already in use "
        "gets the next free _2, _3, ... suffix. A damaged list is an error naming the file and is "
        "never rewritten. Programs changing the list at once take turns (presets.json.lock beside "
        "it); a change waits at most 10 s for the others.";
    help.options = {
        {"add NAME", "add a preset named NAME (not blank), appended at the end"},
        {"remove KEY", "delete the preset with this key; an unknown key is an error",
         CliValues::PresetKeys},
        {"--width W", "with add: the width in centimetres, 0.1 to 200, stored to two decimals"},
        {"--diameter D", "with add, instead of --width: a round product's diameter in "
                         "centimetres, 0.1 to 200, stored as its unrolled width"},
        {"--height H", "with add: the height in centimetres, 0.1 to 200"},
        {"--flexible", "with add: the size may turn to match a design's orientation (default: "
                       "locked)"},
        {"--sheet", "with add: a sheet to print on, not a product (default: a product)"},
    };
    return help;
}

const CliRegistrar registrar({"presets",
                              "presets [add NAME (--width W | --diameter D) --height H [--flexible] "
                              "[--sheet] | remove KEY]",
                              run_presets, false, presets_help});
}  // namespace

}  // namespace vantorel
