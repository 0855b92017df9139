// SPDX-License-Identifier: AGPL-3.0-or-later
#include "ui/tools/registry.h"

#include "ui/tools/about/about_dialog.h"
#include "ui/tools/guide/print_guide_dialog.h"
#include "ui/tools/maintenance/printer_maintenance_dialog.h"
#include "ui/tools/multi_layout/multi_layout_window.h"
#include "ui/tools/pdf_nup/pdf_nup_window.h"
#include "ui/tools/poster/poster_window.h"
#include "ui/tools/presets/preset_manager_dialog.h"
#include "ui/tools/prompt/prompt_generator_dialog.h"

#include <vector>

namespace vantorel {

namespace {

// Ties each tool to its name and to a function that creates its window. All four lookups scan the
// one table from entries(), so a single row there serves naming, parsing, listing and creation.
// The template turns a window class into a factory; no window is constructed until that factory is
// called with a parent.
template <typename Window>
[[maybe_unused]] ToolFactory make()
{
    return [](QWidget* parent) -> std::unique_ptr<QDialog> { return std::make_unique<Window>(parent); };
}

struct Entry
{
    Tool tool;
    const char* name;
    ToolFactory factory;
};

// One line per tool window: {Tool::X, "name", make<XWindow>()}, in the buttons' order.
const std::vector<Entry>& entries()
{
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid.
    static const std::vector<Entry> table = {
        {Tool::MultiLayout, "multi-layout", make<MultiLayoutWindow>()},
        {Tool::PdfNup, "pdf-nup", make<PdfNupWindow>()},
        {Tool::Poster, "poster", make<PosterWindow>()},
        {Tool::PromptGenerator, "prompt", make<PromptGeneratorDialog>()},
        {Tool::PresetManager, "presets", make<PresetManagerDialog>()},
        {Tool::PrintGuide, "guide", make<PrintGuideDialog>()},
        {Tool::PrinterMaintenance, "maintenance", make<PrinterMaintenanceDialog>()},
        {Tool::About, "about", make<AboutDialog>()},
    };
    return table;
}

}  // namespace

QString tool_name(Tool tool)
{
    for (const Entry& e : entries())
        if (e.tool == tool)
            return QString::fromLatin1(e.name);
    return {};
}

// The match is exact and case-sensitive: "poster" finds its tool, "Poster" gives nullopt.
std::optional<Tool> tool_named(const QString& name)
{
    for (const Entry& e : entries())
        if (name == QLatin1String(e.name))
            return e.tool;
    return std::nullopt;
}

QStringList tool_names()
{
    QStringList names;
    for (const Entry& e : entries())
        names << QString::fromLatin1(e.name);
    return names;
}

ToolFactory tool_factory(Tool tool)
{
    for (const Entry& e : entries())
        if (e.tool == tool)
            return e.factory;
    // Callers must test the result first, since calling an empty std::function throws
    // std::bad_function_call.
    return {};
}

}  // namespace vantorel
