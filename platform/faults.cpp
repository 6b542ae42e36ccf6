/*
 * Counts the calls of each platform operation and decides which one is to fail, come up short or
 * set off an action. Arm, Hook and HoldAgainstWrites set this up; Check and HeldAgainstWrites give
 * the answers. Faults and hooks share the counters, and Disarm clears these together with the held
 * path, but not the times last recorded.
 */
#include "platform/faults.h"

#include <atomic>
#include <cstddef>
#include <mutex>

#include "platform/held_folder.h"

namespace platform::faults {

namespace {

constexpr size_t OP_COUNT = static_cast<size_t>(Op::Count_);

// Atomics keep the counters sound when two threads read files; unarmed, a call
// costs one relaxed increment and one relaxed load.
std::atomic<int> g_calls[OP_COUNT];
std::atomic<int> g_armedOp{-1};
std::atomic<int> g_armedNth{0};
std::atomic<Kind> g_armedKind{Kind::None};
std::atomic<int> g_hookOp{-1};
std::atomic<int> g_hookNth{0};
void (*g_hookAction)(void*) = nullptr;
void* g_hookContext = nullptr;

void ResetCounts() {
    for (auto& calls : g_calls) calls.store(0, std::memory_order_relaxed);
}

std::mutex g_mutex;
std::atomic<bool> g_holding{false};
std::string g_heldPath;
GivenTimes g_givenTimes;

}  // namespace

void Arm(Op op, int nth, Kind kind) {
    // The op is unset first and set last, so that none is armed while nth and kind are being
    // replaced.
    g_armedOp.store(-1);
    ResetCounts();
    g_armedNth.store(nth);
    g_armedKind.store(kind);
    g_armedOp.store(static_cast<int>(op));
}

void Hook(Op op, int nth, void (*action)(void*), void* context) {
    g_hookOp.store(-1);
    g_hookAction = action;
    g_hookContext = context;
    // nth is relative to now: after 3 calls, nth 1 stores 4. Arm sets the counts back to zero, so
    // a Hook made before it would fire at a different call.
    g_hookNth.store(Calls(op) + nth);
    g_hookOp.store(static_cast<int>(op));
}

void Disarm() {
    g_hookOp.store(-1);
    g_armedOp.store(-1);
    g_armedKind.store(Kind::None);
    ResetCounts();
    HoldAgainstWrites(std::string());
}

int Calls(Op op) { return g_calls[static_cast<size_t>(op)].load(std::memory_order_relaxed); }

Kind Check(Op op) {
    const int index = static_cast<int>(op);
    const int call = g_calls[index].fetch_add(1, std::memory_order_relaxed) + 1;
    if (g_hookOp.load(std::memory_order_relaxed) == index && call == g_hookNth.load()) {
        // Unset before the action runs, so that calls the action itself makes do not set it off
        // again.
        g_hookOp.store(-1);
        g_hookAction(g_hookContext);
    }
    if (g_armedOp.load(std::memory_order_relaxed) != index) return Kind::None;
    return call == g_armedNth.load() ? g_armedKind.load() : Kind::None;
}

void HoldAgainstWrites(const std::string& path) {
    std::lock_guard<std::mutex> lock(g_mutex);
    g_heldPath = path;
    g_holding.store(!path.empty());
}

bool HeldAgainstWrites(const std::string& path) {
    // With no path held, this spares the LastingPath call and the mutex.
    if (!g_holding.load(std::memory_order_relaxed)) return false;
    // A path through a held folder's handle names the file its folder's path does.
    const std::string named = LastingPath(path);
    std::lock_guard<std::mutex> lock(g_mutex);
    return path == g_heldPath || named == g_heldPath;
}

void RecordTimesGiven(const GivenTimes& times) {
    std::lock_guard<std::mutex> lock(g_mutex);
    g_givenTimes = times;
}

GivenTimes LastTimesGiven() {
    std::lock_guard<std::mutex> lock(g_mutex);
    return g_givenTimes;
}

}  // namespace platform::faults
