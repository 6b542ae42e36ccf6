#pragma once
// What the processor and its system offer the chunk cipher's rows, asked once.
bool CpuHasAesNi();  // AES and SSE4.1
bool CpuHasVaes();   // the above with AVX2 and VAES, and the 256-bit registers saved by the system
