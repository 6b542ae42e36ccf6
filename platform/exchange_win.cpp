#include "platform/fs.h"
#include "platform/os_error.h"

namespace platform {

const bool SYSTEM_SWAPS_NAMES = false;

// Windows has no step that swaps two names. A job holds its source against writers,
// renames and deletion until its replace instead.
Exchange ExchangeFiles(const std::string&, const std::string&, Durability) {
    if (detail::Refused(faults::Op::Rename)) return Exchange::Failed;
    return Exchange::Unsupported;
}

}  // namespace platform
