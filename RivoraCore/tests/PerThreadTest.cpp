#include <RivoraCore/PerThread.h>

#include <QThread>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#ifdef Q_OS_LINUX
#include <sys/resource.h>
#endif

using namespace rivora;

namespace {

#ifdef Q_OS_LINUX
// Background work yields to the GUI thread: a worker is lowered once, however
// often its tasks ask, and the GUI thread itself never.
TEST(RunBehindTheWindow, LowersAWorkerOnceAndNeverTheGuiThread)
{
    const int gui = getpriority(PRIO_PROCESS, 0);
    runBehindTheWindow();
    EXPECT_EQ(getpriority(PRIO_PROCESS, 0), gui);

    int before = 0, once = 0, twice = 0;
    std::unique_ptr<QThread> worker(QThread::create([&] {
        before = getpriority(PRIO_PROCESS, 0);
        runBehindTheWindow();
        once = getpriority(PRIO_PROCESS, 0);
        runBehindTheWindow();
        twice = getpriority(PRIO_PROCESS, 0);
    }));
    worker->start();
    ASSERT_TRUE(worker->wait());
    EXPECT_EQ(before, gui);
    EXPECT_EQ(once, std::min(gui + 10, 19));
    EXPECT_EQ(twice, once);
    // The lowered thread's nice value is its own.
    EXPECT_EQ(getpriority(PRIO_PROCESS, 0), gui);
}
#endif

} // namespace
