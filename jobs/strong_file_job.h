#pragma once
// A whole-form strong container made or opened in place: the engine streams the file into a
// temporary file beside it (the program's own name, so a killed job's leftover is swept), which
// takes the file's metadata and replaces it only when everything checked and the file did not
// change meanwhile. Returns a StrongResult, or one of the codes below.
#include <cstdint>
#include <string>

#include "crypto/strong_batch.h"
#include "crypto/strong_result.h"
#include "platform/fs.h"

enum StrongJobResult {
    SJ_TEMP_FAILED = 100,  // the temporary file could not be made, written or given the metadata
    SJ_SOURCE_CHANGED,     // another program wrote to or replaced the file meanwhile
    SJ_REPLACE_FAILED
};

// `expected`: the file the caller checked; a path that leads to another by the time it is
// opened gives SJ_SOURCE_CHANGED. Any file when not valid.
int SealStrongWhole(const std::string& path, CStrongBatch& batch,
                    const platform::FileIdentity& expected = platform::FileIdentity());
int OpenStrongWhole(const std::string& path, CStrongBatch& batch,
                    const platform::FileIdentity& expected = platform::FileIdentity());
// Whether a file starts with the strong container's magic.
bool IsStrongFile(const std::string& path);
// The header of a file that starts with the strong magic, checked as far as it can be before
// any key: SC_NOT_STRONG for any other file.
int InspectStrongFile(const std::string& path, StrongHeader& header);
