/*
 * Seals files or buffers into a container, a header followed by chunk cipher output, and opens
 * them again. The file path probes the header, refuses what cannot be sealed or opened, streams
 * the body run by run into a temporary file beside the source, and replaces the source only after
 * all of that has succeeded. The buffer path shares the same probe, header and padding rules but
 * handles the body in one call. The header does not record the chunk size or the end of the body,
 * so whoever opens a container must supply both when they differ from the defaults.
 */
#include "crypto/file_cipher.h"

#include <algorithm>
#include <cstring>

#include "crypto/beside_file.h"
#include "crypto/chunk_cipher.h"
#include "crypto/run_pipeline.h"
#include "crypto/source_check.h"
#include "crypto/strong_header.h"
#include "platform/file.h"
#include "platform/fs.h"
#include "platform/system.h"

namespace {

const int DEFAULT_CHUNK_SIZE = 65 * 1024;
// The largest size is 67,108,864 bytes, so kb * 1024 still fits in an int.
const int MAX_CHUNK_SIZE_KB = 65536;
// Files move through the cipher several chunks per read and write (eight: the lanes the
// fastest rows seal side by side); three runs' buffers, about 4 MB.
const int64_t RUN_CHUNKS = 8;
const int BLOCK = 16;
// The pad length's two decimal digits sit at 19 and 20, directly before the four magic bytes at 21
// to 24.
const int MAGIC_OFFSET = 21;
const int PAD_TENS_OFFSET = 19;
const int PAD_UNITS_OFFSET = 20;
const uint8_t CONTAINER_MAGIC[4] = {0x02, 0x08, 0x06, 0x05};

bool IsAsciiLetter(int value) { return (value >= 'A' && value <= 'Z') || (value >= 'a' && value <= 'z'); }

// The container's key is the password's tag.
bool InitCipher(CChunkCipher& cipher, int direction, const std::string& tag) {
    // A 256-bit key means 32 bytes are taken from the tag, so it must be at least that long.
    return cipher.Init(direction, reinterpret_cast<const uint8_t*>(tag.data()), CIPHER_KEY_256) == CIPHER_OK;
}

bool AllBytesEqual(const uint8_t* bytes, int count, int value) {
    return std::all_of(bytes, bytes + count, [value](uint8_t b) { return b == value; });
}

}  // namespace

CFileCipher::CFileCipher() : m_nChunkSize(DEFAULT_CHUNK_SIZE) {}

bool CFileCipher::IsTemporaryName(const std::string& name) { return platform::IsOwnName(name, BESIDE_FILE_KIND); }

CFileCipher::~CFileCipher() = default;

// A value out of range is ignored and the former size stays. Opening needs the size used for
// sealing: the chain restarts at each chunk boundary, so another size breaks the chain at the
// wrong blocks.
void CFileCipher::SetChunkSizeKB(int kb) {
    if (kb >= 1 && kb <= MAX_CHUNK_SIZE_KB) m_nChunkSize = kb * 1024;
}

int CFileCipher::CheckMemory() const {
    // At the default chunk size this asks for 2 * 66,560 + 16 = 133,136 bytes.
    const uint64_t needed = 2 * static_cast<uint64_t>(m_nChunkSize) + BLOCK;
    return needed >= platform::AvailablePhysicalMemory() ? FC_LOW_MEMORY : FC_OK;
}

std::string CFileCipher::PasswordTag(const std::string& password) { return m_digest.MakeTag(password); }

// A short body becomes one run of its own length, and a long one is cut at 8 chunks, 532,480 bytes
// by default. An empty body still gets a run size of 1, so the size is never zero.
int64_t CFileCipher::RunBytes(int64_t length) const {
    return std::max<int64_t>(1, std::min(length, RUN_CHUNKS * m_nChunkSize));
}

