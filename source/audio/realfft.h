// In-place split-radix FFT of real input.
//
//   double block[64] = {...};          // 64 real samples
//   audio::realfft_split(block, 64);   // block[k] = Re X[k] / 64 for k = 0..32,
//                                      // block[64 - k] = Im X[k] / 64 for k = 1..31
//   audio::Double4 blocks[64];          // four blocks, block j in lane j of each element
//   audio::realfft_split4(blocks, 64);  // the four spectra, each as realfft_split gives it
#pragma once

namespace audio {

// n is a power of two, at least 2. data holds n real samples and receives the spectrum scaled
// by 1/n: data[k] = Re X[k] / n for k = 0 .. n/2, data[n - k] = Im X[k] / n for k = 1 .. n/2 - 1.
// No allocation; any thread.
void realfft_split(double* data, long n) noexcept;

// Four sequences side by side, one in each lane of data[i]. Each lane goes through the same
// operations as realfft_split, so it receives the same bits as realfft_split of it alone.
using Double4 = double __attribute__((vector_size(32)));
void realfft_split4(Double4* data, long n) noexcept;

} // namespace audio
