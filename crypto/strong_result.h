#pragma once
// What the strong container's calls return. The jobs turn these into lines.
enum StrongResult {
    SC_OK = 0,
    SC_NOT_STRONG,          // no magic: not this container
    SC_UNSUPPORTED,         // a version or parameter this reader does not take
    SC_OTHER_FORM,          // the other form's reader takes this file
    SC_DAMAGED,             // lengths, zeros or a chunk's tag do not hold: damaged or changed
    SC_WRONG_PASSWORD,      // the header MAC does not match the key of this password
    SC_BATCH_STOPPED,       // three wrong-password headers with different salts: no more keys
    SC_KDF_MEMORY,          // the key derivation did not get its memory
    SC_DLL_MISSING,         // libgcrypt could not be loaded
    SC_NO_RANDOM,           // the system's random source failed
    SC_EMPTY_PASSWORD,      // no password bytes
    SC_EMPTY_FILE,          // nothing to seal
    SC_HEAD_DOES_NOT_FIT,   // the head's sealed bytes do not fit in the head
    SC_READ_ERROR,
    SC_WRITE_ERROR,
    SC_CIPHER_ERROR         // libgcrypt refused a call it should take
};
