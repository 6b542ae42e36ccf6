#include "crypto/gcrypt_api.h"

// By the name the system's package gives it; only the strong container loads it, so the other
// jobs start without it.
bool OpenGcryptLibrary(platform::SharedLibrary& library) { return library.Open("libgcrypt.so.20"); }
