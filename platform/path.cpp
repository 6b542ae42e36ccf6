/*
 * Joins folder and name, adding a separator unless the folder is empty or ends in one.
 */
#include "platform/fs.h"

namespace platform {

std::string JoinPath(const std::string& folder, const std::string& name) {
    if (folder.empty() || EndsWithSeparator(folder)) return folder + name;
    return folder + PATH_SEPARATOR + name;
}

}  // namespace platform
