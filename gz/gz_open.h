#pragma once
// Opens a gzip stream by path: the one place where zlib meets the system's file names.
#include <zlib.h>

#include <string>

gzFile OpenGzPath(const std::string& path, const char* mode);
