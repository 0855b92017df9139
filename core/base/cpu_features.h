#pragma once
// Which vector instructions the hot loops may use. The AVX2 loops compute exactly what the plain
// loops do, only faster; they run where the processor and the operating system support them,
// unless the plain loops are forced (tests compare the two bit for bit).

namespace vantorel {

// True when the AVX2 loops are compiled in, the machine runs them and they are not switched off.
bool use_avx2();

// Whether this build and this machine can run the AVX2 loops at all, whatever the switch says.
bool avx2_available();

// Forces the plain loops for the whole process (or allows the AVX2 ones again). Safe to call
// from any thread; loops already running finish as they started.
void force_plain_loops(bool force);

}  // namespace vantorel
