// SPDX-License-Identifier: AGPL-3.0-or-later
#pragma once
// What every fuzz target needs once: an offscreen GUI application (image plug-ins, fonts), a
// user data folder of its own with the template presets, and files to hand inputs over in, for
// the readers that take a path.
#include <QString>

#include <cstddef>
#include <cstdint>

namespace vantorel::fuzz {

// From LLVMFuzzerInitialize. Also reads one small image of every kind, so that plug-ins loaded
// on first use are not taken for memory leaked by the first input.
void start(int* argc, char*** argv);

// Writes the input to `name` in the target's temporary folder (the same file every run) and
// returns its path.
QString write_input(const std::uint8_t* data, std::size_t size, const QString& name);

// The target's temporary folder.
QString work_dir();

}  // namespace vantorel::fuzz
