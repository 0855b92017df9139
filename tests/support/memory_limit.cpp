// SPDX-License-Identifier: AGPL-3.0-or-later
#include "tests/support/memory_limit.h"

#if defined(__linux__)
#include <sys/resource.h>
#include <unistd.h>

#include <fstream>
#endif

namespace vantorel {

namespace {

// Lowers the soft RLIMIT_AS to the present use plus a headroom, and restores the old soft limit at
// the end. Whenever the constructor gives up early, set_ stays false and the destructor changes
// nothing. The hard limit is passed back as read, because an unprivileged process could not raise
// it again.
constexpr bool under_sanitizer()
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    return true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
    return true;
#else
    return false;
#endif
#else
    return false;
#endif
}

}  // namespace

bool AddressSpaceLimit::available()
{
#if defined(__linux__)
    return !under_sanitizer();
#else
    return false;
#endif
}

AddressSpaceLimit::AddressSpaceLimit(std::size_t headroom_bytes)
{
#if defined(__linux__)
    if (!available())
        return;
    // The first number of statm is the whole address space in use, in pages.
    unsigned long long pages = 0;
    std::ifstream("/proc/self/statm") >> pages;
    rlimit limit{};
    if (pages == 0 || getrlimit(RLIMIT_AS, &limit) != 0)
        return;
    old_soft_ = limit.rlim_cur;
    // With 50000 pages of 4096 bytes and 64 MiB of headroom: 204800000 + 67108864 = 271908864
    // bytes.
    const unsigned long long wanted = pages * (unsigned long long)sysconf(_SC_PAGESIZE) + headroom_bytes;
    // setrlimit refuses a soft limit above the hard one.
    if (limit.rlim_max != RLIM_INFINITY && wanted > limit.rlim_max)
        return;
    limit.rlim_cur = rlim_t(wanted);
    set_ = setrlimit(RLIMIT_AS, &limit) == 0;
#else
    (void)headroom_bytes;
#endif
}

AddressSpaceLimit::~AddressSpaceLimit()
{
#if defined(__linux__)
    if (!set_)
        return;
    rlimit limit{};
    getrlimit(RLIMIT_AS, &limit);
    limit.rlim_cur = rlim_t(old_soft_);
    setrlimit(RLIMIT_AS, &limit);
#endif
}

}  // namespace vantorel
