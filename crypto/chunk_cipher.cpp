/*
 * Binds each cipher object to one row of function pointers and sends its buffers through that row.
 * Init keys the table-driven cipher first, picks the row from the processor's support and the
 * current cap, then lets that row derive its own schedule from the keyed cipher. Seal and Unseal
 * pass those keys to the row already chosen. The cap is shared by the whole process and read
 * during Init, so changing it later leaves a keyed object on its row until it is keyed again.
 */
#include "crypto/chunk_cipher.h"

#include <atomic>
#include <cstdlib>
#include <cstring>

// One row per implementation, each defined in its own file; slowest first, in the order of
// AesImplementation.
extern const ChunkImplementation CHUNK_TABLE_ROW;
extern const ChunkImplementation CHUNK_AES_NI_ROW;
extern const ChunkImplementation CHUNK_VAES_ROW;

namespace {

const ChunkImplementation* const ROWS[] = {&CHUNK_TABLE_ROW, &CHUNK_AES_NI_ROW, &CHUNK_VAES_ROW};
const int ROW_COUNT = sizeof ROWS / sizeof ROWS[0];
const int BLOCK = 16;

// Row 0 is returned without being asked, so the walk down cannot fail.
AesImplementation Fastest(int atMost) {
    for (int i = atMost; i > 0; --i)
        if (ROWS[i]->supported()) return static_cast<AesImplementation>(i);
    return AES_TABLE;
}

// A row's name caps the choice at that row; anything else leaves it open.
int LimitFromEnvironment() {
    const char* value = std::getenv("OSTRILAN_AES");
    for (int i = 0; value && i < ROW_COUNT; ++i)
        if (std::strcmp(value, ROWS[i]->name) == 0) return i;
    return ROW_COUNT - 1;
}

// Built at first use, so it is ready even when another static initialiser sets the cap.
std::atomic<int>& Limit() {
    static std::atomic<int> limit(LimitFromEnvironment());
    return limit;
}

}  // namespace

int ChunkImplementationCount() { return ROW_COUNT; }

const ChunkImplementation& ChunkImplementationAt(AesImplementation implementation) {
    return *ROWS[implementation];
}

AesImplementation AesBestSupported() {
    static const AesImplementation best = Fastest(ROW_COUNT - 1);
    return best;
}

bool AesNiSupported() { return CHUNK_AES_NI_ROW.supported(); }

void LimitAesImplementation(AesImplementation highest) { Limit().store(highest); }

AesImplementation ActiveAesImplementation() {
    const int limit = Limit().load();
    // A stored cap may be out of range: -1 counts as 0 and 7 as 2, which keeps Fastest inside
    // ROWS.
    return Fastest(limit < 0 ? 0 : limit >= ROW_COUNT ? ROW_COUNT - 1 : limit);
}

const char* AesImplementationName(AesImplementation implementation) { return ROWS[implementation]->name; }

CChunkCipher::CChunkCipher(int chunkSize) : m_nChunkSize(chunkSize) {}

int CChunkCipher::Init(int direction, const uint8_t* key, int keyLengthCode) {
    // Cleared before any check, so a failed second Init leaves the object refusing work.
    m_bReady = false;
    if (m_nChunkSize <= 0) return CIPHER_NOT_READY;
    const int result = m_cipher.Init(CIPHER_CBC, direction, key, keyLengthCode);
    if (result != CIPHER_OK) return result;
    m_nDirection = direction;
    m_bReady = true;
    // The instruction rows count whole blocks; a chunk of 1000 bytes would leave 8 over.
    m_implementation = m_nChunkSize % BLOCK == 0 ? ActiveAesImplementation() : AES_TABLE;
    const ChunkImplementation& row = *ROWS[m_implementation];
    if (row.schedule) row.schedule(m_cipher, direction, m_keys);
    return CIPHER_OK;
}

// The result points into this object and must not outlive it.
ChunkKeys CChunkCipher::Keys() const { return ChunkKeys{&m_cipher, m_keys, m_cipher.Rounds(), m_nChunkSize}; }

int64_t CChunkCipher::Seal(const uint8_t* plain, int64_t count, uint8_t* sealed) const {
    if (!m_bReady || m_nDirection != CIPHER_ENCRYPT) return CIPHER_NOT_READY;
    return ROWS[m_implementation]->seal(Keys(), plain, count, sealed);
}

int CChunkCipher::Unseal(const uint8_t* body, int64_t count, uint8_t* plain) const {
    if (!m_bReady) return CIPHER_NOT_READY;
    if (m_nDirection != CIPHER_DECRYPT) return CIPHER_WRONG_DIRECTION;
    return ROWS[m_implementation]->unseal(Keys(), body, count, plain);
}
