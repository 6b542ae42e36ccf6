#pragma once
// How long the reliability runs are: a variable of the environment sets a figure, else it
// is the light one under the sanitizers and on Windows (Wine is slow), the normal one otherwise.
#include <cstdlib>

inline int ReliabilitySetting(const char* name, int light, int normal) {
    if (const char* value = std::getenv(name)) return std::atoi(value);
#if defined(OSTRILAN_RELIABILITY_LIGHT) || defined(_WIN32)
    (void)normal;
    return light;
#else
    (void)light;
    return normal;
#endif
}