// Answers FC_ALREADY_ENCRYPTED, FC_NOT_ENCRYPTED or FC_SIGNATURE_MISMATCH from the first bytes,
// and the pad digits of a container when asked.
int CFileCipher::ProbeHeader(platform::File& source, int64_t length, const int signature[SIGNATURE_LENGTH],
                             PadDigits* pad) {
    uint8_t bytes[CONTAINER_HEADER_SIZE];
    // A file shorter than the header is read as far as it goes and left to ProbeBytes to judge.
    // `length` may also be the end of the body rather than of the file.
    const int64_t wanted = std::min<int64_t>(length, CONTAINER_HEADER_SIZE);
    if (!source.Seek(0) || source.Read(bytes, static_cast<size_t>(wanted)) != wanted) return FC_SOURCE_ERROR;
    return ProbeBytes(bytes, wanted, signature, pad);
}

int CFileCipher::ProbeBytes(const uint8_t* bytes, int64_t length, const int signature[SIGNATURE_LENGTH],
                            PadDigits* pad) {
    // Positions past the end match no field, so a short file is never a container.
    if (length < CONTAINER_HEADER_SIZE) return FC_NOT_ENCRYPTED;
    // Sealed already, in the strong container: never sealed again, nor opened as this one.
    if (HasStrongMagic(bytes, static_cast<size_t>(length))) return FC_ALREADY_ENCRYPTED;
    // The values MakeHeader stores, digits up to 9 and the magic, are all below the ASCII letters,
    // so a letter among these bytes means ordinary content.
    if (std::any_of(bytes, bytes + CONTAINER_HEADER_SIZE, IsAsciiLetter)) return FC_NOT_ENCRYPTED;
    if (std::memcmp(bytes + MAGIC_OFFSET, CONTAINER_MAGIC, sizeof CONTAINER_MAGIC) != 0) return FC_NOT_ENCRYPTED;
    // Compared only after the magic has matched, so a mismatch means a container sealed under
    // another signature, not a plain file.
    for (int i = 0; i < SIGNATURE_LENGTH; ++i)
        if (bytes[i] != signature[i]) return FC_SIGNATURE_MISMATCH;
    // The digits are filled in on this path alone; the earlier returns leave them as the caller
    // set them.
    if (pad != nullptr) {
        pad->tens = bytes[PAD_TENS_OFFSET];
        pad->units = bytes[PAD_UNITS_OFFSET];
    }
    return FC_ALREADY_ENCRYPTED;
}

// Needs a length of at least 16. Sealable asks only for a positive multiple of the chunk size,
// which is 1024 or more. The call moves the file position, so SealBody seeks back to the start
// before reading.
bool CFileCipher::EndsLikePadding(platform::File& source, int64_t length) {
    uint8_t tail[BLOCK];
    return source.Seek(length - BLOCK) && source.Read(tail, BLOCK) == BLOCK && AllBytesEqual(tail, BLOCK, BLOCK);
}

int CFileCipher::EncryptFile(const std::string& path, const std::string& password,
                             const int signature[SIGNATURE_LENGTH], const std::string& trailer) {
    if (CheckMemory() != FC_OK) return FC_LOW_MEMORY;
    platform::File source;
    // Held against writers, renames and deletion for the whole seal where the system allows it.
    if (!source.Open(path, platform::OpenMode::Held)) return FC_SOURCE_ERROR;
    return EncryptOpenFile(source, path, password, signature, trailer);
}

