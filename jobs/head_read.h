#pragma once
// The head of a file as a head job reads it before it writes one.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/fs.h"

// The first HEAD_SIZE bytes of a file that has at least that many into `head` (at least that
// long), and which file it was; a head write never lengthens a file.
bool ReadHead(const std::string& path, std::vector<uint8_t>& head, platform::FileIdentity& read);
