// SPDX-License-Identifier: AGPL-3.0-or-later
// The processors a Windows process may use: its affinity mask and the CPU rate of its job.
#ifdef _WIN32
#include "core/platform/platform.h"
#include "tests/support/windows_api.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>

using namespace vantorel;

namespace {

// Restores the process's affinity mask when the test ends, however it ends.
class AffinityRestorer
{
public:
    AffinityRestorer() { GetProcessAffinityMask(GetCurrentProcess(), &process_, &system_); }
    ~AffinityRestorer() { SetProcessAffinityMask(GetCurrentProcess(), process_); }
    DWORD_PTR system_mask() const { return system_; }

private:
    DWORD_PTR process_ = 0, system_ = 0;
};

}  // namespace

TEST(UsableCpuCount, FollowsTheProcessAffinityMask)
{
    AffinityRestorer restore;
    const DWORD_PTR all = restore.system_mask();
    if (std::popcount(static_cast<unsigned long long>(all)) < 3)
        GTEST_SKIP() << "fewer than three processors to choose from";
    const DWORD_PTR lowest = all & (~all + 1);
    const DWORD_PTR highest = DWORD_PTR(1) << (std::bit_width(static_cast<unsigned long long>(all)) - 1);
    struct Case { const char* name; DWORD_PTR mask; int cpus; };
    const Case cases[] = {
        {"one processor", lowest, 1},
        {"two apart", lowest | highest, 2},
        {"all but one", all & ~lowest, std::popcount(static_cast<unsigned long long>(all)) - 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(SetProcessAffinityMask(GetCurrentProcess(), c.mask));
        EXPECT_EQ(platform::usable_cpu_count(), c.cpus);
    }
}

// The process joins the job for the rest of its life: CTest runs each test in a process of its
// own, so only this test runs capped.
TEST(UsableCpuCount, AJobsCpuRateCapsIt)
{
    const int all = int(GetActiveProcessorCount(ALL_PROCESSOR_GROUPS));
    if (all < 4)
        GTEST_SKIP() << "fewer than four processors: a quarter of them is all of one";
    const HANDLE job = CreateJobObjectW(nullptr, nullptr);
    ASSERT_NE(job, nullptr);
    JOBOBJECT_CPU_RATE_CONTROL_INFORMATION rate{};
    rate.ControlFlags = JOB_OBJECT_CPU_RATE_CONTROL_ENABLE | JOB_OBJECT_CPU_RATE_CONTROL_HARD_CAP;
    rate.CpuRate = 2500;   // a quarter of the machine, in hundredths of a percent
    if (!SetInformationJobObject(job, JobObjectCpuRateControlInformation, &rate, sizeof rate)) {
        CloseHandle(job);
        // Wine keeps no CPU rate for a job (ERROR_INVALID_PARAMETER); without a rate there is
        // nothing to read back, and the count must be the mask's.
        EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
        EXPECT_GE(platform::usable_cpu_count(), 1);
        GTEST_SKIP() << "this system keeps no CPU rate for a job";
    }
    ASSERT_TRUE(AssignProcessToJobObject(job, GetCurrentProcess()));
    DWORD_PTR process_mask = 0, system_mask = 0;
    GetProcessAffinityMask(GetCurrentProcess(), &process_mask, &system_mask);
    const int masked = process_mask == system_mask ? all : std::popcount(static_cast<unsigned long long>(process_mask));
    EXPECT_EQ(platform::usable_cpu_count(), std::min(masked, int(std::ceil(all / 4.0))));
    CloseHandle(job);
}

#endif  // _WIN32