// The checks run before the temporary file is created, so a refusal costs no writing. After that
// the order is the file format: header, body, trailer. The method itself writes nothing to the
// source, so a failure on the way leaves its content as it was.
int CFileCipher::EncryptOpenFile(platform::File& source, const std::string& path, const std::string& password,
                                 const int signature[SIGNATURE_LENGTH], const std::string& trailer) {
    if (CheckMemory() != FC_OK) return FC_LOW_MEMORY;
    const SourceState read = StateOf(source);
    const int64_t length = read.identity.length;
    if (!read.Valid()) return FC_SOURCE_ERROR;
    // When an expected identity has been set, the open file is compared with it before a byte is
    // read, so a path that now leads to another file is refused.
    if (m_expected.valid && !read.identity.SameFile(m_expected)) return FC_SOURCE_CHANGED;

    const int probe = ProbeHeader(source, length, signature);
    // Must be handled before Sealable, which would report a failed read as FC_ALREADY_ENCRYPTED.
    if (probe == FC_SOURCE_ERROR) return FC_SOURCE_ERROR;
    const int sealable = Sealable(probe, signature, length, [&] { return EndsLikePadding(source, length); });
    if (sealable != FC_OK) return sealable;
    // Windows will not rename over a read-only file; refuse it everywhere before any work.
    if (platform::IsReadOnly(path)) return FC_REPLACE_ERROR;

    uint8_t header[CONTAINER_HEADER_SIZE];
    MakeHeader(signature, length, header);
    CBesideFile temp(m_durability, m_temporaryLog);
    const int created = temp.Create(path, source);
    if (created != FC_OK) return created;
    if (!temp.File().Write(header, sizeof header)) return FC_WRITE_ERROR;
    const int sealed = SealBody(source, length, temp.File(), password);
    if (sealed != FC_OK) return sealed;
    // The trailer is stored as it is, outside the cipher. Its start is not noted in the header, so
    // DecryptFile has to be given that position as bodyEnd.
    if (!trailer.empty() && !temp.File().Write(trailer.data(), trailer.size())) return FC_WRITE_ERROR;
    if (!temp.Finish(source)) return FC_WRITE_ERROR;
    return temp.Replace(source, read, path);
}

// Shared by the file and buffer paths. The look at the last block is passed in as a callable and
// runs only when the length makes it matter, which spares most files an extra read.
template <typename EndsLikePaddingCheck>
int CFileCipher::Sealable(int probe, const int signature[SIGNATURE_LENGTH], int64_t length,
                          EndsLikePaddingCheck endsLikePadding) const {
    // A signature mismatch lands here too: a container under another signature is not sealed a
    // second time.
    if (probe != FC_NOT_ENCRYPTED) return FC_ALREADY_ENCRYPTED;
    // A stored value outside 0..9 could never be recognised or unsealed again.
    if (!std::all_of(signature, signature + SIGNATURE_LENGTH, [](int v) { return v >= 0 && v <= 9; }))
        return FC_MALFORMED;
    // Whole chunks are sealed without padding. If such content ended in sixteen bytes of 16,
    // opening would take them for padding and cut them off, so it is refused here.
    if (length > 0 && length % m_nChunkSize == 0 && endsLikePadding()) return FC_AMBIGUOUS_LENGTH;
    return FC_OK;
}

void CFileCipher::MakeHeader(const int signature[SIGNATURE_LENGTH], int64_t length,
                             uint8_t header[CONTAINER_HEADER_SIZE]) {
    // A length of 40 gives pad 8, stored as 0 and 8; a length of 32 gives 16, stored as 1 and 6.
    // Whole chunks also store 16 although Seal adds no padding to them, and LastRunKept later
    // settles that case from the bytes themselves.
    const int pad = BLOCK - static_cast<int>(length % BLOCK);
    for (int i = 0; i < SIGNATURE_LENGTH; ++i) header[i] = static_cast<uint8_t>(signature[i]);
    header[PAD_TENS_OFFSET] = static_cast<uint8_t>(pad / 10);
    header[PAD_UNITS_OFFSET] = static_cast<uint8_t>(pad % 10);
    std::memcpy(header + MAGIC_OFFSET, CONTAINER_MAGIC, sizeof CONTAINER_MAGIC);
}

