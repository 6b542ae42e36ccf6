/*
 * Runs the container's sealing and opening for the tests and returns the result code together with
 * the bytes produced. The whole form goes through real files in a scratch folder; the head form
 * works in memory, with the gzip step done here and the tail carried over unchanged. When sealing,
 * the plain field of the outcome holds the sealed bytes.
 */
#include "tests/strong/strong_fixtures.h"

#include <algorithm>

#include "gz/gzip_blocks.h"
#include "platform/file.h"

Bytes Golden(const std::string& name) { return ReadBytes(platform::JoinPath(OSTRILAN_STRONG_GOLDEN, name)); }

Outcome OpenWhole(CStrongBatch& batch, const Bytes& sealed) {
    ScratchDir dir;
    WriteBytes(dir.File("in"), sealed);
    Outcome outcome;
    {
        // The inner block ends the life of both files before the output is read back.
        platform::File source, target;
        // EXPECT rather than ASSERT, since ASSERT returns without a value and can't be used in a
        // function that returns one.
        EXPECT_TRUE(source.Open(dir.File("in"), platform::OpenMode::Read));
        EXPECT_TRUE(target.Open(dir.File("out"), platform::OpenMode::Create));
        outcome.code = CStrongContainer(batch).OpenFile(source, sealed.size(), target);
    }
    // Read after a failure too, so tests can see what was written before the refusal.
    outcome.plain = ReadBytes(dir.File("out"));
    return outcome;
}

Outcome OpenHeadForm(CStrongBatch& batch, const Bytes& file) {
    Outcome outcome;
    Bytes member;
    // A file cut short of the head passes only the bytes it has; the full size goes along
    // separately.
    const uint64_t headLength = std::min<uint64_t>(file.size(), STRONG_HEAD_SIZE);
    outcome.code = CStrongContainer(batch).OpenHead(file.data(), headLength, file.size(), member);
    if (outcome.code != SC_OK) return outcome;
    outcome.plain.resize(STRONG_HEAD_SIZE);
    if (!GunzipExact(member.data(), member.size(), outcome.plain.data(), STRONG_HEAD_SIZE)) {
        outcome.code = SC_DAMAGED;
        // A member that does not inflate to the head's exact size must not leave half-filled plain
        // bytes behind.
        outcome.plain.clear();
        return outcome;
    }
    outcome.plain.insert(outcome.plain.end(), file.begin() + STRONG_HEAD_SIZE, file.end());
    return outcome;
}

Outcome OpenEither(CStrongBatch& batch, const Bytes& file) {
    // The size is tested first because byte 9 may not exist; such short files go to the whole-form
    // reader.
    return file.size() > 9 && file[9] == STRONG_HEAD ? OpenHeadForm(batch, file) : OpenWhole(batch, file);
}

Outcome SealWhole(CStrongBatch& batch, const Bytes& plain) {
    ScratchDir dir;
    WriteBytes(dir.File("in"), plain);
    Outcome outcome;
    {
        platform::File source, target;
        EXPECT_TRUE(source.Open(dir.File("in"), platform::OpenMode::Read));
        EXPECT_TRUE(target.Open(dir.File("out"), platform::OpenMode::Create));
        outcome.code = CStrongContainer(batch).SealFile(source, plain.size(), target);
    }
    outcome.plain = ReadBytes(dir.File("out"));
    return outcome;
}

// The file must hold at least STRONG_HEAD_SIZE bytes, as that many are packed unconditionally.
Outcome SealHeadForm(CStrongBatch& batch, const Bytes& file) {
    Outcome outcome;
    Bytes member;
    EXPECT_TRUE(GzipSerial(file.data(), STRONG_HEAD_SIZE, member));
    outcome.code = CStrongContainer(batch).SealHead(member.data(), member.size(), file.size(), outcome.plain);
    if (outcome.code == SC_OK) outcome.plain.insert(outcome.plain.end(), file.begin() + STRONG_HEAD_SIZE, file.end());
    return outcome;
}

// Built on first use and kept until the program ends, so its derivation count adds up over all
// tests that use it.
CStrongBatch& SealingBatch() {
    static CStrongBatch batch(PASSWORD_BYTES);
    return batch;
}
