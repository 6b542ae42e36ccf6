/*
 * Makes or removes one folder per call; rmdir takes only empty ones.
 */
#include <sys/stat.h>
#include <unistd.h>

#include "tests/support/name_tree.h"

bool MakeOneFolder(const std::string& path) { return mkdir(path.c_str(), 0777) == 0; }

bool RemoveOneFolder(const std::string& path) { return rmdir(path.c_str()) == 0; }
