#include "core/platform/platform.h"

#include <filesystem>

namespace platform {

std::string executable_dir()
{
    std::error_code ec;
    const auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec)
        return std::filesystem::current_path(ec).string();
    return exe.parent_path().string();
}

}  // namespace platform
