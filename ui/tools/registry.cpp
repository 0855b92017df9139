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

template <typename Window>
[[maybe_unused]] ToolFactory make()
{
    return [](QWidget* parent) -> std::unique_ptr<QDialog> { return std::make_unique<Window>(parent); };
}

struct Entry
{
    Tool tool;
    ToolFactory factory;
};

// One line per tool window: {Tool::X, make<XWindow>()}.
const std::vector<Entry>& entries()
{
    static const std::vector<Entry> table = {
        {Tool::MultiLayout, make<MultiLayoutWindow>()},
        {Tool::PdfNup, make<PdfNupWindow>()},
        {Tool::Poster, make<PosterWindow>()},
        {Tool::PromptGenerator, make<PromptGeneratorDialog>()},
        {Tool::PresetManager, make<PresetManagerDialog>()},
        {Tool::PrintGuide, make<PrintGuideDialog>()},
        {Tool::PrinterMaintenance, make<PrinterMaintenanceDialog>()},
        {Tool::About, make<AboutDialog>()},
    };
    return table;
}

}  // namespace

ToolFactory tool_factory(Tool tool)
{
    for (const Entry& e : entries())
        if (e.tool == tool)
            return e.factory;
    return {};
}

}  // namespace vantorel
