// In-place real FFT used by the psychoacoustic model.
#pragma once

// Transforms the n doubles at a (n a power of two, n >= 2) in place, without
// scaling: a[0] = sum x[j]; a[1] = sum x[j] cos(pi j); for k = 1 .. n/2-1,
// a[2k] = sum x[j] cos(2 pi j k / n) and a[2k+1] = sum x[j] sin(2 pi j k / n).
// wr and wi are cos(pi / n) and sin(pi / n).
void RealFft(int n, double wr, double wi, double* a);
