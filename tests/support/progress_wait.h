#pragma once
// Waiting for work whose amount is known but whose speed is not. A loaded machine may go at a
// fraction of its usual pace; as long as the count moves, the wait goes on. It gives up only
// when the count has stood still for the stall limit, and then says how far it got and how fast.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>

class CProgressWait {
public:
    using Clock = std::chrono::steady_clock;
    using Millis = std::chrono::milliseconds;

    // what: the thing counted ("files sealed"); total: the count that ends the work (0 when
    // it is not known beforehand).
    CProgressWait(std::string what, long long total, Millis stallLimit, Millis poll = Millis(20));

    // Polls until done(); false when count() kept one value for the stall limit. Any change
    // of the count is progress: a bar that starts again from 0 is work going on.
    bool Until(const std::function<bool()>& done, const std::function<long long()>& count);

    // "2916 of 3000 files on the bar in 180.3 s (24.2 a second while it moved), nothing new
    // in the last 60.0 s"
    std::string Report() const;

private:
    double Seconds() const;

    std::string m_strWhat;
    long long m_total;
    Millis m_stallLimit;
    Millis m_poll;
    Clock::time_point m_started;
    Clock::time_point m_lastMove;
    Clock::time_point m_ended;
    long long m_first = 0;
    long long m_last = 0;
    bool m_stalled = false;
};

// The stall limit of a batch of small files in a window: ample for counting the files of a
// folder or for one file on a machine at a tenth of its speed, short beside a hang.
const CProgressWait::Millis BATCH_STALL_LIMIT = std::chrono::seconds(60);

// The same wait as a test's check: ASSERT_TRUE(WaitOnProgress(...)) fails with the report.
testing::AssertionResult WaitOnProgress(const std::string& what, long long total,
                                        const std::function<bool()>& done, const std::function<long long()>& count,
                                        CProgressWait::Millis stallLimit = BATCH_STALL_LIMIT);
