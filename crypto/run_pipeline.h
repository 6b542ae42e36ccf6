#pragma once
// A body moved through the cipher run by run on two threads: a second thread reads each run
// and ciphers it while the calling thread writes the run before. The writes are the slowest
// step, so the cipher and the reads both hide behind them. The writes, and whatever the write
// step reports, stay on the calling thread in the file's order; memory is one run read and two
// ciphered, whatever the length.
#include <cstdint>
#include <functional>

// Where a run's buffers sit: the bytes of a run, the file positions they come from and go to
// (a buffer keeps its position's offset within a page), and what the cipher may add to a run.
struct RunLayout {
    int64_t runBytes;
    int64_t readPosition;
    int64_t writePosition;
    int64_t growth;
};

// Each step answers FC_OK or the code the job ends with.
struct RunSteps {
    // Reads the next `count` bytes of the body into `in`. Runs on the second thread.
    std::function<int(uint8_t* in, int64_t count)> read;
    // Ciphers `count` bytes of `in` into `out` and says how many it made. Runs on the second
    // thread.
    std::function<int(const uint8_t* in, int64_t count, uint8_t* out, int64_t& made)> cipher;
    // Writes a run's `made` bytes; `done` counts the body's bytes through once it is written.
    // Runs on the calling thread.
    std::function<int(const uint8_t* out, int64_t made, int64_t done)> write;
};

// Runs every step over `length` bytes and answers the code a serial pass of read, cipher,
// write per run would have ended with. FC_ALLOC_ERROR without the buffers. A body of one run,
// or a system that gives no thread, is done on the calling thread alone.
int PipeRuns(int64_t length, const RunLayout& layout, const RunSteps& steps);
