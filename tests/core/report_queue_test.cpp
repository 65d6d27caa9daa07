// The queue that carries the launch thread's reports to either window: what
// two workers post while the window takes comes out once each, in each
// worker's order.
#include "commands/report_queue.h"
#include "core_support.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

TEST(ReportQueue, ReportsPostedWhileTheWindowTakesComeOutOnceInOrder) {
    TReportQueue queue;
    constexpr int PerWorker = 2000;
    auto post = [&queue](char worker) {
        for (int i = 0; i < PerWorker; ++i)
            queue.Post(std::string(1, worker) + std::to_string(i));
    };
    std::thread a(post, 'a'), b(post, 'b');
    int nextA = 0, nextB = 0;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while ((nextA < PerWorker || nextB < PerWorker) && std::chrono::steady_clock::now() < until) {
        for (const std::string& report : queue.Take()) {
            int& next = report[0] == 'a' ? nextA : nextB;
            ASSERT_EQ(report.substr(1), std::to_string(next)) << report;
            ++next;
        }
    }
    a.join();
    b.join();
    EXPECT_EQ(nextA, PerWorker);
    EXPECT_EQ(nextB, PerWorker);
    EXPECT_TRUE(queue.Take().empty());
}
