#pragma once
// A seam for tests: make the Nth call of one platform operation fail or come up short.
#include <cstdint>
#include <string>

namespace platform::faults {

// FolderFlush: a folder's record of its names made to survive a crash (best effort).
enum class Op { Open, Read, Write, Flush, Rename, Remove, Copy, SetAttributes, SetTimes, List, Lock, FolderFlush, Count_ };

enum class Kind { None, Fail, Short };

// Calls are counted from 1 after Arm; the nth call of op gets `kind`.
void Arm(Op op, int nth, Kind kind = Kind::Fail);
void Disarm();
int Calls(Op op);
// Called by each operation on entry; counts the call and says what it must do.
Kind Check(Op op);
// Runs `action` on entry to the nth call of op after this call (the call itself goes on),
// as another program acting at that moment would; Disarm forgets it.
void Hook(Op op, int nth, void (*action)(void*), void* context);

// Until Disarm, every open of `path` other than for reading fails, as if another program
// held it: what a read-only bit does to a process that is not root.
void HoldAgainstWrites(const std::string& path);
bool HeldAgainstWrites(const std::string& path);

// The last file times the platform was asked to set, as it handed them to the system
// (0: left alone). Elsewhere than on Windows the creation time cannot be set; it is kept
// here as it was asked for.
struct GivenTimes {
    uint64_t creation = 0;
    uint64_t lastAccess = 0;
    uint64_t lastWrite = 0;
};
void RecordTimesGiven(const GivenTimes& times);
GivenTimes LastTimesGiven();

}  // namespace platform::faults
