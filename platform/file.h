#pragma once
// An open file owned by one object: unbuffered reads and writes of whole
// stretches, 64-bit positions, and a flush that reaches the disk.
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/fs.h"

namespace platform {

// Whether a file open for writing keeps most other programs from reading it (Windows, where
// a reader that lets nobody else write cannot open it then).
extern const bool WRITERS_KEEP_READERS_OUT;

enum class OpenMode {
    Read,     // existing file, reading; others may read and write it
    Create,   // new or truncated file, writing
    Append,   // existing or new file, writes go to its end
    Update,   // existing file, reading and writing, no truncation
    Held,     // existing file, reading; others may read it but not write it (where the system allows)
    Lock      // the file of a lock, made if need be; owner-only, never through a link
};

// A lock asked for without waiting: had, held by another (process or handle), or an error.
enum class LockAttempt { Taken, Busy, Failed };

// What of a file's owner, group and access rules another file could not be given.
enum class MetadataLoss { None, Owner, Group, AccessList, Attributes };

class HeldFolder;

class File {
public:
    File() = default;
    ~File();
    File(const File&) = delete;
    File& operator=(const File&) = delete;
    File(File&& other) noexcept;
    File& operator=(File&& other) noexcept;

    bool Open(const std::string& path, OpenMode mode);
    // A new file that did not exist, made owner-only, never through a link.
    bool CreateNew(const std::string& path);
    // A new file of the program's own names (NewOwnName) in folder; its path in `path`.
    bool CreateOwn(const std::string& folder, const std::string& kind, std::string& path);
    bool IsOpen() const;
    // Reads until n bytes or the end of the file; returns the count, or -1 on error.
    int64_t Read(void* buffer, size_t n);
    // Writes all n bytes or fails.
    bool Write(const void* buffer, size_t n);
    // Writes all n bytes at offset or fails, in one call of the system where they fit.
    bool WriteAt(int64_t offset, const void* buffer, size_t n);
    // Positions from the start; false for a negative offset or a closed file.
    bool Seek(int64_t offset);
    bool SeekEnd();
    int64_t Tell();   // -1 on error
    int64_t Size();   // -1 on error
    // Sets the length; the position stays where it was.
    bool Truncate(int64_t length);
    // Data and length on the disk before it returns.
    bool Flush();
    // Starts putting the `length` bytes written at `offset` on the disk and returns at once,
    // so a long write's Flush waits only for its last part. Nothing where the system has no
    // such call.
    void StartWriting(int64_t offset, int64_t length);
    // Which file is open and what it holds now. Which file a handle names never changes, so
    // only the first call asks the system for it.
    FileIdentity Identity();
    // Whether the open file is still the one path names (a final link not followed).
    bool IsAt(const std::string& path);
    // What `path`, the path this file was opened at, names now (links followed), for the check
    // that it is still this file. A file held without delete sharing (Windows) cannot have
    // left it: its own identity then, without another open.
    FileIdentity IdentityAtOpenedPath(const std::string& path);
    // Its birth, change and last-write times now.
    FileClock Clock();
    // Identity and Clock together, from one look where the system gives both at once.
    void IdentityAndClock(FileIdentity& identity, FileClock& clock);
    // Creation, last access and last write of the open file.
    FileTimes Times();
    // Whether this user alone wrote the file: a regular file owned by this user that
    // nobody else may write (always so on Windows, where the private folder is the user's).
    bool IsPrivate();
    // The length of a file IsPrivate says this user alone wrote; -1 for any other. One look.
    int64_t PrivateLength();
    // Before any content reaches this new file: the owner, group, mode, ACL and extended
    // attributes of `original` (POSIX), so that nobody may read it who may not read the
    // original, and no default rule of its folder adds a reader. Windows: nothing here; the
    // new file stays owner-only until TakeMetadataOf. Says what could not be given.
    MetadataLoss TakeAccessOf(File& original);
    // Once the content is written: what writing it may have cleared (POSIX: the set-id bits
    // and the extended attributes again), or the attributes and security descriptor
    // (Windows, read-only excepted) of `original`.
    bool TakeMetadataOf(File& original);
    // Waits until this process holds the file's lock; the system lets it go when the
    // file is closed or the process dies.
    bool LockExclusive();
    LockAttempt TryLockExclusive();
    void Unlock();
    // For the holder of the lock: the count of holds the file keeps in its first eight bytes
    // (zero in a new file), and a new one.
    bool ReadHoldCount(uint64_t& count);
    bool WriteHoldCount(uint64_t count);
    // Releases the handle; false when the system reported an error doing so.
    bool Close();

private:
    // One call of the system: up to n bytes, 0 at the end of the file (reading) or when
    // nothing more fits (writing), -1 on error.
    int64_t ReadSome(void* buffer, size_t n);
    int64_t WriteSome(const void* buffer, size_t n);
    // The same at an offset, in the same call; the position is left where the system leaves it.
    int64_t ReadSomeAt(void* buffer, size_t n, int64_t offset);
    int64_t WriteSomeAt(const void* buffer, size_t n, int64_t offset);
    bool SeekTo(int64_t offset);
    bool TruncateTo(int64_t length);
    // The one call that takes the lock, exclusive, waiting or not.
    LockAttempt TakeLock(bool wait);

#ifdef _WIN32
    void* m_handle = reinterpret_cast<void*>(static_cast<intptr_t>(-1));
    bool m_append = false;  // Append mode: every write goes to the current end
    bool m_bPinned = false; // opened without delete sharing: nobody renames or removes it meanwhile
    std::wstring m_path;    // a file made by CreateNew, for its attributes
    FileIdentity m_named;   // volume and file number, once asked
    std::wstring m_systemName;  // the handle's name as the system gives it, asked with m_named
    // Tells where the handle's file lies from the name asked with its identity.
    friend class HeldFolder;
#else
    int m_fd = -1;
#endif
};

}  // namespace platform
