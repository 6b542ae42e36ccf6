/*
 * Lines up paths in batches by mode, and turns one start's mode and paths into a byte string and
 * back, refusing strings that break the layout.
 */
#include "jobs/batch_queue.h"

#include <algorithm>

namespace {

const char MODE_ENCRYPT = 'e';
const char MODE_DECRYPT = 'd';
const char MODE_ASK = '?';

}  // namespace

void CBatchQueue::Add(std::optional<WalkMode> mode, const std::vector<std::string>& paths) {
    if (paths.empty()) return;
    // Only the last batch is compared, so encrypt, decrypt, encrypt makes three batches; two
    // absent modes count as equal.
    if (m_batches.empty() || m_batches.back().mode != mode) m_batches.push_back({mode, {}});
    std::vector<std::string>& joined = m_batches.back().paths;
    for (const std::string& path : paths)
        if (std::find(joined.begin(), joined.end(), path) == joined.end()) joined.push_back(path);
}

// The queue must not be empty: front() on an empty deque is undefined.
QueuedBatch CBatchQueue::TakeFront() {
    QueuedBatch front = std::move(m_batches.front());
    m_batches.pop_front();
    return front;
}

// The mode's letter, then every path after a zero byte; paths never hold one.
std::string PackStart(std::optional<WalkMode> mode, const std::vector<std::string>& paths) {
    std::string packed(1, !mode ? MODE_ASK : *mode == WALK_ENCRYPT ? MODE_ENCRYPT : MODE_DECRYPT);
    for (const std::string& path : paths) {
        packed += '\0';
        packed += path;
    }
    return packed;
}

// On false, mode and paths may already be changed, so use them only after true.
bool UnpackStart(const std::string& packed, std::optional<WalkMode>& mode, std::vector<std::string>& paths) {
    if (packed.empty()) return false;
    switch (packed[0]) {
    case MODE_ENCRYPT:
        mode = WALK_ENCRYPT;
        break;
    case MODE_DECRYPT:
        mode = WALK_DECRYPT;
        break;
    case MODE_ASK:
        mode.reset();
        break;
    default:
        return false;
    }
    paths.clear();
    for (size_t at = 1; at < packed.size();) {
        if (packed[at] != '\0') return false;
        // With e, 0, a, 0, b the first end is 3, giving "a"; then find gives npos, cut to size 5,
        // giving "b".
        const size_t end = std::min(packed.find('\0', at + 1), packed.size());
        if (end == at + 1) return false;
        paths.push_back(packed.substr(at + 1, end - at - 1));
        at = end;
    }
    return !paths.empty();
}
