/*
 * Passes the path to gzopen unchanged, with no conversion of its bytes.
 */
#include "gz/gz_open.h"

gzFile OpenGzPath(const std::string& path, const char* mode) { return gzopen(path.c_str(), mode); }
