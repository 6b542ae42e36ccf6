#include "crypto/gcrypt_api.h"

#include "platform/fs.h"
#include "platform/shared_library.h"
#include "platform/system.h"

namespace {

// libgcrypt needs libgpg-error-0.dll, which the system finds beside it.
const char LIBRARY_NAME[] = "libgcrypt-20.dll";

template <typename Function>
bool Bind(const platform::SharedLibrary& library, const char* name, Function& function) {
    function = reinterpret_cast<Function>(library.Symbol(name));
    return function != nullptr;
}

}  // namespace

bool BindGcryptApi(GcryptApi& api) {
    // Loaded once and kept for the life of the process, as a linked library would be.
    static platform::SharedLibrary library;
    if (!library.IsOpen() && !library.Open(platform::JoinPath(platform::ProgramFolder(), LIBRARY_NAME)))
        return false;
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
