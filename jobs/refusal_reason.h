#pragma once
// The line suffix of an engine code that names why a file was left as it is; null for the
// codes whose line is the job's general one.
const char* RefusalReason(int code);