int CFileCipher::SealBytes(const uint8_t* plain, size_t length, const std::string& password,
                           const int signature[SIGNATURE_LENGTH], std::vector<uint8_t>& sealed) {
    // Cleared first, so a refusal before the cipher runs leaves the result empty.
    sealed.clear();
    if (CheckMemory() != FC_OK) return FC_LOW_MEMORY;
    const int64_t count = static_cast<int64_t>(length);
    const int probe = ProbeBytes(plain, count, signature);
    // The pointer arithmetic relies on Sealable calling this only for a positive multiple of the
    // chunk size; for a shorter buffer it would step in front of `plain`.
    const int sealable =
        Sealable(probe, signature, count, [&] { return AllBytesEqual(plain + length - BLOCK, BLOCK, BLOCK); });
    if (sealable != FC_OK) return sealable;

    CChunkCipher cipher(m_nChunkSize);
    if (!InitCipher(cipher, CIPHER_ENCRYPT, PasswordTag(password))) return FC_CIPHER_ERROR;
    // Sized for the worst case, a full extra block, and cut back once Seal has told the real
    // count. With 1024-byte chunks, 1000 bytes become 1008, while 1024 stay 1024.
    sealed.resize(CONTAINER_HEADER_SIZE + length + BLOCK);
    MakeHeader(signature, count, sealed.data());
    const int64_t sealedCount = cipher.Seal(plain, count, sealed.data() + CONTAINER_HEADER_SIZE);
    if (sealedCount < 0) return FC_CIPHER_ERROR;
    sealed.resize(CONTAINER_HEADER_SIZE + static_cast<size_t>(sealedCount));
    return FC_OK;
}

namespace {

// A body of several runs has each run's write begun on the disk as it is written: the
// flush at the end then waits for the last run alone, not for the whole file.
void StartWriting(platform::File& target, int64_t length, const RunLayout& layout, int64_t& writtenTo, int64_t made) {
    // A body that fits in one run is left to the final flush. The position moves on in either
    // case, so it marks where the next run begins.
    if (length > layout.runBytes) target.StartWriting(writtenTo, made);
    writtenTo += made;
}

}  // namespace

// Supplies the three steps for one run and leaves running them to PipeRuns. Reading and writing go
// by the files' current positions, not by offsets, so both depend on runs coming in file order. A
// body longer than one run is cut at multiples of the chunk size, as Seal requires, so only the
// last run can hold a partial chunk and receive padding.
int CFileCipher::SealBody(platform::File& source, int64_t length, platform::File& target,
                          const std::string& password) {
    CChunkCipher cipher(m_nChunkSize);
    if (!InitCipher(cipher, CIPHER_ENCRYPT, PasswordTag(password))) return FC_CIPHER_ERROR;
    if (!source.Seek(0)) return FC_SOURCE_ERROR;

    // Runs are whole pages (eight chunks of whole KiB), so every run keeps the placement.
    const RunLayout layout{RunBytes(length), 0, CONTAINER_HEADER_SIZE, BLOCK};
    RunSteps steps;
    steps.read = [&](uint8_t* plain, int64_t count) {
        return source.Read(plain, static_cast<size_t>(count)) == count ? FC_OK : FC_SOURCE_ERROR;
    };
    steps.cipher = [&](const uint8_t* plain, int64_t count, uint8_t* sealed, int64_t& made) {
        made = cipher.Seal(plain, count, sealed);
        return made < 0 ? FC_CIPHER_ERROR : FC_OK;
    };
    // The caller has already written the header, so the body starts behind it.
    int64_t writtenTo = layout.writePosition;
    steps.write = [&](const uint8_t* sealed, int64_t made, int64_t done) {
        if (!target.Write(sealed, static_cast<size_t>(made))) return FC_WRITE_ERROR;
        StartWriting(target, length, layout, writtenTo, made);
        if (m_progress) m_progress(done, length);
        return FC_OK;
    };
    return PipeRuns(length, layout, steps);
}

int CFileCipher::DecryptFile(const std::string& path, const std::string& password,
                             const int signature[SIGNATURE_LENGTH], int64_t bodyEnd) {
    if (CheckMemory() != FC_OK) return FC_LOW_MEMORY;
    platform::File source;
    if (!source.Open(path, platform::OpenMode::Held)) return FC_SOURCE_ERROR;
    return DecryptOpenFile(source, path, password, signature, bodyEnd);
}

