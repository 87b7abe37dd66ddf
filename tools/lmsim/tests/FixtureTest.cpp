// The test fixture itself: start failures, clean stop, and no descriptor of the test leaking
// into the simulator.
#include "SimFixture.h"

#include <cstdlib>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

bool Exists(const std::string& path) {
    struct stat st {};
    return lstat(path.c_str(), &st) == 0;
}

TEST(LmsimFixture, StopRemovesTheLinkAndIsIdempotent) {
    lmsim::SimProcess sim;
    const std::string path = sim.PortPath();
    EXPECT_TRUE(Exists(path));
    EXPECT_EQ(sim.PtyPath().rfind("/dev/pts/", 0), 0u);
    sim.Stop();
    EXPECT_FALSE(sim.Running());
    EXPECT_FALSE(Exists(path));
    sim.Stop();
    EXPECT_EQ(sim.Control("list"), "");
}

TEST(LmsimFixture, MissingBinaryOrBadAnalyserThrows) {
    lmsim::SimConfig missing;
    missing.binary = "/nonexistent/lmsim";
    EXPECT_THROW(lmsim::SimProcess{missing}, std::runtime_error);
    lmsim::SimConfig bad;
    bad.analysers = {"ЛМ-330:0A1B2C:1"};
    EXPECT_THROW(lmsim::SimProcess{bad}, std::runtime_error);
}

TEST(LmsimFixture, SimulatorDoesNotInheritTheTestsLocks) {
    char name[] = "/tmp/lmsim-lock.XXXXXX";
    const int fd = mkstemp(name); // no close-on-exec, as a port opened by the test may be
    ASSERT_GE(fd, 0);
    ASSERT_EQ(flock(fd, LOCK_EX | LOCK_NB), 0);
    lmsim::SimProcess sim;
    ::close(fd);
    // Had the simulator inherited the descriptor, the lock would live on in it.
    const int again = ::open(name, O_RDWR | O_CLOEXEC);
    ASSERT_GE(again, 0);
    EXPECT_EQ(flock(again, LOCK_EX | LOCK_NB), 0);
    ::close(again);
    ::unlink(name);
}

TEST(LmsimFixture, GivenLinkPathIsUsedAndReplaced) {
    char dir[] = "/tmp/lmsim-link.XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    const std::string link = std::string(dir) + "/COM1";
    ASSERT_EQ(symlink("/nonexistent", link.c_str()), 0); // a stale link from an earlier run
    {
        lmsim::SimConfig config;
        config.linkPath = link;
        lmsim::SimProcess sim(config);
        EXPECT_EQ(sim.PortPath(), link);
        char target[256] = {};
        ASSERT_GT(readlink(link.c_str(), target, sizeof target - 1), 0);
        EXPECT_EQ(std::string(target), sim.PtyPath());
    }
    EXPECT_FALSE(Exists(link));
    // A file that is not a link is never replaced.
    const int f = ::open(link.c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0600);
    ASSERT_GE(f, 0);
    ::close(f);
    lmsim::SimConfig config;
    config.linkPath = link;
    EXPECT_THROW(lmsim::SimProcess{config}, std::runtime_error);
    EXPECT_TRUE(Exists(link));
    ::unlink(link.c_str());
    ::rmdir(dir);
}

} // namespace
