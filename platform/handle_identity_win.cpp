/*
 * Works out which file an open handle stands for, and the name the system gives it. HandleIdentity
 * takes the file number, length, last write and link count from ntdll queries, and the volume
 * number from a process-wide memory keyed by the folder part of the object name. When a query
 * fails or the folder is not yet known, it asks GetFileInformationByHandle for everything and
 * keeps the volume number for the next file in that folder. The memory is guarded by a mutex, and
 * a number in it stays in use until ForgetVolumes or a full memory drops it.
 */
#include <windows.h>

#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "platform/file_info_win.h"
#include "platform/fs.h"

namespace platform {

namespace {

// The system writes into this, so the layout is fixed; the union makes the first member as wide as
// a pointer on 64-bit systems too.
struct StatusBlock {
    union {
        LONG status;
        void* pointer;
    };
    ULONG_PTR information;
};
// Both lengths count bytes, not characters, and the text need not end in a null.
struct CountedName {
    USHORT length;
    USHORT maximumLength;
    wchar_t* buffer;
};
constexpr int OBJECT_NAME_INFORMATION = 1;
// As LONG both codes are negative, so a test for status < 0 takes a cut-off answer for a failure
// as well.
constexpr LONG STATUS_BUFFER_OVERFLOW = static_cast<LONG>(0x80000005L);
constexpr LONG STATUS_INFO_LENGTH_MISMATCH = static_cast<LONG>(0xC0000004L);
constexpr size_t FIRST_NAME_BYTES = 1024;
// Folders of one batch; more are forgotten all at once.
constexpr size_t VOLUMES_KEPT = 256;

using QueryInformationFile = LONG(WINAPI*)(HANDLE, StatusBlock*, void*, ULONG, int);
using QueryObject = LONG(WINAPI*)(HANDLE, int, void*, ULONG, ULONG*);

// Gives null when ntdll.dll has no such export, which callers must test. Nothing checks that
// `Call` matches the real signature.
template <typename Call>
Call NtCall(const char* name) {
    return reinterpret_cast<Call>(reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"ntdll.dll"), name)));
}


// The system's name of the handle's file: its volume's device and the path on it, links
// followed (Wine names a Unix link's target). Two files in one folder lie on one volume,
// whatever links led to them.
bool ObjectNameOf(HANDLE handle, std::wstring& name) {
    static const QueryObject call = NtCall<QueryObject>("NtQueryObject");
    if (call == nullptr) return false;
    std::vector<BYTE> record(FIRST_NAME_BYTES);
    ULONG needed = 0;
    LONG status = call(handle, OBJECT_NAME_INFORMATION, record.data(), static_cast<ULONG>(record.size()), &needed);
    // Asks again only when the system named a larger size, so any other failure goes straight to
    // the status test.
    if ((status == STATUS_BUFFER_OVERFLOW || status == STATUS_INFO_LENGTH_MISMATCH) && needed > record.size()) {
        record.resize(needed);
        status = call(handle, OBJECT_NAME_INFORMATION, record.data(), needed, &needed);
    }
    if (status < 0) return false;
    const CountedName* counted = reinterpret_cast<const CountedName*>(record.data());
    // The characters lie inside `record`, so they are copied out before it goes. The length is
    // halved for 2-byte characters: 46 bytes make 23.
    name.assign(counted->buffer, counted->length / sizeof(wchar_t));
    return true;
}

bool FolderOf(const std::wstring& name, std::wstring& folder) {
    const size_t separator = name.find_last_of(L'\\');
    // A name with no folder part gives no usable key. Otherwise "\Device\X\dir\a.txt" gives
    // "\Device\X\dir".
    if (separator == std::wstring::npos || separator == 0) return false;
    folder = name.substr(0, separator);
    return true;
}

