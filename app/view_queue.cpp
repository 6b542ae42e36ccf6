/*
 * Passes updates between threads through a vector under a mutex; what Take leaves behind keeps its
 * order for the next call.
 */
#include "app/view_queue.h"

#include <cstddef>
#include <iterator>
#include <utility>

void CViewQueue::Push(ViewUpdate update) {
    std::lock_guard<std::mutex> hold(m_lock);
    m_updates.push_back(std::move(update));
}

std::vector<ViewUpdate> CViewQueue::Take(size_t most, bool& more) {
    std::lock_guard<std::mutex> hold(m_lock);
    // Exactly `most` queued updates count as all of them: 3 of 3 clears more, 3 of 5 sets it and
    // leaves 2.
    more = m_updates.size() > most;
    if (!more) return std::exchange(m_updates, {});
    std::vector<ViewUpdate> taken(std::make_move_iterator(m_updates.begin()),
                                  std::make_move_iterator(m_updates.begin() + static_cast<std::ptrdiff_t>(most)));
    m_updates.erase(m_updates.begin(), m_updates.begin() + static_cast<std::ptrdiff_t>(most));
    return taken;
}
