#include "ui/tools/registry.h"

#include "ui/tools/multi_layout/multi_layout_window.h"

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
