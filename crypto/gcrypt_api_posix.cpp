#include "crypto/gcrypt_api.h"

bool BindGcryptApi(GcryptApi& api) {
    api = GcryptApi{gcry_check_version, gcry_control,       gcry_mac_open,       gcry_mac_setkey,
                    gcry_mac_write,     gcry_mac_read,      gcry_mac_close,      gcry_cipher_open,
                    gcry_cipher_close,  gcry_cipher_setkey, gcry_cipher_setiv,   gcry_cipher_authenticate,
                    gcry_cipher_encrypt, gcry_cipher_decrypt, gcry_cipher_gettag, gcry_cipher_checktag,
                    gcry_kdf_open,      gcry_kdf_compute,   gcry_kdf_final,      gcry_kdf_close};
    return true;
}
