#pragma once
// Shared pieces of the strong container's tests: the golden files, and both forms sealed and
// opened through real files in a scratch folder.
#include <gtest/gtest.h>

#include <string>

#include "crypto/strong_container.h"
#include "tests/support/test_files.h"

// "密码abc" in code page 936, the password of every golden file.
const std::string PASSWORD_BYTES = "\xc3\xdc\xc2\xeb"
                                   "abc";
const uint64_t C = STRONG_CHUNK_SIZE;

// NAME.strong or NAME.plain of the golden files the Python writer made.
Bytes Golden(const std::string& name);

struct Outcome {
    int code = -1;
    Bytes plain;  // what reached the target: all of it on success
};

// A whole-form file opened into a target file.
Outcome OpenWhole(CStrongBatch& batch, const Bytes& sealed);
// A head-form file: its head opened, the gzip member inflated to exactly the head, the tail
// kept (the member check is SC_DAMAGED here).
Outcome OpenHeadForm(CStrongBatch& batch, const Bytes& file);
// Either form, by the form byte.
Outcome OpenEither(CStrongBatch& batch, const Bytes& file);

// Our writer's output: the whole form of plain, and the head form of a longer file.
Outcome SealWhole(CStrongBatch& batch, const Bytes& plain);
Outcome SealHeadForm(CStrongBatch& batch, const Bytes& file);

// One batch for the tests that seal: the written parameters cost one derivation per run.
CStrongBatch& SealingBatch();

// Stops a test binary whose libgcrypt did not load (the Windows build needs its DLLs beside it).
#define ASSERT_GCRYPT() ASSERT_NE(Gcrypt(), nullptr) << "libgcrypt did not load"
