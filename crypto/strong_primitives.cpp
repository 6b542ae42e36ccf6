/*
 * Wraps libgcrypt's handle-based calls into single functions that return a plain result. Argon2id
 * opens, computes and finalises one KDF handle, with the lanes run by a thread helper. HMAC is a
 * one-shot over two parts, and HKDF is built on it, using the second part to append its info and
 * counter. Handles close themselves on each way out.
 */
#include "crypto/strong_primitives.h"

#include <cstring>
#include <vector>

#include "crypto/kdf_threads.h"
#include "platform/secret_bytes.h"

namespace {

// Owns an open KDF handle.
class KdfHandle {
public:
    explicit KdfHandle(const GcryptApi& api) : m_api(api) {}
    // The handle stays null when opening failed, and then there is nothing to close.
    ~KdfHandle() {
        if (m_handle) m_api.kdf_close(m_handle);
    }
    KdfHandle(const KdfHandle&) = delete;
    KdfHandle& operator=(const KdfHandle&) = delete;
    gcry_kdf_hd_t* Out() { return &m_handle; }
    gcry_kdf_hd_t Get() const { return m_handle; }

private:
    const GcryptApi& m_api;
    gcry_kdf_hd_t m_handle = nullptr;
};

// Owns an open MAC handle.
class MacHandle {
public:
    explicit MacHandle(const GcryptApi& api) : m_api(api) {}
    ~MacHandle() {
        if (m_handle) m_api.mac_close(m_handle);
    }
    MacHandle(const MacHandle&) = delete;
    MacHandle& operator=(const MacHandle&) = delete;
    gcry_mac_hd_t* Out() { return &m_handle; }
    gcry_mac_hd_t Get() const { return m_handle; }

private:
    const GcryptApi& m_api;
    gcry_mac_hd_t m_handle = nullptr;
};

// The code is taken out of the error value before comparing, because that value also carries the
// source of the error.
int KdfCode(gcry_error_t error) {
    if (!error) return KDF_OK;
    return gcry_err_code(error) == GPG_ERR_ENOMEM ? KDF_LOW_MEMORY : KDF_ERROR;
}

}  // namespace

int Argon2id(const GcryptApi& api, const Argon2Input& input, unsigned long memoryKiB, unsigned long passes,
             unsigned long lanes, uint8_t* out, size_t outLength) {
    // The order is the one libgcrypt expects: output length, passes, memory, lanes. It differs
    // from this function's own parameter order.
    const unsigned long parameters[4] = {static_cast<unsigned long>(outLength), passes, memoryKiB, lanes};
    KdfHandle handle(api);
    int code = KdfCode(api.kdf_open(handle.Out(), GCRY_KDF_ARGON2, GCRY_KDF_ARGON2ID, parameters, 4,
                                    input.password, input.passwordLength, input.salt, input.saltLength,
                                    input.secret, input.secretLength, input.associated, input.associatedLength));
    if (code != KDF_OK) return code;
    {
        // The inner scope ends the thread helper as soon as the computation is over, before the
        // result is fetched and while the KDF handle is still open.
        CKdfThreads threads(static_cast<int>(lanes));
        const gcry_kdf_thread_ops_t operations = {&threads, CKdfThreads::Dispatch, CKdfThreads::WaitAll};
        code = KdfCode(api.kdf_compute(handle.Get(), &operations));
    }
    if (code != KDF_OK) return code;
    return KdfCode(api.kdf_final(handle.Get(), outLength, out));
}

bool HmacSha256(const GcryptApi& api, const void* key, size_t keyLength, const void* data, size_t dataLength,
                const void* more, size_t moreLength, uint8_t mac[SHA256_SIZE]) {
    MacHandle handle(api);
    if (api.mac_open(handle.Out(), GCRY_MAC_HMAC_SHA256, 0, nullptr)) return false;
    if (api.mac_setkey(handle.Get(), key, keyLength)) return false;
    // Empty parts are skipped, so a null pointer with length 0 is never handed to the library.
    if (dataLength > 0 && api.mac_write(handle.Get(), data, dataLength)) return false;
    if (moreLength > 0 && api.mac_write(handle.Get(), more, moreLength)) return false;
    size_t length = SHA256_SIZE;
    // The length goes in as the buffer's size and comes back as the bytes written; anything but a
    // full 32 is a failure.
    return !api.mac_read(handle.Get(), mac, &length) && length == SHA256_SIZE;
}

bool HkdfSha256(const GcryptApi& api, const void* input, size_t inputLength, const void* salt, size_t saltLength,
                const void* info, size_t infoLength, uint8_t* out, size_t outLength) {
    // The block counter is a single byte starting at 1, so 255 blocks, or 8160 bytes, is the most
    // it can number.
    if (outLength > 255 * SHA256_SIZE) return false;
    // An absent salt is a string of zeros as long as the hash.
    const uint8_t zeros[SHA256_SIZE] = {};
    uint8_t prk[SHA256_SIZE];
    uint8_t block[SHA256_SIZE];
    bool ok = HmacSha256(api, saltLength ? salt : zeros, saltLength ? saltLength : SHA256_SIZE, input, inputLength,
                         nullptr, 0, prk);
    // T(i) = HMAC(PRK, T(i-1) | info | i), with T(0) empty.
    std::vector<uint8_t> infoAndCounter(static_cast<const uint8_t*>(info),
                                        static_cast<const uint8_t*>(info) + infoLength);
    infoAndCounter.push_back(0);
    size_t previous = 0;
    for (size_t done = 0; ok && done < outLength; done += SHA256_SIZE) {
        ++infoAndCounter.back();
        // The block is both input and output, which works because the MAC is read out only after
        // all the data has been fed in. In the first round its length is 0, so its unset bytes are
        // not read.
        ok = HmacSha256(api, prk, SHA256_SIZE, block, previous, infoAndCounter.data(), infoAndCounter.size(), block);
        previous = SHA256_SIZE;
        // The last block may be cut: 40 bytes of output take 32 from the first and 8 from the
        // second.
        const size_t take = outLength - done < SHA256_SIZE ? outLength - done : SHA256_SIZE;
        std::memcpy(out + done, block, take);
    }
    platform::WipeSecret(prk, sizeof prk);
    platform::WipeSecret(block, sizeof block);
    return ok;
}

bool SameBytesConstantTime(const uint8_t* a, const uint8_t* b, size_t n) {
    uint8_t difference = 0;
    // Differences are gathered over all n bytes without an early exit, so the time taken does not
    // tell how many leading bytes matched.
    for (size_t i = 0; i < n; ++i) difference |= static_cast<uint8_t>(a[i] ^ b[i]);
    return difference == 0;
}
