// SPDX-License-Identifier: AGPL-3.0-or-later
#pragma once
// Which vector instructions the hot loops may use. The AVX2 loops compute exactly what the plain
// loops do, only faster; they run where the processor and the operating system support them,
// unless the plain loops are forced (tests compare the two bit for bit).

// The AVX2 loops are compiled on x86 with GCC and Clang (for each such function's target alone,
// marked VANTOREL_AVX2_FUNCTION) and with MSVC (whose intrinsics need no flag); where
// VANTOREL_X86_SIMD is defined they exist, and use_avx2() says whether they run.
#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
#include <immintrin.h>
#define VANTOREL_X86_SIMD 1
#define VANTOREL_AVX2_FUNCTION __attribute__((target("avx2")))
#elif defined(_MSC_VER) && (defined(_M_X64) || defined(_M_IX86))
#include <immintrin.h>
#define VANTOREL_X86_SIMD 1
#define VANTOREL_AVX2_FUNCTION
#endif

namespace vantorel {

// True when the AVX2 loops are compiled in, the machine runs them and they are not switched off.
bool use_avx2();

// Whether this build and this machine can run the AVX2 loops at all, whatever the switch says.
bool avx2_available();

// Forces the plain loops for the whole process (or allows the AVX2 ones again). Safe to call
// from any thread; loops already running finish as they started.
void force_plain_loops(bool force);

}  // namespace vantorel
