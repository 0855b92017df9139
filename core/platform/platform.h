#pragma once
// The operating system's side: the program's own location, printers, and child processes.
// Plain C++ without Qt, so the Windows implementation compiles with mingw on any machine.
#include <string>

namespace platform {

// Folder holding the running executable (UTF-8), without a trailing separator.
std::string executable_dir();

}  // namespace platform
