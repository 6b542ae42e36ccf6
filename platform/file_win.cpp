#include "platform/file.h"

#include <windows.h>

#include <vector>

#include "platform/faults.h"
#include "platform/file_info_win.h"
#include "platform/fs.h"
#include "platform/os_error.h"
#include "platform/wide_win.h"

namespace platform {

namespace {

// ReadFile and WriteFile take a DWORD count; larger stretches go in pieces.
constexpr size_t MAX_PIECE = 1u << 30;

DWORD Piece(size_t n) { return static_cast<DWORD>(n < MAX_PIECE ? n : MAX_PIECE); }

struct OpenParameters {
    DWORD access;
    DWORD share;
    DWORD disposition;
};

OpenParameters ParametersFor(OpenMode mode) {
    switch (mode) {
        case OpenMode::Read: return {GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, OPEN_EXISTING};
        case OpenMode::Create: return {GENERIC_WRITE, FILE_SHARE_READ, CREATE_ALWAYS};
        case OpenMode::Append: return {GENERIC_WRITE, FILE_SHARE_READ, OPEN_ALWAYS};
        case OpenMode::Update: return {GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, OPEN_EXISTING};
        // Nobody else may write, rename or delete it until the job lets it go for its replace.
        case OpenMode::Held: return {GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING};
        case OpenMode::Lock: return {GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, OPEN_ALWAYS};
    }
    return {GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, OPEN_EXISTING};
}

// INVALID_HANDLE_VALUE doubles as the current process's pseudo handle; never pass it on.
bool Usable(HANDLE handle) {
    if (handle != INVALID_HANDLE_VALUE) return true;
    SetLastError(ERROR_INVALID_HANDLE);
    return false;
}

bool MovePointer(HANDLE handle, int64_t distance, DWORD method, int64_t* position) {
    if (!Usable(handle)) return false;
    LARGE_INTEGER move;
    LARGE_INTEGER result;
    move.QuadPart = distance;
    if (!SetFilePointerEx(handle, move, &result, method)) return false;
    if (position != nullptr) *position = result.QuadPart;
    return true;
}

}  // namespace

const bool WRITERS_KEEP_READERS_OUT = true;

File::~File() { Close(); }

File::File(File&& other) noexcept
    : m_handle(other.m_handle),
      m_append(other.m_append),
      m_bPinned(other.m_bPinned),
      m_path(std::move(other.m_path)),
      m_named(other.m_named),
      m_systemName(std::move(other.m_systemName)) {
    other.m_handle = INVALID_HANDLE_VALUE;
    other.m_named = FileIdentity();
    other.m_systemName.clear();
}

File& File::operator=(File&& other) noexcept {
    if (this != &other) {
        Close();
        m_handle = other.m_handle;
        m_append = other.m_append;
        m_bPinned = other.m_bPinned;
        m_path = std::move(other.m_path);
        m_named = other.m_named;
        m_systemName = std::move(other.m_systemName);
        other.m_handle = INVALID_HANDLE_VALUE;
        other.m_named = FileIdentity();
        other.m_systemName.clear();
    }
    return *this;
}

bool File::Open(const std::string& path, OpenMode mode) {
    Close();
    if (detail::Refused(faults::Op::Open)) return false;
    const OpenParameters p = ParametersFor(mode);
    m_handle = CreateFileW(FileSystemPath(path).c_str(), p.access, p.share, nullptr, p.disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
    m_append = mode == OpenMode::Append;
    m_bPinned = (p.share & FILE_SHARE_DELETE) == 0;
    return m_handle != INVALID_HANDLE_VALUE;
}

bool File::IsAt(const std::string& path) {
    if (!Usable(m_handle)) return false;
    // Nothing can rename or remove a file held so: it is at its path until it is closed.
    return m_bPinned || Identity().SameFile(EntryIdentityOf(path));
}

FileIdentity File::IdentityAtOpenedPath(const std::string& path) {
    return m_bPinned && Usable(m_handle) ? Identity() : IdentityOf(path);
}

namespace {

constexpr int OWN_NAME_TRIES = 16;
constexpr size_t FIRST_DESCRIPTOR_SIZE = 512;
// What a rewrite gives the new file of the old one's attributes; read-only is the jobs' own rule.
constexpr DWORD KEPT_ATTRIBUTES = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE |
                                  FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;

// Access rules that let only the user this process runs as at a new file, inherited from
// nothing, until the file takes the rules of the one it replaces.
class OwnerOnly {
public:
    OwnerOnly() {
        HANDLE token = nullptr;
        if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return;
        DWORD size = 0;
        GetTokenInformation(token, TokenUser, nullptr, 0, &size);
        m_user.resize(size);
        const bool known = size != 0 && GetTokenInformation(token, TokenUser, m_user.data(), size, &size);
        CloseHandle(token);
        if (!known) return;
        PSID sid = reinterpret_cast<TOKEN_USER*>(m_user.data())->User.Sid;
        m_acl.resize(sizeof(ACL) + sizeof(ACCESS_ALLOWED_ACE) + GetLengthSid(sid));
        PACL acl = reinterpret_cast<PACL>(m_acl.data());
        if (!InitializeAcl(acl, static_cast<DWORD>(m_acl.size()), ACL_REVISION) ||
            !AddAccessAllowedAce(acl, ACL_REVISION, GENERIC_ALL, sid) ||
            !InitializeSecurityDescriptor(&m_descriptor, SECURITY_DESCRIPTOR_REVISION) ||
            !SetSecurityDescriptorDacl(&m_descriptor, TRUE, acl, FALSE))
            return;
        m_attributes.nLength = sizeof m_attributes;
        m_attributes.lpSecurityDescriptor = &m_descriptor;
        m_attributes.bInheritHandle = FALSE;
        m_ready = true;
    }
    OwnerOnly(const OwnerOnly&) = delete;
    OwnerOnly& operator=(const OwnerOnly&) = delete;

    // Null (the folder's rules) where the system does not tell who the user is.
    SECURITY_ATTRIBUTES* Get() { return m_ready ? &m_attributes : nullptr; }

private:
    std::vector<BYTE> m_user;
    std::vector<BYTE> m_acl;
    SECURITY_DESCRIPTOR m_descriptor{};
    SECURITY_ATTRIBUTES m_attributes{};
    bool m_ready = false;
};

}  // namespace

bool File::CreateNew(const std::string& path) {
    Close();
    if (detail::Refused(faults::Op::Open)) return false;
    // WRITE_DAC: the new file takes the security descriptor of the one it replaces.
    const std::wstring wide = FileSystemPath(path);
    // Who the process runs as never changes: the token is asked once.
    static OwnerOnly access;
    m_handle = CreateFileW(wide.c_str(), GENERIC_READ | GENERIC_WRITE | WRITE_DAC, 0, access.Get(), CREATE_NEW,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    m_append = false;
    if (m_handle == INVALID_HANDLE_VALUE) return false;
    m_path = wide;
    return true;
}

bool File::CreateOwn(const std::string& folder, const std::string& kind, std::string& path) {
    for (int attempt = 0; attempt < OWN_NAME_TRIES; ++attempt) {
        path = JoinPath(folder, NewOwnName(kind));
        if (CreateNew(path)) return true;
        const DWORD error = GetLastError();
        if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS) break;
    }
    path.clear();
    return false;
}

FileIdentity File::Identity() {
    if (!Usable(m_handle)) return FileIdentity();
    if (!m_named.valid) {
        m_named = HandleIdentity(m_handle, &m_systemName);
        return m_named;
    }
    // The volume and file number are the handle's for good; what it holds is asked again.
    FileIdentity identity = m_named;
    return ReadHolding(m_handle, identity) ? identity : FileIdentity();
}

FileTimes File::Times() {
    FileTimes times;
    FILETIME creation;
    FILETIME lastAccess;
    FILETIME lastWrite;
    if (!Usable(m_handle) || !GetFileTime(m_handle, &creation, &lastAccess, &lastWrite)) return times;
    times.valid = true;
    times.creation = Ticks(creation);
    times.lastAccess = Ticks(lastAccess);
    times.lastWrite = Ticks(lastWrite);
    return times;
}

// The private folder lies in the user's own profile, which only the user can write.
bool File::IsPrivate() { return IsOpen(); }

int64_t File::PrivateLength() { return IsOpen() ? Size() : -1; }

bool File::TakeMetadataOf(File& original) {
    if (detail::Refused(faults::Op::SetAttributes)) return false;
    DWORD originalAttributes = 0;
    DWORD now = 0;
    if (!Usable(m_handle) || !Usable(original.m_handle) || m_path.empty() ||
        !AttributesOf(original.m_handle, originalAttributes) || !AttributesOf(m_handle, now))
        return false;
    DWORD attributes = (now & ~KEPT_ATTRIBUTES) | (originalAttributes & KEPT_ATTRIBUTES);
    if (attributes == 0) attributes = FILE_ATTRIBUTE_NORMAL;
    // Most files have the attributes a new file gets already.
    if (attributes != now && !SetFileAttributesW(m_path.c_str(), attributes)) return false;
    // The access rules of the file, where the system keeps any; most fit the first buffer.
    const SECURITY_INFORMATION what = DACL_SECURITY_INFORMATION;
    std::vector<BYTE> descriptor(FIRST_DESCRIPTOR_SIZE);
    DWORD needed = 0;
    if (!GetKernelObjectSecurity(original.m_handle, what, descriptor.data(), static_cast<DWORD>(descriptor.size()),
                                 &needed)) {
        if (GetLastError() != ERROR_INSUFFICIENT_BUFFER || needed == 0) return true;
        descriptor.resize(needed);
        if (!GetKernelObjectSecurity(original.m_handle, what, descriptor.data(), needed, &needed)) return true;
    }
    return SetKernelObjectSecurity(m_handle, what, descriptor.data()) != 0;
}

LockAttempt File::TakeLock(bool wait) {
    if (detail::Refused(faults::Op::Lock) || !Usable(m_handle)) return LockAttempt::Failed;
    OVERLAPPED at{};
    const DWORD flags = LOCKFILE_EXCLUSIVE_LOCK | (wait ? 0 : LOCKFILE_FAIL_IMMEDIATELY);
    if (LockFileEx(m_handle, flags, 0, 1, 0, &at)) return LockAttempt::Taken;
    return GetLastError() == ERROR_LOCK_VIOLATION ? LockAttempt::Busy : LockAttempt::Failed;
}

bool File::LockExclusive() { return TakeLock(true) == LockAttempt::Taken; }

LockAttempt File::TryLockExclusive() { return TakeLock(false); }

// Let go at once: a lock the system drops with its handle may linger a while.
void File::Unlock() {
    if (!IsOpen()) return;
    OVERLAPPED at{};
    UnlockFileEx(m_handle, 0, 1, 0, &at);
}

bool File::IsOpen() const { return m_handle != INVALID_HANDLE_VALUE; }

int64_t File::ReadSome(void* buffer, size_t n) {
    if (!Usable(m_handle)) return -1;
    DWORD got = 0;
    if (!ReadFile(m_handle, buffer, Piece(n), &got, nullptr)) return -1;
    return got;
}

int64_t File::WriteSome(const void* buffer, size_t n) {
    if (!Usable(m_handle)) return -1;
    if (m_append && !SeekEnd()) return -1;
    DWORD put = 0;
    if (!WriteFile(m_handle, buffer, Piece(n), &put, nullptr)) return -1;
    return put;
}

namespace {

// A synchronous handle reads and writes at the offset given and moves its pointer past.
OVERLAPPED At(int64_t offset) {
    OVERLAPPED at{};
    at.Offset = static_cast<DWORD>(static_cast<uint64_t>(offset) & 0xFFFFFFFFu);
    at.OffsetHigh = static_cast<DWORD>(static_cast<uint64_t>(offset) >> 32);
    return at;
}

}  // namespace

int64_t File::ReadSomeAt(void* buffer, size_t n, int64_t offset) {
    if (!Usable(m_handle)) return -1;
    OVERLAPPED at = At(offset);
    DWORD got = 0;
    if (!ReadFile(m_handle, buffer, Piece(n), &got, &at)) return GetLastError() == ERROR_HANDLE_EOF ? 0 : -1;
    return got;
}

int64_t File::WriteSomeAt(const void* buffer, size_t n, int64_t offset) {
    if (!Usable(m_handle)) return -1;
    OVERLAPPED at = At(offset);
    DWORD put = 0;
    if (!WriteFile(m_handle, buffer, Piece(n), &put, &at)) return -1;
    return put;
}

bool File::SeekTo(int64_t offset) { return MovePointer(m_handle, offset, FILE_BEGIN, nullptr); }

bool File::SeekEnd() { return MovePointer(m_handle, 0, FILE_END, nullptr); }

int64_t File::Tell() {
    int64_t position = -1;
    return MovePointer(m_handle, 0, FILE_CURRENT, &position) ? position : -1;
}

int64_t File::Size() {
    LARGE_INTEGER size;
    if (!Usable(m_handle)) return -1;
    return GetFileSizeEx(m_handle, &size) ? size.QuadPart : -1;
}

bool File::TruncateTo(int64_t length) {
    int64_t position = -1;
    if (!MovePointer(m_handle, 0, FILE_CURRENT, &position)) return false;
    if (!MovePointer(m_handle, length, FILE_BEGIN, nullptr)) return false;
    const bool truncated = SetEndOfFile(m_handle) != 0;
    const DWORD error = GetLastError();
    const bool restored = MovePointer(m_handle, position, FILE_BEGIN, nullptr);
    if (!truncated) SetLastError(error);
    return truncated && restored;
}

// The system writes a file's data back on its own; it has no call to start that early.
void File::StartWriting(int64_t, int64_t) {}

bool File::Flush() {
    if (detail::Refused(faults::Op::Flush)) return false;
    if (!Usable(m_handle)) return false;
    return FlushFileBuffers(m_handle) != 0;
}

bool File::Close() {
    if (m_handle == INVALID_HANDLE_VALUE) return true;
    HANDLE handle = m_handle;
    m_handle = INVALID_HANDLE_VALUE;
    m_path.clear();
    m_named = FileIdentity();
    m_systemName.clear();
    return CloseHandle(handle) != 0;
}

}  // namespace platform
