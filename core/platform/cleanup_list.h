// SPDX-License-Identifier: AGPL-3.0-or-later
#pragma once
// Inside the platform layer: the signal handlers' walk over the listed temporary files.

namespace vantorel::platform {

// Calls use(path) for every listed file. Async-signal-safe as long as `use` is.
void for_each_tracked_file(void (*use)(const char* path));

}  // namespace vantorel::platform
