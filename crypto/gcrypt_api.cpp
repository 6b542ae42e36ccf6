#include "crypto/gcrypt_api.h"

namespace {

// Argon2 through gcry_kdf_open came with 1.10.
const char OLDEST_VERSION[] = "1.10.0";

const GcryptApi* MakeReady() {
    static GcryptApi api;
    if (!BindGcryptApi(api)) return nullptr;
    if (!api.check_version(OLDEST_VERSION)) return nullptr;
    api.control(GCRYCTL_DISABLE_SECMEM, 0);
    api.control(GCRYCTL_INITIALIZATION_FINISHED, 0);
    return &api;
}

}  // namespace

const GcryptApi* Gcrypt() {
    static const GcryptApi* const ready = MakeReady();
    return ready;
}
