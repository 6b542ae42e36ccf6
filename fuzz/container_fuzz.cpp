// Arbitrary bytes as a file: the signature probe, unsealing them as a container, and
// sealing them, which must give them back exactly.
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "crypto/file_cipher.h"
#include "fuzz/fuzz_files.h"

namespace {

const char PASSWORD[] = "fuzz";
const int SIGNATURE[SIGNATURE_LENGTH] = {2, 0, 2, 6, 1, 2, 2, 2, 0, 4, 3, 0, 0, 0, 0, 0, 0, 0, 0};

std::vector<uint8_t> ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The digits a caller would hand in for a file whose signature text is `text`.
void DigitsOf(const std::string& text, int digits[SIGNATURE_LENGTH]) {
    for (int i = 0; i < SIGNATURE_LENGTH; ++i)
        digits[i] = i < static_cast<int>(text.size()) && text[i] >= '0' && text[i] <= '9' ? text[i] - '0' : 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string path = FuzzPath("container");
    CFileCipher cipher;
    cipher.SetChunkSizeKB(CHUNK_SIZE_KB);

    // As a container, with the signature it claims and with a body end inside it.
    if (!WriteFuzzFile(path, data, size)) return 0;
    const std::string text = cipher.ReadSignature(path);
    int digits[SIGNATURE_LENGTH];
    DigitsOf(text, digits);
    if (cipher.DecryptFile(path, PASSWORD, digits, static_cast<int64_t>(size) - (size & 31)) == FC_OK &&
        !text.empty() && text.size() != SIGNATURE_LENGTH)
        FuzzFailure("a file whose first bytes are not 19 digits was unsealed");
    if (!WriteFuzzFile(path, data, size)) return 0;
    cipher.DecryptFile(path, PASSWORD, digits);

    // As a plain file: a seal either refuses and keeps the file, or unseals back to it.
    if (!WriteFuzzFile(path, data, size)) return 0;
    const std::vector<uint8_t> original(data, data + size);
    const int sealed = cipher.EncryptFile(path, PASSWORD, SIGNATURE);
    if (sealed != FC_OK) {
        if (ReadAll(path) != original) FuzzFailure("a refused seal changed the file");
        return 0;
    }
    if (cipher.ReadSignature(path).size() != SIGNATURE_LENGTH) FuzzFailure("a sealed file has no signature");
    if (cipher.DecryptFile(path, PASSWORD, SIGNATURE) != FC_OK) FuzzFailure("a sealed file does not unseal");
    if (ReadAll(path) != original) FuzzFailure("unsealing did not give the original back");
    return 0;
}
