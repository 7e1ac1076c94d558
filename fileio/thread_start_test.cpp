#include "fileio/thread_start.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

// Threads start up to where the system (here the tests' limit) refuses one;
// the count says which started, and each of those ran its own index once.
TEST(ThreadStart, StartsUpToTheFirstRefusalAndSaysHowMany) {
    struct Case {
        int limit;
        size_t asked;
        size_t started;
    };
    const Case cases[] = {{-1, 4, 4}, {0, 4, 0}, {1, 4, 1}, {3, 4, 3}, {6, 4, 4}, {0, 0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "limit " << c.limit << ", " << c.asked << " asked");
        const ThreadStartLimit limit(c.limit);
        std::vector<std::atomic<int>> runs(c.asked);
        std::vector<std::thread> threads;
        EXPECT_EQ(StartThreads(threads, c.asked, [&runs](size_t i) { ++runs[i]; }), c.started);
        EXPECT_EQ(threads.size(), c.started);
        JoinThreads(threads);
        for (size_t i = 0; i < c.asked; ++i) {
            EXPECT_EQ(runs[i].load(), i < c.started ? 1 : 0) << i;
        }
    }
}

// A single start that is refused says so in the system's words and leaves
// the thread empty; the limit counts the starts of both kinds.
TEST(ThreadStart, ARefusedStartSaysWhyAndLeavesNoThread) {
    const ThreadStartLimit limit(1);
    std::thread first;
    bool ran = false;
    ASSERT_TRUE(StartThread(first, [&ran] { ran = true; }));
    first.join();
    EXPECT_TRUE(ran);
    std::thread second;
    std::string why;
    EXPECT_FALSE(StartThread(
        second, [] {}, &why));
    EXPECT_FALSE(second.joinable());
    EXPECT_NE(why.find("thread start refused"), std::string::npos) << why;
    std::vector<std::thread> more;
    EXPECT_EQ(StartThreads(more, 2, [](size_t) {}), 0u);
}
