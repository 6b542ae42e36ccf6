#include "platform/file.h"

namespace platform {

// The new file was made with a descriptor that lets its user alone in, whatever its folder
// would pass on; it takes the original's at the end, in TakeMetadataOf.
MetadataLoss File::TakeAccessOf(File&) { return MetadataLoss::None; }

}  // namespace platform
