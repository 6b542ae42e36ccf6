/*
 * Keeps the password of one batch and turns salts into master keys with Argon2id, as seldom as it
 * can. Both key requests first pass the same gate for a missing library, an empty password or a
 * stopped batch, then look for a key or a failure already recorded, and derive only when neither
 * exists. Callers report headers whose MAC did not match, and enough of those close the gate for
 * sealing and opening alike.
 */
#include "crypto/strong_batch.h"

#include <cstring>

#include "crypto/strong_primitives.h"
#include "platform/secret_bytes.h"

namespace {

// Different salts of wrong-password headers that stop a batch.
const size_t WRONG_SALTS_STOP = 3;
// Distinct salts whose keys a batch keeps; beyond them the oldest is dropped.
const size_t OPENED_KEYS_KEPT = 64;

}  // namespace

CStrongBatch::CStrongBatch(const std::string& passwordBytes, const GcryptApi* api)
    : m_api(api), m_password(passwordBytes) {
    m_opened.reserve(OPENED_KEYS_KEPT);
}

CStrongBatch::~CStrongBatch() {
    if (!m_password.empty()) platform::WipeSecret(&m_password[0], m_password.size());
    platform::WipeSecret(&m_sealing, sizeof m_sealing);
    for (Entry& entry : m_opened) platform::WipeSecret(&entry, sizeof entry);
}

int CStrongBatch::Usable() const {
    if (!m_api) return SC_DLL_MISSING;
    if (m_password.empty()) return SC_EMPTY_PASSWORD;
    if (Stopped()) return SC_BATCH_STOPPED;
    return SC_OK;
}

bool CStrongBatch::SameSalt(const Entry& entry, const uint8_t salt[KDF_SALT_SIZE], const KdfParameters& kdf) {
    return entry.kdf == kdf && std::memcmp(entry.salt, salt, KDF_SALT_SIZE) == 0;
}

// Fills the entry's salt and parameters before the key, so a failed call still leaves them set and
// the caller must wipe or drop the entry. The memory exponent becomes KiB by a shift: 18 gives
// 262144 KiB, which is 256 MiB. Failed derivations are counted too.
int CStrongBatch::Derive(const uint8_t salt[KDF_SALT_SIZE], const KdfParameters& kdf, Entry& entry) {
    std::memcpy(entry.salt, salt, KDF_SALT_SIZE);
    entry.kdf = kdf;
    ++m_derivations;
    Argon2Input input = {m_password.data(), m_password.size(), salt, KDF_SALT_SIZE};
    switch (Argon2id(*m_api, input, 1ul << kdf.memoryLog2, kdf.passes, kdf.lanes, entry.key, MASTER_KEY_SIZE)) {
    case KDF_OK:
        return SC_OK;
    case KDF_LOW_MEMORY:
        return SC_KDF_MEMORY;
    default:
        return SC_CIPHER_ERROR;
    }
}

int CStrongBatch::SealingKey(const uint8_t*& kdfSalt, const uint8_t*& masterKey) {
    const int usable = Usable();
    if (usable != SC_OK) return usable;
    if (m_sealingFailure != SC_OK) return m_sealingFailure;
    if (!m_sealingReady) {
        uint8_t salt[KDF_SALT_SIZE];
        // A failed draw is not recorded as the sealing failure, so a later call may try again.
        if (!platform::FillSystemRandom(salt, sizeof salt)) return SC_NO_RANDOM;
        const int derived = Derive(salt, WRITTEN_KDF, m_sealing);
        if (derived != SC_OK) {
            // Not tried again under a fresh salt: the parameters are fixed, so it would fail alike.
            platform::WipeSecret(&m_sealing, sizeof m_sealing);
            m_sealingFailure = derived;
            return derived;
        }
        m_sealingReady = true;
    }
    kdfSalt = m_sealing.salt;
    masterKey = m_sealing.key;
    return SC_OK;
}

// Looks at the sealing key first, so files sealed in this batch open without another derivation.
// The pointer handed out points into the cache, where dropping the oldest entry shifts the others
// down, so it must be used before the next call.
int CStrongBatch::OpeningKey(const StrongHeader& header, const uint8_t*& masterKey) {
    const int usable = Usable();
    if (usable != SC_OK) return usable;
    if (m_sealingReady && SameSalt(m_sealing, header.kdfSalt, header.kdf)) {
        masterKey = m_sealing.key;
        return SC_OK;
    }
    for (const Entry& entry : m_opened) {
        if (SameSalt(entry, header.kdfSalt, header.kdf)) {
            masterKey = entry.key;
            return SC_OK;
        }
    }
    for (const Failure& failure : m_failed)
        if (SameSalt(failure.what, header.kdfSalt, header.kdf)) return failure.code;
    if (m_opened.size() == m_opened.capacity()) {
        // Kept no more: the oldest key makes room, wiped first.
        platform::WipeSecret(&m_opened.front(), sizeof(Entry));
        m_opened.erase(m_opened.begin());
    }
    // The entry is added first and derived in place, so no second copy of the key is left to wipe.
    m_opened.push_back(Entry{});
    const int derived = Derive(header.kdfSalt, header.kdf, m_opened.back());
    if (derived != SC_OK) {
        Failure failure = {{}, derived};
        std::memcpy(failure.what.salt, header.kdfSalt, KDF_SALT_SIZE);
        failure.what.kdf = header.kdf;
        m_failed.push_back(failure);
        platform::WipeSecret(&m_opened.back(), sizeof(Entry));
        m_opened.pop_back();
        return derived;
    }
    masterKey = m_opened.back().key;
    return SC_OK;
}

// Counts a salt with its parameters once: headers with salts A, A and B leave two entries, and a
// third distinct one stops the batch.
void CStrongBatch::CountWrongPassword(const StrongHeader& header) {
    for (const Entry& entry : m_wrong)
        if (SameSalt(entry, header.kdfSalt, header.kdf)) return;
    Entry entry = {};
    std::memcpy(entry.salt, header.kdfSalt, KDF_SALT_SIZE);
    entry.kdf = header.kdf;
    m_wrong.push_back(entry);
}

bool CStrongBatch::Stopped() const { return m_wrong.size() >= WRONG_SALTS_STOP; }
