#pragma once
// A whole-form strong container made or opened in place: the engine streams the file into a
// temporary file beside it (the program's own name, recorded on the log, so a killed job's
// leftover is swept), which takes the file's metadata and replaces it the way the older
// container's seal does: only when everything checked and the file is still the one read.
// Returns a StrongResult, or a code of that replace.
#include <cstdint>
#include <string>

#include "crypto/file_cipher.h"
#include "crypto/strong_batch.h"
#include "crypto/strong_result.h"
#include "jobs/file_probe.h"
#include "platform/fs.h"

// The replace's FC_* codes, moved past every StrongResult.
const int SJ_FILE_CODE = 100;
inline bool IsFileCode(int code) { return code >= SJ_FILE_CODE; }
inline int FileCodeOf(int code) { return code - SJ_FILE_CODE; }
// Another program wrote to or replaced the file meanwhile: it keeps the times that gave it.
inline bool SourceChanged(int code) { return code == SJ_FILE_CODE + FC_SOURCE_CHANGED; }

// `expected`: the file the caller checked; a path that leads to another by the time it is
// opened gives the source-changed code. Any file when not valid.
int SealStrongWhole(const std::string& path, CStrongBatch& batch, ITemporaryFileLog& log,
                    const platform::FileIdentity& expected = platform::FileIdentity());
int OpenStrongWhole(const std::string& path, CStrongBatch& batch, ITemporaryFileLog& log,
                    const platform::FileIdentity& expected = platform::FileIdentity());
// Whether a probed file starts with the strong container's magic.
bool IsStrongFile(CFileProbe& probe);
// The header of a file that starts with the strong magic, checked as far as it can be before
// any key: SC_NOT_STRONG for any other file.
int InspectStrongFile(const std::string& path, StrongHeader& header);
