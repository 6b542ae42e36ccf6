#include "gz/gz_open.h"

#include "platform/wide_win.h"

// The narrow form would read the UTF-8 path in the system code page.
gzFile OpenGzPath(const std::string& path, const char* mode) {
    return gzopen_w(platform::FileSystemPath(path).c_str(), mode);
}
