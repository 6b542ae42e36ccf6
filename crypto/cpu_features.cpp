/*
 * Asks the processor which AES instructions it has and, for the wide ones, whether the system
 * keeps the wide registers. Each answer is worked out on the first call and then reused.
 */
#include "crypto/cpu_features.h"

#include <cpuid.h>

namespace {

const unsigned XCR0_SSE_AND_AVX_STATE = 0x6;

// The system saves the 256-bit registers on a switch only when it has set these bits.
unsigned long long EnabledRegisterState() {
    unsigned low = 0, high = 0;
    __asm__ volatile("xgetbv" : "=a"(low), "=d"(high) : "c"(0));
    return (static_cast<unsigned long long>(high) << 32) | low;
}

bool DetectAesNi() {
    unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
    return __get_cpuid(1, &eax, &ebx, &ecx, &edx) && (ecx & bit_AES) != 0 && (ecx & bit_SSE4_1) != 0;
}

bool DetectVaes() {
    unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
    if (!DetectAesNi() || !__get_cpuid(1, &eax, &ebx, &ecx, &edx)) return false;
    // The order matters: xgetbv is an invalid instruction unless OSXSAVE is set, so that bit is
    // tested first. The leaf 1 bits are also used up here, before leaf 7 overwrites ecx.
    const bool wideRegisters = (ecx & bit_OSXSAVE) != 0 && (ecx & bit_AVX) != 0 &&
                               (EnabledRegisterState() & XCR0_SSE_AND_AVX_STATE) == XCR0_SSE_AND_AVX_STATE;
    if (!wideRegisters || !__get_cpuid_count(7, 0, &eax, &ebx, &ecx, &edx)) return false;
    return (ebx & bit_AVX2) != 0 && (ecx & bit_VAES) != 0;
}

}  // namespace

bool CpuHasAesNi() {
    static const bool has = DetectAesNi();
    return has;
}

bool CpuHasVaes() {
    static const bool has = DetectVaes();
    return has;
}
