/*
 * Waits for work by polling a count, and gives up only when that count stands still for too long.
 * Until records the start, the last movement and the end, and Report turns those into text, so
 * Report is meaningful only after Until has returned. WaitOnProgress joins the two into a test
 * assertion that carries the report on success and on failure.
 */
#include "tests/support/progress_wait.h"

#include <cstdio>
#include <thread>
#include <utility>

CProgressWait::CProgressWait(std::string what, long long total, Millis stallLimit, Millis poll)
    : m_strWhat(std::move(what)), m_total(total), m_stallLimit(stallLimit), m_poll(poll) {}

bool CProgressWait::Until(const std::function<bool()>& done, const std::function<long long()>& count) {
    m_started = m_lastMove = Clock::now();
    m_first = m_last = count();
    m_stalled = false;
    while (!done()) {
        const long long now = count();
        const Clock::time_point at = Clock::now();
        // Any difference restarts the stall clock, a lower count included.
        if (now != m_last) {
            m_last = now;
            m_lastMove = at;
        } else if (at - m_lastMove >= m_stallLimit) {
            m_stalled = true;
            break;
        }
        std::this_thread::sleep_for(m_poll);
    }
    // The work may have moved on between the last poll and done() turning true, so the count is
    // taken once more for the report.
    const long long last = count();
    m_ended = Clock::now();
    if (last != m_last) {
        m_last = last;
        m_lastMove = m_ended;
    }
    return !m_stalled;
}

double CProgressWait::Seconds() const { return std::chrono::duration<double>(m_ended - m_started).count(); }

std::string CProgressWait::Report() const {
    // The pace while the count moved: a stall's standstill does not water it down.
    const double seconds = Seconds();
    const double moving = std::chrono::duration<double>(m_lastMove - m_started).count();
    // With 2916 counted in 180.3 s and the last 60.0 s idle, the pace is 2916 / 120.3 = 24.2 a
    // second. A count that never moved gives 0 instead of a division by zero.
    const double rate = moving > 0 ? static_cast<double>(m_last - m_first) / moving : 0;
    std::string report = std::to_string(m_last);
    if (m_total > 0) report += " of " + std::to_string(m_total);
    report += " " + m_strWhat;
    char text[96];
    std::snprintf(text, sizeof(text), " in %.1f s (%.1f a second while it moved)", seconds, rate);
    report += text;
    if (m_stalled) {
        std::snprintf(text, sizeof(text), ", nothing new in the last %.1f s",
                      std::chrono::duration<double>(m_ended - m_lastMove).count());
        report += text;
    }
    return report;
}

testing::AssertionResult WaitOnProgress(const std::string& what, long long total,
                                        const std::function<bool()>& done, const std::function<long long()>& count,
                                        CProgressWait::Millis stallLimit) {
    CProgressWait wait(what, total, stallLimit);
    if (wait.Until(done, count)) return testing::AssertionSuccess() << wait.Report();
    return testing::AssertionFailure() << "stalled: " << wait.Report();
}
