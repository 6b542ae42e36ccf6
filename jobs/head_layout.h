#pragma once
// Where the fields of a head-encrypted file lie: the head region and what ends it.
#include <cstdint>

const char HEAD_MARKER[] = "00110011";
const int64_t HEAD_SIZE = 768000;
const int64_t SEALED_HEAD_MAX = 767956;
const int64_t HEAD_MARKER_OFFSET = 767956;
const int64_t HEAD_LENGTH_OFFSET = 767964;
const int64_t HEAD_TAG_OFFSET = 767968;