// The serial numbers of the volumes of the folders seen, by folder. Asking a volume its
// number costs a round trip to the system's mount manager (a millisecond under Wine), once
// per folder rather than once per file.
class VolumeMemory {
public:
    bool Find(const std::wstring& folder, uint64_t& volume) {
        std::lock_guard<std::mutex> hold(m_lock);
        const auto found = m_volumes.find(folder);
        if (found == m_volumes.end()) return false;
        volume = found->second;
        return true;
    }
    void Keep(const std::wstring& folder, uint64_t volume) {
        std::lock_guard<std::mutex> hold(m_lock);
        // Tested before the insert, so the map never exceeds VOLUMES_KEPT; a dropped folder costs
        // one more slow question.
        if (m_volumes.size() >= VOLUMES_KEPT) m_volumes.clear();
        m_volumes[folder] = volume;
    }
    void Forget() {
        std::lock_guard<std::mutex> hold(m_lock);
        m_volumes.clear();
    }

private:
    std::mutex m_lock;
    std::map<std::wstring, uint64_t> m_volumes;
};

// Built on first use, which C++ makes safe when several threads arrive at once.
VolumeMemory& Volumes() {
    static VolumeMemory volumes;
    return volumes;
}

// The whole record the old way, volume included.
FileIdentity AskedIdentity(HANDLE handle) {
    BY_HANDLE_FILE_INFORMATION info;
    return GetFileInformationByHandle(handle, &info) ? IdentityFrom(info) : FileIdentity();
}

}  // namespace

// `record` and `size` must fit the class asked for. A negative status is a failure, so callers
// must not use the record then.
bool QueryInformation(HANDLE handle, InformationClass infoClass, void* record, ULONG size) {
    static const QueryInformationFile call = NtCall<QueryInformationFile>("NtQueryInformationFile");
    StatusBlock status = {};
    return call != nullptr && call(handle, &status, record, size, infoClass) >= 0;
}

// Both queries must succeed before `identity` is touched. The volume, file number and `valid` are
// left to the caller.
bool ReadHolding(HANDLE handle, FileIdentity& identity) {
    BasicInformation basic = {};
    StandardInformation standard = {};
    if (!QueryInformation(handle, BASIC_INFORMATION, &basic, sizeof basic) ||
        !QueryInformation(handle, STANDARD_INFORMATION, &standard, sizeof standard))
        return false;
    identity.length = standard.endOfFile.QuadPart;
    identity.lastWrite = static_cast<uint64_t>(basic.lastWrite.QuadPart);
    identity.links = standard.numberOfLinks;
    return true;
}

FileIdentity HandleIdentity(HANDLE handle, std::wstring* name) {
    if (name != nullptr) name->clear();
    if (handle == INVALID_HANDLE_VALUE) return FileIdentity();
    FileIdentity identity;
    uint64_t fileNumber = 0;
    std::wstring object;
    std::wstring folder;
    const bool named = ObjectNameOf(handle, object);
    // Handed out before the identity is known, so the caller can get a name even when the identity
    // turns out invalid.
    if (named && name != nullptr) *name = object;
    // The order counts: FolderOf needs the object name and Find needs the folder. The first file
    // of a folder fails at Find and takes the slow way; the next one finds the number kept.
    if (!QueryInformation(handle, INTERNAL_INFORMATION, &fileNumber, sizeof fileNumber) || !named ||
        !FolderOf(object, folder) || !Volumes().Find(folder, identity.volume)) {
        identity = AskedIdentity(handle);
        // `folder` is still empty when an earlier step failed, and then there is no key to keep
        // the number under.
        if (identity.valid && !folder.empty()) Volumes().Keep(folder, identity.volume);
        return identity;
    }
    // Both ways must give one file the same number and volume, since what is remembered decides
    // which of them answers.
    identity.fileId = fileNumber;
    identity.valid = ReadHolding(handle, identity);
    // If the last queries fail, the half-filled identity is dropped and the slow way asked
    // instead.
    return identity.valid ? identity : AskedIdentity(handle);
}

std::wstring ObjectName(HANDLE handle) {
    std::wstring name;
    return handle != INVALID_HANDLE_VALUE && ObjectNameOf(handle, name) ? name : std::wstring();
}

// Afterwards the next file looked at in each folder takes the slow way again.
void ForgetVolumes() { Volumes().Forget(); }

}  // namespace platform
