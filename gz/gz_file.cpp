/*
 * Wraps one zlib gzFile for either writing or reading, in pieces small enough for zlib's counters.
 * Open sets the handle and the mode together, and the read and write methods check both. ReadAll
 * and ReadAllText share ReadWhole, which collects pieces of unknown total length and joins them at
 * the end. It starts at the current position, so bytes already taken by ReadBuffer are not
 * included.
 */
#include "gz/gz_file.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

#include "gz/gz_open.h"
#include "platform/fs.h"

namespace {

// gzread and gzwrite count in unsigned and answer in int: stay well inside both.
const size_t MAX_IO_BYTES = 1u << 30;
// Pieces follow the compressed size, within bounds that keep the calls few and the memory small.
const size_t MIN_PIECE_BYTES = 64 * 1024;
const size_t MAX_PIECE_BYTES = 64 * 1024 * 1024;

gzFile Handle(void* handle) { return static_cast<gzFile>(handle); }

}  // namespace

// The level and strategy reach zlib only through ApplyParams; opening does not pass them on.
CGzFileBase::CGzFileBase() : m_nMode(GZ_CLOSED), m_nLevel(Z_DEFAULT_COMPRESSION), m_nStrategy(Z_DEFAULT_STRATEGY) {}

CGzFileBase::~CGzFileBase() = default;

bool CGzFileBase::SetMode(int mode) {
    m_nMode = mode;
    return true;
}

CGzFile::CGzFile() = default;

// The result of Close is lost here. A writer that must know whether its last data reached the file
// calls Close itself.
CGzFile::~CGzFile() {
    if (IsOpen()) Close();
}

bool CGzFile::Open(const std::string& path, int mode) {
    if (IsOpen()) return false;
    // A read-only file is refused in both modes, also where the system would let its owner write.
    if (platform::IsReadOnly(path)) return false;
    if (mode == GZ_WRITE) {
        m_handle = OpenGzPath(path, "wb");
    } else if (mode == GZ_READ) {
        // -1 also for a missing path or a folder.
        const int64_t length = platform::FileLength(path);
        if (length < 0) return false;
        m_nFileLength = length;
        m_handle = OpenGzPath(path, "rb");
    }
    // A failed open or an unknown mode leaves no handle, and so ends as GZ_CLOSED.
    SetMode(IsOpen() ? mode : GZ_CLOSED);
    return IsOpen();
}

// gzclose writes out pending data, so a write error may first appear here. The handle is gone even
// then. m_nMode keeps its value, which is why other methods test IsOpen too.
bool CGzFile::Close() {
    if (!IsOpen()) return false;
    const int result = gzclose(Handle(m_handle));
    m_handle = nullptr;
    return result == Z_OK;
}

bool CGzFile::IsOpen() const { return m_handle != nullptr; }

bool CGzFile::WriteBuffer(const void* bytes, size_t count) {
    if (!IsOpen() || !IsWriting()) return false;
    const auto* data = static_cast<const uint8_t*>(bytes);
    // 2.5 GiB goes out as 1, 1 and 0.5 GiB. A count of zero makes one call and succeeds.
    do {
        const unsigned piece = static_cast<unsigned>(std::min(count, MAX_IO_BYTES));
        if (gzwrite(Handle(m_handle), data, piece) != static_cast<int>(piece)) return false;
        data += piece;
        count -= piece;
    } while (count > 0);
    return true;
}

bool CGzFile::WriteString(const std::string& text) { return WriteBuffer(text.data(), text.size()); }

// Returns 0 when not open for reading, the same as at the end of the data, and -1 when zlib
// reports an error.
int CGzFile::ReadBuffer(void* buffer, unsigned count) {
    if (!IsOpen() || !IsReading()) return 0;
    return gzread(Handle(m_handle), buffer, static_cast<unsigned>(std::min<size_t>(count, MAX_IO_BYTES)));
}

bool CGzFile::ReadAll(std::unique_ptr<uint8_t[]>& buffer, size_t& length) {
    return ReadWhole(0, buffer, length);
}

bool CGzFile::ReadAllText(std::unique_ptr<char[]>& buffer) {
    std::unique_ptr<uint8_t[]> bytes;
    size_t length = 0;
    if (!ReadWhole(1, bytes, length)) return false;
    // The extra byte asked of ReadWhole holds this terminating zero.
    bytes[length] = 0;
    buffer.reset(reinterpret_cast<char*>(bytes.release()));
    return true;
}

// On failure length is 0 and buffer keeps what it had.
bool CGzFile::ReadWhole(size_t extra, std::unique_ptr<uint8_t[]>& buffer, size_t& length) {
    length = 0;
    if (!IsOpen() || !IsReading() || m_nFileLength == 0) return false;

    // A 10 KiB file gets 64 KiB pieces, a 200 MiB one 64 MiB pieces.
    const size_t pieceSize = std::clamp(static_cast<size_t>(std::min<int64_t>(m_nFileLength, MAX_PIECE_BYTES)),
                                        MIN_PIECE_BYTES, MAX_PIECE_BYTES);
    std::vector<std::unique_ptr<uint8_t[]>> pieces;
    std::vector<size_t> counts;
    size_t total = 0;
    for (;;) {
        // Never ask for more than one byte past the limit: that byte alone proves the content too long.
        const size_t allowed = m_nReadLimit - total;
        // With a limit of 100 and nothing read yet, 101 bytes are requested. The subtraction above
        // cannot wrap, because a total over the limit returns at once.
        const size_t wanted = allowed < pieceSize ? allowed + 1 : pieceSize;
        std::unique_ptr<uint8_t[]> piece(new (std::nothrow) uint8_t[wanted]);
        if (!piece) return false;
        const int got = gzread(Handle(m_handle), piece.get(), static_cast<unsigned>(wanted));
        if (got < 0) return false;
        if (got == 0) break;
        total += static_cast<size_t>(got);
        if (total > m_nReadLimit) return false;
        pieces.push_back(std::move(piece));
        counts.push_back(static_cast<size_t>(got));
    }
    // zlib ends a truncated stream like a whole one and only records the fault.
    int error = Z_OK;
    gzerror(Handle(m_handle), &error);
    if (total == 0 || error != Z_OK) return false;

    std::unique_ptr<uint8_t[]> whole(new (std::nothrow) uint8_t[total + extra]);
    if (!whole) return false;
    size_t offset = 0;
    for (size_t i = 0; i < pieces.size(); ++i) {
        std::memcpy(whole.get() + offset, pieces[i].get(), counts[i]);
        offset += counts[i];
        // Frees each piece once copied, so memory use falls as the join proceeds.
        pieces[i].reset();
    }
    buffer = std::move(whole);
    length = total;
    return true;
}

bool CGzFile::Flush(int flushMode) {
    if (!IsOpen() || !IsWriting()) return false;
    return gzflush(Handle(m_handle), flushMode) == Z_OK;
}

void CGzFile::ApplyParams() {
    if (IsOpen() && IsWriting()) gzsetparams(Handle(m_handle), m_nLevel, m_nStrategy);
}

// A closed file counts as ended, so a loop waiting for the end stops. On an open one, zlib reports
// the end only after a read has tried to go past it.
bool CGzFile::IsEof() const {
    if (!IsOpen()) return true;
    return gzeof(Handle(m_handle)) == 1;
}
