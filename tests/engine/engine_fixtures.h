#pragma once
// Shared values of the engine tests.
#include "crypto/file_cipher.h"
#include "tests/support/test_files.h"

// The run's user signature for 2026-12-22 04:30:15.
const int SIGNATURE[SIGNATURE_LENGTH] = {2, 0, 2, 6, 1, 2, 2, 2, 0, 4, 3, 0, 1, 5, 0, 0, 0, 0, 0};

// A 25-byte container header with the given pad digits.
inline Bytes ContainerHeader(const int signature[SIGNATURE_LENGTH], uint8_t padTens, uint8_t padUnits) {
    Bytes header(signature, signature + SIGNATURE_LENGTH);
    header.push_back(padTens);
    header.push_back(padUnits);
    for (uint8_t magic : {0x02, 0x08, 0x06, 0x05}) header.push_back(magic);
    return header;
}
