// SPDX-License-Identifier: AGPL-3.0-or-later
#pragma once
// The folders a command-line run of the hostile-input tests works in.
#include "tests/support/fixtures.h"
#include "tests/support/print_output.h"

namespace vantorel {

// Inputs, outputs, user data and a temporary folder of the run's own (TMPDIR), so that whatever
// a failed run leaves behind can be counted there.
struct CliFolders
{
    TempDir dir;        // inputs; the path holds a space and Arabic letters
    TempDir out_dir;    // outputs
    TempDir tmp;        // the temporary folder the command sees
    TempDir app_data;
    ScopedEnv tmpdir{"TMPDIR", tmp.path().toUtf8()};
};

}  // namespace vantorel
