#pragma once
// The few functions of libgcrypt that the strong container uses, behind one table, loaded the
// first time the strong container is used: the Windows build from the program's folder, so the
// program runs without the DLLs and only the strong container is missing; the native build from
// the system's libraries, so a job of the older container never pays for loading it.
#include <gcrypt.h>

#include "platform/shared_library.h"

struct GcryptApi {
    decltype(&gcry_check_version) check_version;
    decltype(&gcry_control) control;
    decltype(&gcry_mac_open) mac_open;
    decltype(&gcry_mac_setkey) mac_setkey;
    decltype(&gcry_mac_write) mac_write;
    decltype(&gcry_mac_read) mac_read;
    decltype(&gcry_mac_close) mac_close;
    decltype(&gcry_cipher_open) cipher_open;
    decltype(&gcry_cipher_close) cipher_close;
    decltype(&gcry_cipher_setkey) cipher_setkey;
    decltype(&gcry_cipher_setiv) cipher_setiv;
    decltype(&gcry_cipher_authenticate) cipher_authenticate;
    decltype(&gcry_cipher_encrypt) cipher_encrypt;
    decltype(&gcry_cipher_decrypt) cipher_decrypt;
    decltype(&gcry_cipher_gettag) cipher_gettag;
    decltype(&gcry_cipher_checktag) cipher_checktag;
    decltype(&gcry_kdf_open) kdf_open;
    decltype(&gcry_kdf_compute) kdf_compute;
    decltype(&gcry_kdf_final) kdf_final;
    decltype(&gcry_kdf_close) kdf_close;
};

// The process's table, ready for use (initialised once, its secure memory off: our own
// buffers are wiped instead); null when the library cannot be had, or is older than 1.10.
const GcryptApi* Gcrypt();

// One platform's way to find the library; false when it cannot be loaded.
bool OpenGcryptLibrary(platform::SharedLibrary& library);