int CFileCipher::DecryptOpenFile(platform::File& source, const std::string& path, const std::string& password,
                                 const int signature[SIGNATURE_LENGTH], int64_t bodyEnd) {
    if (CheckMemory() != FC_OK) return FC_LOW_MEMORY;
    const SourceState read = StateOf(source);
    const int64_t fileLength = read.identity.length;
    if (!read.Valid()) return FC_SOURCE_ERROR;
    if (m_expected.valid && !read.identity.SameFile(m_expected)) return FC_SOURCE_CHANGED;
    if (bodyEnd > fileLength) return FC_MALFORMED;
    // A negative bodyEnd means the container fills the file. Otherwise the bytes from bodyEnd on
    // are neither probed nor opened, which keeps a trailer out of the whole-block test in PadOf.
    const int64_t length = bodyEnd < 0 ? fileLength : bodyEnd;

    PadDigits digits;
    const int probe = ProbeHeader(source, length, signature, &digits);
    // For opening, FC_ALREADY_ENCRYPTED is the answer that lets the work go on; the others go back
    // to the caller unchanged.
    if (probe != FC_ALREADY_ENCRYPTED) return probe;
    const int64_t bodyLength = length - CONTAINER_HEADER_SIZE;
    const int pad = PadOf(digits, bodyLength);
    if (pad < 0) return FC_MALFORMED;
    if (platform::IsReadOnly(path)) return FC_REPLACE_ERROR;

    CBesideFile temp(m_durability, m_temporaryLog);
    const int created = temp.Create(path, source);
    if (created != FC_OK) return created;
    const int unsealed = UnsealBody(source, bodyLength, pad, temp.File(), password);
    // Missing padding shows up only in the last run, when earlier runs are already in the
    // temporary file. Returning here, before Replace, keeps the sealed file in place.
    if (unsealed != FC_OK) return unsealed;
    if (!temp.Finish(source)) return FC_WRITE_ERROR;
    return temp.Replace(source, read, path);
}

int CFileCipher::PadOf(const PadDigits& digits, int64_t bodyLength) {
    // The digits are checked one by one as well as together: 0 and 16 would also add up to 16, but
    // a units digit above 9 is refused.
    const int pad = digits.tens * 10 + digits.units;
    // The encryptor writes P in 1..16, whole blocks, and P = 16 for an empty file.
    const bool validPad = digits.tens <= 1 && digits.units <= 9 && pad >= 1 && pad <= BLOCK;
    if (!validPad || bodyLength % BLOCK != 0 || (bodyLength == 0 && pad != BLOCK)) return -1;
    return pad;
}

// A partial last chunk, or P < 16, always carries padding. A body of whole chunks with P = 16
// carries it only when the plain length was 16 short of a chunk boundary, and then the last 16
// plain bytes are sixteen 0x10 bytes (the encryptor refuses the other such files).
bool CFileCipher::PaddingRequired(int64_t bodyLength, int pad) const {
    // With 65 KB chunks, a body of 66,560 bytes and pad 16 can come from 66,560 plain bytes
    // without padding or from 66,544 with it. Only there may padding be absent.
    return bodyLength % m_nChunkSize != 0 || pad < BLOCK;
}

// How many of the last run's `count` plain bytes are content; -1 when padding is missing.
int64_t CFileCipher::LastRunKept(const uint8_t* plain, int64_t count, int pad, bool paddingRequired) {
    // `count` must be at least `pad`. That holds because the body is whole blocks and runs are cut
    // at multiples of 16, so a last run that is not empty has 16 bytes or more.
    const bool padded = AllBytesEqual(plain + count - pad, pad, pad);
    if (paddingRequired && !padded) return -1;
    return padded ? count - pad : count;
}

int CFileCipher::UnsealBytes(const uint8_t* container, size_t length, const std::string& password,
                             const int signature[SIGNATURE_LENGTH], std::vector<uint8_t>& plain) {
    plain.clear();
    if (CheckMemory() != FC_OK) return FC_LOW_MEMORY;
    PadDigits digits;
    const int probe = ProbeBytes(container, static_cast<int64_t>(length), signature, &digits);
    if (probe != FC_ALREADY_ENCRYPTED) return probe;
    const int64_t bodyLength = static_cast<int64_t>(length) - CONTAINER_HEADER_SIZE;
    const int pad = PadOf(digits, bodyLength);
    if (pad < 0) return FC_MALFORMED;
    // A container of an empty file is only a header. Going on would have LastRunKept look 16 bytes
    // back from the start of an empty buffer.
    if (bodyLength == 0) return FC_OK;

    CChunkCipher cipher(m_nChunkSize);
    if (!InitCipher(cipher, CIPHER_DECRYPT, PasswordTag(password))) return FC_CIPHER_ERROR;
    plain.resize(static_cast<size_t>(bodyLength));
    if (cipher.Unseal(container + CONTAINER_HEADER_SIZE, bodyLength, plain.data()) != CIPHER_OK) {
        plain.clear();
        return FC_CIPHER_ERROR;
    }
    // The whole body counts as the last run here, since it was opened in one call.
    const int64_t kept = LastRunKept(plain.data(), bodyLength, pad, PaddingRequired(bodyLength, pad));
    if (kept < 0) {
        // Emptied so that the caller does not receive bytes whose padding did not match.
        plain.clear();
        return FC_MALFORMED;
    }
    plain.resize(static_cast<size_t>(kept));
    return FC_OK;
}

