// vantorel-cli presets: key, tab, label, tab, WxH in dimension text, in file order.
#include "cli/cli.h"
#include "cli/cli_common.h"
#include "core/store/presets.h"

namespace vantorel {

namespace {

int run_presets(const QStringList& argv)
{
    ArgReader args(argv);
    if (!args.positionals().isEmpty())
        throw UsageError("presets takes no arguments");
    _init_user_data();
    for (const auto& [key, p] : load_presets())
        out_line(key + '\t' + p.label_ar + '\t' + dimension_text(p.width_cm) + QChar(0x00D7)
                 + dimension_text(p.height_cm));
    return 0;
}

const CliRegistrar registrar({"presets", "presets", run_presets, false});
}  // namespace

}  // namespace vantorel
