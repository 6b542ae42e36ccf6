#pragma once
// The password tag: MD5 of the password in hex, each byte's letter case fixed by position.
#include <cstddef>
#include <cstdint>
#include <string>

class CPasswordDigest {
public:
    // The 32-character tag of a UTF-8 password, valid until the next call on this object.
    // The digest is taken over the password in code page 936, so the same typed password
    // gives the same tag on every platform. A text with no such form (the password rule
    // refuses one) is taken as its bytes.
    const char* MakeTag(const std::string& password);

    // Plain RFC 1321 digest of bytes.
    static void Md5(const void* data, size_t n, uint8_t digest[16]);

private:
    char m_tag[33] = {};
};