int CFileCipher::UnsealBody(platform::File& source, int64_t bodyLength, int pad, platform::File& target,
                            const std::string& password) {
    CChunkCipher cipher(m_nChunkSize);
    if (!InitCipher(cipher, CIPHER_DECRYPT, PasswordTag(password))) return FC_CIPHER_ERROR;
    if (!source.Seek(CONTAINER_HEADER_SIZE)) return FC_SOURCE_ERROR;

    // The mirror of sealing: reading starts behind the header, writing starts at zero, and a run
    // does not grow.
    const RunLayout layout{RunBytes(bodyLength), CONTAINER_HEADER_SIZE, 0, 0};
    const bool paddingRequired = PaddingRequired(bodyLength, pad);
    RunSteps steps;
    steps.read = [&](uint8_t* body, int64_t count) {
        return source.Read(body, static_cast<size_t>(count)) == count ? FC_OK : FC_SOURCE_ERROR;
    };
    steps.cipher = [&](const uint8_t* body, int64_t count, uint8_t* plain, int64_t& made) {
        // The run keeps its full length here; cutting the padding waits for the write step, which
        // knows from `done` whether this run is the last.
        made = count;
        return cipher.Unseal(body, count, plain) == CIPHER_OK ? FC_OK : FC_CIPHER_ERROR;
    };
    int64_t writtenTo = layout.writePosition;
    steps.write = [&](const uint8_t* plain, int64_t made, int64_t done) {
        // Only the run that completes the body may lose padding. An earlier run can end in bytes
        // that look like padding, and those are content.
        const int64_t keep = done == bodyLength ? LastRunKept(plain, made, pad, paddingRequired) : made;
        if (keep < 0) return FC_MALFORMED;
        if (!target.Write(plain, static_cast<size_t>(keep))) return FC_WRITE_ERROR;
        // Takes the kept count, not the run's length, so the range matches what was really
        // written.
        StartWriting(target, bodyLength, layout, writtenTo, keep);
        if (m_progress) m_progress(done, bodyLength);
        return FC_OK;
    };
    return PipeRuns(bodyLength, layout, steps);
}

std::string CFileCipher::ReadSignature(const std::string& path) {
    platform::File file;
    if (!file.Open(path, platform::OpenMode::Read)) return std::string();
    uint8_t bytes[SIGNATURE_LENGTH];
    // A file shorter than a signature gives the same empty answer as one that cannot be opened.
    if (file.Read(bytes, SIGNATURE_LENGTH) != SIGNATURE_LENGTH) return std::string();
    return SignatureOf(bytes, SIGNATURE_LENGTH);
}

std::string CFileCipher::SignatureOf(const uint8_t* bytes, size_t length) {
    if (length < static_cast<size_t>(SIGNATURE_LENGTH)) return std::string();
    std::string text;
    for (const uint8_t* value = bytes; value != bytes + SIGNATURE_LENGTH; ++value) {
        // One letter or one value above 100 discards the whole signature, not just that position.
        // The values are joined without separators: 0 to 9, the range Sealable admits, take one
        // character each, while larger ones take two or three.
        if (IsAsciiLetter(*value) || *value > 100) return std::string();
        text += std::to_string(*value);
    }
    return text;
}
