#include "crypto/gcrypt_api.h"

#include "platform/fs.h"
#include "platform/system.h"

// libgcrypt needs libgpg-error-0.dll, which the system finds beside it.
bool OpenGcryptLibrary(platform::SharedLibrary& library) {
    return library.Open(platform::JoinPath(platform::ProgramFolder(), "libgcrypt-20.dll"));
}
