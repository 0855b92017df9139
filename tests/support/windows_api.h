// SPDX-License-Identifier: AGPL-3.0-or-later
#pragma once
// <windows.h> as the tests include it, on Windows only: without its min and max macros (they break
// std::min and Qt's headers) and without the parts no test uses.
#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#endif
