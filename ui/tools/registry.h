// SPDX-License-Identifier: AGPL-3.0-or-later
#pragma once
// The tools the main window opens from its two rows of buttons. Each tool window registers its
// factory in registry.cpp; the main window asks here instead of knowing every tool's class.
#include <QDialog>

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

namespace vantorel {

enum class Tool {
    MultiLayout,
    PdfNup,
    Poster,
    PromptGenerator,
    PresetManager,
    PrintGuide,
    PrinterMaintenance,
    About,
};

using ToolFactory = std::function<std::unique_ptr<QDialog>(QWidget* parent)>;

// The factory of a tool, or an empty function for a tool that has not arrived yet.
ToolFactory tool_factory(Tool tool);

// The tool's name on the command line (`vantorel --tool NAME`) and in the menu entry's actions:
// "multi-layout", "pdf-nup", "poster", "presets", "maintenance", "guide", "prompt".
QString tool_name(Tool tool);
std::optional<Tool> tool_named(const QString& name);
QStringList tool_names();   // in the order of the main window's buttons

}  // namespace vantorel
