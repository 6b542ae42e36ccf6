#include "crypto/run_pipeline.h"

#include <algorithm>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>
#include <vector>

#include "crypto/file_cipher.h"

namespace {

const int64_t PAGE = 4096;

// A buffer whose first byte sits at the same offset within a memory page as the file
// position it moves to or from. The system copies between the cache and such a buffer
// page by page; at a skew the same copy takes several times as long.
class FileBuffer {
public:
    FileBuffer(int64_t bytes, int64_t filePosition)
        : m_storage(new (std::nothrow) uint8_t[static_cast<size_t>(bytes + PAGE)]) {
        if (!m_storage) return;
        const int64_t address = static_cast<int64_t>(reinterpret_cast<uintptr_t>(m_storage.get()) % PAGE);
        m_data = m_storage.get() + (filePosition % PAGE - address + PAGE) % PAGE;
    }
    explicit operator bool() const { return m_data != nullptr; }
    uint8_t* get() const { return m_data; }

private:
    std::unique_ptr<uint8_t[]> m_storage;
    uint8_t* m_data = nullptr;
};

// One run as the cipher left it, and what reading and ciphering it answered.
struct RunSlot {
    explicit RunSlot(const RunLayout& layout) : out(layout.runBytes + layout.growth, layout.writePosition) {}
    FileBuffer out;
    int64_t count = 0;
    int64_t made = 0;
    int code = FC_OK;
};

// How far each thread is: runs ciphered, runs written, and whether the writer has stopped.
class RunCounts {
public:
    void Ciphered() { Change([this] { ++m_ciphered; }); }
    void Written() { Change([this] { ++m_written; }); }
    void Stop() { Change([this] { m_stopping = true; }); }
    // Until the writer is done with the slot this run goes into; false once it stopped.
    bool AwaitSlotFor(int64_t run, int64_t slots) {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_changed.wait(lock, [&] { return m_written > run - slots || m_stopping; });
        return !m_stopping;
    }
    void AwaitCiphered(int64_t run) {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_changed.wait(lock, [&] { return m_ciphered > run; });
    }

private:
    template <typename Step>
    void Change(Step step) {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            step();
        }
        m_changed.notify_all();
    }

    std::mutex m_mutex;
    std::condition_variable m_changed;
    int64_t m_ciphered = 0;
    int64_t m_written = 0;
    bool m_stopping = false;
};

class Pipeline {
public:
    Pipeline(int64_t length, const RunLayout& layout, const RunSteps& steps)
        : m_length(length), m_layout(layout), m_steps(steps), m_runs((length + layout.runBytes - 1) / layout.runBytes),
          m_in(layout.runBytes, layout.readPosition) {}

    int Run() {
        if (!m_in || !AddSlot() || (m_runs > 1 && !AddSlot())) return FC_ALLOC_ERROR;
        if (m_runs > 1) {
            try {
                m_cipherThread = std::thread([this] { CipherRuns(); });
            } catch (const std::system_error&) {
            }
        }
        return m_cipherThread.joinable() ? WriteRuns() : Serially();
    }
    ~Pipeline() {
        if (!m_cipherThread.joinable()) return;
        m_counts.Stop();
        m_cipherThread.join();
    }
    Pipeline(const Pipeline&) = delete;
    Pipeline& operator=(const Pipeline&) = delete;

private:
    bool AddSlot() {
        m_slots.emplace_back(new (std::nothrow) RunSlot(m_layout));
        return m_slots.back() && m_slots.back()->out;
    }
    RunSlot& SlotOf(int64_t run) const {
        return *m_slots[static_cast<size_t>(run % static_cast<int64_t>(m_slots.size()))];
    }

    // Reads and ciphers run `run` into its slot; FC_OK or the step's code.
    int ReadAndCipher(int64_t run) {
        RunSlot& slot = SlotOf(run);
        slot.count = std::min(m_layout.runBytes, m_length - run * m_layout.runBytes);
        slot.code = m_steps.read(m_in.get(), slot.count);
        if (slot.code == FC_OK) slot.code = m_steps.cipher(m_in.get(), slot.count, slot.out.get(), slot.made);
        return slot.code;
    }
    int Write(int64_t run) {
        const RunSlot& slot = SlotOf(run);
        return m_steps.write(slot.out.get(), slot.made, run * m_layout.runBytes + slot.count);
    }

    int Serially() {
        for (int64_t run = 0; run < m_runs; ++run) {
            const int code = ReadAndCipher(run);
            if (code != FC_OK) return code;
            const int written = Write(run);
            if (written != FC_OK) return written;
        }
        return FC_OK;
    }

    // The second thread: each run into a slot the writer is done with; nothing after a failure.
    void CipherRuns() {
        const int64_t slots = static_cast<int64_t>(m_slots.size());
        for (int64_t run = 0; run < m_runs; ++run) {
            if (!m_counts.AwaitSlotFor(run, slots)) return;
            const int code = ReadAndCipher(run);
            m_counts.Ciphered();
            if (code != FC_OK) return;
        }
    }

    // The calling thread: each run once ciphered, in order. A run that failed to be read or
    // ciphered ends the job with its code, as it would have after the writes before it.
    int WriteRuns() {
        for (int64_t run = 0; run < m_runs; ++run) {
            m_counts.AwaitCiphered(run);
            if (SlotOf(run).code != FC_OK) return SlotOf(run).code;
            const int written = Write(run);
            if (written != FC_OK) return written;
            m_counts.Written();
        }
        return FC_OK;
    }

    const int64_t m_length;
    const RunLayout& m_layout;
    const RunSteps& m_steps;
    const int64_t m_runs;
    FileBuffer m_in;
    std::vector<std::unique_ptr<RunSlot>> m_slots;
    RunCounts m_counts;
    std::thread m_cipherThread;
};

}  // namespace

int PipeRuns(int64_t length, const RunLayout& layout, const RunSteps& steps) {
    if (length <= 0) return FC_OK;
    return Pipeline(length, layout, steps).Run();
}
