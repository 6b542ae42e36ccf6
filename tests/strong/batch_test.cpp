// The batch's keys: one derivation per salt and parameters, the stop after wrong passwords of
// three different salts, and what a batch without libgcrypt or a password says.
#include "crypto/strong_batch.h"

#include <gtest/gtest.h>

#include "tests/strong/strong_fixtures.h"

namespace {

// whole.strong under another KDF salt: a file the password does not open.
Bytes OtherSalt(uint8_t bit) {
    Bytes file = Golden("whole.strong");
    file[30] ^= bit;
    return file;
}

TEST(StrongBatch, OneDerivationPerSaltAndParameters) {
    ASSERT_GCRYPT();
    CStrongBatch batch(PASSWORD_BYTES);
    const Bytes whole = Golden("whole.strong");
    EXPECT_EQ(OpenWhole(batch, whole).code, SC_OK);
    EXPECT_EQ(OpenWhole(batch, whole).code, SC_OK);
    EXPECT_EQ(batch.Derivations(), 1);
    EXPECT_EQ(OpenHeadForm(batch, Golden("head.strong")).code, SC_OK);
    EXPECT_EQ(batch.Derivations(), 2);
    // The same salt under other parameters is another key.
    Bytes passes = whole;
    passes[13] = 2;
    EXPECT_EQ(OpenWhole(batch, passes).code, SC_WRONG_PASSWORD);
    EXPECT_EQ(batch.Derivations(), 3);
    EXPECT_EQ(OpenWhole(batch, whole).code, SC_OK);
    EXPECT_EQ(batch.Derivations(), 3);
}

TEST(StrongBatch, WrongPasswordsOfThreeSaltsStopTheBatch) {
    ASSERT_GCRYPT();
    CStrongBatch batch("wrong");
    EXPECT_EQ(OpenWhole(batch, OtherSalt(1)).code, SC_WRONG_PASSWORD);
    // The same salt again is no new salt, and no new derivation.
    EXPECT_EQ(OpenWhole(batch, OtherSalt(1)).code, SC_WRONG_PASSWORD);
    EXPECT_EQ(OpenWhole(batch, OtherSalt(2)).code, SC_WRONG_PASSWORD);
    EXPECT_FALSE(batch.Stopped());
    EXPECT_EQ(batch.Derivations(), 2);
    EXPECT_EQ(OpenWhole(batch, OtherSalt(4)).code, SC_WRONG_PASSWORD);
    EXPECT_TRUE(batch.Stopped());
    EXPECT_EQ(OpenWhole(batch, OtherSalt(8)).code, SC_BATCH_STOPPED);
    EXPECT_EQ(OpenHeadForm(batch, Golden("head.strong")).code, SC_BATCH_STOPPED);
    EXPECT_EQ(SealWhole(batch, Bytes(10, 1)).code, SC_BATCH_STOPPED);
    EXPECT_EQ(batch.Derivations(), 3);
    // Damage is still told as damage.
    Bytes cut = OtherSalt(8);
    cut.pop_back();
    EXPECT_EQ(OpenWhole(batch, cut).code, SC_DAMAGED);
}

TEST(StrongBatch, WithoutTheLibraryOrAPassword) {
    CStrongBatch missing(PASSWORD_BYTES, nullptr);
    EXPECT_EQ(SealWhole(missing, Bytes(10, 1)).code, SC_DLL_MISSING);
    EXPECT_EQ(SealHeadForm(missing, TextBytes(STRONG_HEAD_SIZE + 10, 1)).code, SC_DLL_MISSING);
    EXPECT_EQ(OpenWhole(missing, Golden("whole.strong")).code, SC_DLL_MISSING);
    EXPECT_EQ(OpenHeadForm(missing, Golden("head.strong")).code, SC_DLL_MISSING);
    // What the header shows needs no library.
    Bytes unsupported = Golden("whole.strong");
    unsupported[8] = 2;
    EXPECT_EQ(OpenWhole(missing, unsupported).code, SC_UNSUPPORTED);

    ASSERT_GCRYPT();
    CStrongBatch empty("");
    EXPECT_EQ(SealWhole(empty, Bytes(10, 1)).code, SC_EMPTY_PASSWORD);
    EXPECT_EQ(OpenWhole(empty, Golden("whole.strong")).code, SC_EMPTY_PASSWORD);
    EXPECT_EQ(empty.Derivations(), 0);
}

}  // namespace
