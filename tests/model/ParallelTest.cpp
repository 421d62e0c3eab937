// The default number of compute threads: the CPUs the process may use, narrowed by
// SLURM_CPUS_PER_TASK.
#include <gtest/gtest.h>

#include <sched.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "model/Parallel.h"

using namespace korvel;

TEST(ComputeThreads, DefaultIsTheAffinityNarrowedBySlurmsShare)
{
    struct Case {
        int affinity;
        const char* slurm;  // SLURM_CPUS_PER_TASK; null: unset
        int expected;
    };
    const Case cases[] = {
        {4, nullptr, 4},
        {1, nullptr, 1},
        {0, nullptr, 1},   // an unknown mask still gives one thread
        {-3, nullptr, 1},
        {8, "2", 2},       // a smaller share wins
        {8, "1", 1},
        {8, "002", 2},
        {8, "8", 8},
        {2, "16", 2},      // a larger one does not widen the mask
        {1, "4", 1},
        {0, "3", 1},
        // Anything but a positive count is ignored.
        {8, "", 8},
        {8, "0", 8},
        {8, "-1", 8},
        {8, "+2", 8},
        {8, " 2", 8},
        {8, "2x", 8},
        {8, "1.5", 8},
        {8, "99999999999999999999999", 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.affinity) + " CPUs, SLURM_CPUS_PER_TASK " + (c.slurm ? c.slurm : "unset"));
        EXPECT_EQ(DefaultComputeThreads(c.affinity, c.slurm), c.expected);
    }
}

namespace {
// Sets this thread's affinity mask and SLURM_CPUS_PER_TASK for one test, and puts both back.
class ScopedCpuShare {
public:
    ScopedCpuShare()
    {
        CPU_ZERO(&saved_);
        EXPECT_EQ(sched_getaffinity(0, sizeof saved_, &saved_), 0);
        if (const char* value = std::getenv(Variable))
            savedVariable_ = value;
        unsetenv(Variable);
    }
    ~ScopedCpuShare()
    {
        sched_setaffinity(0, sizeof saved_, &saved_);
        if (savedVariable_)
            setenv(Variable, savedVariable_->c_str(), 1);
        else
            unsetenv(Variable);
    }
    // The CPUs the test started with.
    std::vector<int> Allowed() const
    {
        std::vector<int> cpus;
        for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
            if (CPU_ISSET(cpu, &saved_))
                cpus.push_back(cpu);
        return cpus;
    }
    static bool Restrict(const std::vector<int>& cpus)
    {
        cpu_set_t mask;
        CPU_ZERO(&mask);
        for (int cpu : cpus)
            CPU_SET(cpu, &mask);
        return sched_setaffinity(0, sizeof mask, &mask) == 0;
    }
    static void Share(const char* value) { setenv(Variable, value, 1); }

private:
    static constexpr const char* Variable = "SLURM_CPUS_PER_TASK";
    cpu_set_t saved_;
    std::optional<std::string> savedVariable_;
};
}  // namespace

// What taskset or a scheduler's cgroup leaves to the process, read from the process itself.
TEST(ComputeThreads, DefaultReadsThisProcesssMaskAndEnvironment)
{
    ScopedCpuShare share;
    const std::vector<int> allowed = share.Allowed();
    ASSERT_FALSE(allowed.empty());

    ASSERT_TRUE(ScopedCpuShare::Restrict({allowed[0]}));
    EXPECT_EQ(DefaultComputeThreads(), 1);
    ScopedCpuShare::Share("4");
    EXPECT_EQ(DefaultComputeThreads(), 1) << "the share does not widen the mask";

    if (allowed.size() < 2)
        GTEST_SKIP() << "only one CPU here: the mask cannot be narrowed from two";
    ASSERT_TRUE(ScopedCpuShare::Restrict({allowed[0], allowed[1]}));
    EXPECT_EQ(DefaultComputeThreads(), 2);
    ScopedCpuShare::Share("1");
    EXPECT_EQ(DefaultComputeThreads(), 1);
    ScopedCpuShare::Share("junk");
    EXPECT_EQ(DefaultComputeThreads(), 2);
}
