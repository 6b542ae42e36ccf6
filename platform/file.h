#pragma once
// An open file owned by one object: unbuffered reads and writes of whole
// stretches, 64-bit positions, and a flush that reaches the disk.
#include <cstddef>
#include <cstdint>
#include <string>

namespace platform {

enum class OpenMode {
    Read,     // existing file, reading; others may read and write it
    Create,   // new or truncated file, writing
    Append,   // existing or new file, writes go to its end
    Update    // existing file, reading and writing, no truncation
};

class File {
public:
    File() = default;
    ~File();
    File(const File&) = delete;
    File& operator=(const File&) = delete;
    File(File&& other) noexcept;
    File& operator=(File&& other) noexcept;

    bool Open(const std::string& path, OpenMode mode);
    bool IsOpen() const;
    // Reads until n bytes or the end of the file; returns the count, or -1 on error.
    int64_t Read(void* buffer, size_t n);
    // Writes all n bytes or fails.
    bool Write(const void* buffer, size_t n);
    // Positions from the start; false for a negative offset or a closed file.
    bool Seek(int64_t offset);
    bool SeekEnd();
    int64_t Tell();   // -1 on error
    int64_t Size();   // -1 on error
    // Sets the length; the position stays where it was.
    bool Truncate(int64_t length);
    // Data and length on the disk before it returns.
    bool Flush();
    // Releases the handle; false when the system reported an error doing so.
    bool Close();

private:
    // One call of the system: up to n bytes, 0 at the end of the file (reading) or when
    // nothing more fits (writing), -1 on error.
    int64_t ReadSome(void* buffer, size_t n);
    int64_t WriteSome(const void* buffer, size_t n);
    bool SeekTo(int64_t offset);
    bool TruncateTo(int64_t length);

#ifdef _WIN32
    void* m_handle = reinterpret_cast<void*>(static_cast<intptr_t>(-1));
    bool m_append = false;  // Append mode: every write goes to the current end
#else
    int m_fd = -1;
#endif
};

}  // namespace platform
