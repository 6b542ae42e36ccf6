/*
 * Fills a table of libgcrypt function pointers from a library loaded at run time and hands it out
 * ready for use. Gcrypt runs MakeReady once: it binds the symbols, checks the version and then
 * finishes the library's initialisation. A failure in binding or in the version check makes null
 * the answer for the rest of the process.
 */
#include "crypto/gcrypt_api.h"

namespace {

// Argon2 through gcry_kdf_open came with 1.10.
const char OLDEST_VERSION[] = "1.10.0";

template <typename Function>
bool Bind(const platform::SharedLibrary& library, const char* name, Function& function) {
    function = reinterpret_cast<Function>(library.Symbol(name));
    return function != nullptr;
}

bool BindGcryptApi(GcryptApi& api) {
    // Loaded once and kept for the life of the process, as a linked library would be.
    static platform::SharedLibrary library;
    if (!library.IsOpen() && !OpenGcryptLibrary(library)) return false;
    // The chain stops at the first symbol not found, and the false it gives keeps a half-filled
    // table from being handed out.
    return Bind(library, "gcry_check_version", api.check_version) && Bind(library, "gcry_control", api.control) &&
           Bind(library, "gcry_mac_open", api.mac_open) && Bind(library, "gcry_mac_setkey", api.mac_setkey) &&
           Bind(library, "gcry_mac_write", api.mac_write) && Bind(library, "gcry_mac_read", api.mac_read) &&
           Bind(library, "gcry_mac_close", api.mac_close) && Bind(library, "gcry_cipher_open", api.cipher_open) &&
           Bind(library, "gcry_cipher_close", api.cipher_close) &&
           Bind(library, "gcry_cipher_setkey", api.cipher_setkey) &&
           Bind(library, "gcry_cipher_setiv", api.cipher_setiv) &&
           Bind(library, "gcry_cipher_authenticate", api.cipher_authenticate) &&
           Bind(library, "gcry_cipher_encrypt", api.cipher_encrypt) &&
           Bind(library, "gcry_cipher_decrypt", api.cipher_decrypt) &&
           Bind(library, "gcry_cipher_gettag", api.cipher_gettag) &&
           Bind(library, "gcry_cipher_checktag", api.cipher_checktag) &&
           Bind(library, "gcry_kdf_open", api.kdf_open) && Bind(library, "gcry_kdf_compute", api.kdf_compute) &&
           Bind(library, "gcry_kdf_final", api.kdf_final) && Bind(library, "gcry_kdf_close", api.kdf_close);
}

const GcryptApi* MakeReady() {
    static GcryptApi api;
    if (!BindGcryptApi(api)) return nullptr;
    // This call has to precede the others, because it also starts the library's own setup; it
    // gives null for a library older than asked.
    if (!api.check_version(OLDEST_VERSION)) return nullptr;
    // Secure memory can only be turned off before initialisation is declared finished.
    api.control(GCRYCTL_DISABLE_SECMEM, 0);
    api.control(GCRYCTL_INITIALIZATION_FINISHED, 0);
    return &api;
}

}  // namespace

const GcryptApi* Gcrypt() {
    // A local static is initialised once even when several threads arrive together.
    static const GcryptApi* const ready = MakeReady();
    return ready;
}
