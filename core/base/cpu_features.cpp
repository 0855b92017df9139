// SPDX-License-Identifier: AGPL-3.0-or-later
#include "core/base/cpu_features.h"

#include <atomic>

#if defined(_MSC_VER) && (defined(_M_X64) || defined(_M_IX86))
#include <intrin.h>
#include <immintrin.h>
#endif

namespace vantorel {

namespace {

std::atomic<bool> plain_forced{false};

bool detect_avx2()
{
#if defined(__AVX2__)
    return true;   // built for AVX2 machines only
#elif defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
    return __builtin_cpu_supports("avx2");
#elif defined(_MSC_VER) && (defined(_M_X64) || defined(_M_IX86))
    // The processor must have AVX2 (leaf 7, EBX bit 5) and the operating system must save the
    // 256-bit registers across thread switches (OSXSAVE, then XCR0 holding the SSE and AVX state).
    int info[4] = {};
    __cpuid(info, 0);
    if (info[0] < 7)
        return false;
    __cpuid(info, 1);
    const bool osxsave = (info[2] & (1 << 27)) != 0, avx = (info[2] & (1 << 28)) != 0;
    if (!osxsave || !avx || (_xgetbv(0) & 0x6) != 0x6)
        return false;
    __cpuidex(info, 7, 0);
    return (info[1] & (1 << 5)) != 0;
#else
    return false;
#endif
}

}  // namespace

bool avx2_available()
{
    static const bool yes = detect_avx2();
    return yes;
}

bool use_avx2()
{
    return avx2_available() && !plain_forced.load(std::memory_order_relaxed);
}

void force_plain_loops(bool force)
{
    plain_forced.store(force, std::memory_order_relaxed);
}

}  // namespace vantorel
