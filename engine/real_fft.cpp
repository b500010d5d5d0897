// In-place real FFT: an n/2-point complex FFT of the samples taken in pairs
// as complex values, followed by the split step that separates the spectra
// of the even and the odd samples into the spectrum of the real sequence.
#include "engine/real_fft.h"

#include <utility>

namespace {

// Complex FFT of m points (m a power of two) held interleaved in z, with the
// positive exponent: Z[k] = sum z[j] exp(+2 pi i j k / m). Radix 2,
// decimation in frequency, followed by the bit-reversal permutation.
// (s, c) are sin and cos of pi / m, half the angle of the first stage; each
// later stage works with twice the angle of the one before.
void ComplexFft(int m, double s, double c, double* z)
{
    for (int len = m; len >= 2; len >>= 1) {
        const int half = len / 2;
        // Twiddle step exp(i theta), theta = 2 pi / len, as 1 + wpr + i wpi:
        // the cosine is kept as its difference from 1 (-2 sin^2(theta/2))
        // so that the recurrence does not lose the small angles.
        const double wpr = -2.0 * s * s;
        const double wpi = 2.0 * s * c;
        double wr = 1.0, wi = 0.0;
        for (int j = 0; j < half; ++j) {
            for (int p = j; p < m; p += len) {
                double* u = z + 2 * p;
                double* v = z + 2 * (p + half);
                const double dr = u[0] - v[0];
                const double di = u[1] - v[1];
                u[0] += v[0];
                u[1] += v[1];
                v[0] = dr * wr - di * wi;
                v[1] = dr * wi + di * wr;
            }
            const double t = wr;
            wr += t * wpr - wi * wpi;
            wi += wi * wpr + t * wpi;
        }
        s = wpi;
        c = 1.0 + wpr;
    }
    // Bit-reversal permutation of the m complex values.
    for (int i = 0, j = 0; i < m; ++i) {
        if (i < j) {
            std::swap(z[2 * i], z[2 * j]);
            std::swap(z[2 * i + 1], z[2 * j + 1]);
        }
        int bit = m >> 1;
        while (bit >= 1 && (j & bit)) {
            j ^= bit;
            bit >>= 1;
        }
        j |= bit;
    }
}

}  // namespace

void RealFft(int n, double wr, double wi, double* a)
{
    if (n < 2 || (n & (n - 1)) != 0)
        return;
    const int m = n / 2;
    // Angle 2 pi / n of the split step, and the first FFT stage at twice it;
    // both derive from the passed cos and sin of pi / n by doubling.
    const double splitPr = -2.0 * wi * wi;  // cos(2 pi / n) - 1
    const double splitPi = 2.0 * wi * wr;   // sin(2 pi / n)
    ComplexFft(m, splitPi, 1.0 + splitPr, a);

    // Split step. With Z the transform of z[j] = x[2j] + i x[2j+1], for
    // k = 1 .. n/4 - 1 and its partner m - k:
    //   E = (Z[k] + conj Z[m-k]) / 2 (even samples), O = (Z[k] - conj Z[m-k]) / 2i
    //   X[k] = E + exp(2 pi i k / n) O.
    // Line n/4 is its own partner and already final.
    double cr = 1.0 + splitPr, ci = splitPi;  // exp(2 pi i k / n), k = 1
    for (int k = 1; k < n / 4; ++k) {
        double* p = a + 2 * k;
        double* q = a + 2 * (m - k);
        const double h1r = 0.5 * (p[0] + q[0]);
        const double h1i = 0.5 * (p[1] - q[1]);
        const double h2r = 0.5 * (p[1] + q[1]);
        const double h2i = -0.5 * (p[0] - q[0]);
        const double tr = cr * h2r - ci * h2i;
        const double ti = cr * h2i + ci * h2r;
        p[0] = h1r + tr;
        p[1] = h1i + ti;
        q[0] = h1r - tr;
        q[1] = ti - h1i;
        const double t = cr;
        cr += t * splitPr - ci * splitPi;
        ci += ci * splitPr + t * splitPi;
    }
    // Line 0 and the line at half the sampling rate, both real, share the
    // first pair.
    const double even = a[0], odd = a[1];
    a[0] = even + odd;
    a[1] = even - odd;
}
