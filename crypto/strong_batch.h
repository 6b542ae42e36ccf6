#pragma once
// The keys of one batch of strong-container jobs. Sealing: one KDF salt drawn from the system
// and one derivation for the whole batch. Opening: one derivation per distinct KDF salt and
// parameters, kept for the batch only. After wrong-password headers of three different salts
// the batch gives no more keys, so a folder of crafted headers costs at most three
// derivations. A derivation that failed (for memory, most often) is not tried again for the
// same salt and parameters in the batch: each file it would key is told the same failure.
// Every key and the password's bytes are wiped when the batch ends.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "crypto/gcrypt_api.h"
#include "crypto/strong_header.h"

class CStrongBatch {
public:
    // The password in its stored bytes (code page 936). A null api: libgcrypt is missing.
    explicit CStrongBatch(const std::string& passwordBytes, const GcryptApi* api = Gcrypt());
    ~CStrongBatch();
    CStrongBatch(const CStrongBatch&) = delete;
    CStrongBatch& operator=(const CStrongBatch&) = delete;

    const GcryptApi* Api() const { return m_api; }
    // The batch's KDF salt and master key for sealing, derived on the first call with the
    // written parameters. A StrongResult.
    int SealingKey(const uint8_t*& kdfSalt, const uint8_t*& masterKey);
    // Whether SealingKey has its key already and derives nothing.
    bool HasSealingKey() const { return m_sealingReady; }
    // Whether SealingKey derives nothing more: its key is made, or its derivation failed.
    bool SealingKeySettled() const { return m_sealingReady || m_sealingFailure != SC_OK; }
    // The master key of a header's salt and parameters: the batch's, from the cache, or derived.
    // The key stays valid until the next call.
    int OpeningKey(const StrongHeader& header, const uint8_t*& masterKey);
    // A header whose MAC did not match its key.
    void CountWrongPassword(const StrongHeader& header);
    // Whether wrong passwords of three different salts have stopped the batch.
    bool Stopped() const;
    // Key derivations run so far (checks that damaged files never cost one).
    int Derivations() const { return m_derivations; }

private:
    struct Entry {
        uint8_t salt[KDF_SALT_SIZE];
        KdfParameters kdf;
        uint8_t key[MASTER_KEY_SIZE];
    };
    // A derivation that failed: its salt and parameters, and its StrongResult.
    struct Failure {
        Entry what;  // salt and parameters only
        int code;
    };
    int Derive(const uint8_t salt[KDF_SALT_SIZE], const KdfParameters& kdf, Entry& entry);
    static bool SameSalt(const Entry& entry, const uint8_t salt[KDF_SALT_SIZE], const KdfParameters& kdf);
    int Usable() const;

    const GcryptApi* m_api;
    std::string m_password;
    bool m_sealingReady = false;
    int m_sealingFailure = SC_OK;
    Entry m_sealing = {};
    // Reserved once, so no key is ever copied to a new buffer and left behind in the old one.
    std::vector<Entry> m_opened;
    std::vector<Entry> m_wrong;  // salts and parameters only
    std::vector<Failure> m_failed;
    int m_derivations = 0;
};
