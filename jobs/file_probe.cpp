/*
 * One handle serves the whole probe: the constructor records times, identity and length once, and
 * the later content checks each seek before they read, so they can run in any order.
 */
#include "jobs/file_probe.h"

#include <cstring>
#include <vector>

#include "crypto/file_cipher.h"
#include "platform/system.h"

CFileProbe::CFileProbe(const std::string& path) {
    m_bForUpdate = m_file.Open(path, platform::OpenMode::Update);
    if (!m_bForUpdate && !m_file.Open(path, platform::OpenMode::Read)) {
        // The error kept is that of the open for reading, the last one tried; the length stays -1.
        m_nErrorCode = platform::LastErrorCode();
        return;
    }
    m_times = m_file.Times();
    m_identity = m_file.Identity();
    m_nLength = m_identity.valid ? m_identity.length : m_file.Size();
    if (m_nLength < 0) m_nErrorCode = platform::LastErrorCode();
}

uint64_t CFileProbe::Links() {
    // Asked anew, since m_identity holds the count from when the file was opened.
    const platform::FileIdentity identity = IsOpen() ? m_file.Identity() : platform::FileIdentity();
    return identity.valid ? identity.links : 0;
}

std::string CFileProbe::Signature() {
    uint8_t bytes[SIGNATURE_LENGTH];
    if (!IsOpen() || !m_file.Seek(0) || m_file.Read(bytes, SIGNATURE_LENGTH) != SIGNATURE_LENGTH) return std::string();
    return CFileCipher::SignatureOf(bytes, SIGNATURE_LENGTH);
}

bool CFileProbe::Holds(int64_t offset, const char* bytes, size_t n) {
    std::vector<char> stored(n);
    // A short read fails before the compare: 4 bytes asked for 2 before the end give false.
    return IsOpen() && offset >= 0 && m_file.Seek(offset) &&
           m_file.Read(stored.data(), n) == static_cast<int64_t>(n) && std::memcmp(stored.data(), bytes, n) == 0;
}

bool CFileProbe::IsEntryOf(const platform::HeldFolder& folder, const std::string& name) {
    return IsOpen() && folder.HoldsOpen(name, m_file);
}
