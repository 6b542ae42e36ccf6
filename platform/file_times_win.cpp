#include "platform/file.h"

namespace platform {

// None that proves a file: Wine on a Linux disk reports one that moves with every change,
// and NTFS does not hand a file's number to another file soon, which suffices there.
uint64_t File::CreationTime() { return 0; }

}  // namespace platform
