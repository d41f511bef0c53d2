// The three analyses of a sound and their zoomed reads.
#include "audio/analysis_track.h"

#include "audio/realfft.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <numbers>

namespace audio {

namespace {

// Block length of the amplitude and peak tracks: 20 frames for short sounds, else 100.
std::size_t block_length(std::size_t sample_count) noexcept
{
    return sample_count < 10000 ? 20 : 100;
}

// A bound of a zoomed range: truncated toward zero, then limited to 0 .. count (NaN gives 0).
std::size_t range_bound(double position, std::size_t count) noexcept
{
    if (!(position >= 1.0))
        return 0;
    if (position >= static_cast<double>(count))
        return count;
    return static_cast<std::size_t>(position);
}

struct ZoomRange {
    std::size_t begin, end;
};
ZoomRange zoom_range(unsigned index, float zoom, std::size_t count) noexcept
{
    const double half = static_cast<double>(zoom) / 2;
    return {range_bound(static_cast<double>(index) - half, count),
            range_bound(static_cast<double>(index) + half + 0.5, count)};
}

} // namespace

void Amplitude::assign_samples(SoundFormat format, const float* samples, std::size_t count)
{
    values.clear();
    const std::size_t channels = format.channels;
    if (channels == 0)
        return;
    const std::size_t frames = count / channels;
    const std::size_t B = block_length(count);
    step = 1.0 / static_cast<double>(B);
    values.reserve(count / (B * channels));

    // One-pole smoothing at 10 Hz.
    const double omega = 20 * std::numbers::pi / format.samplerate;
    const double x = 2 - std::cos(omega);
    const double b = x - std::sqrt(x * x - 1);
    double s = 0;

    // Warm up on the sound's end, which leads into its start when it loops. A sound with
    // fewer frames than that warms up on all of them.
    if (count > 2 * B) {
        for (std::size_t k = frames > 2 * B ? frames - 2 * B : 0; k < frames; ++k) {
            const double v = samples[k * channels];
            s = b * s + (1 - b) * v * v;
        }
    }

    float largest = 0;
    for (std::size_t k = 0, in_block = 0; k < frames; ++k) {
        const double v = samples[k * channels];
        s = b * s + (1 - b) * v * v;
        if (++in_block == B) {
            in_block = 0;
            const auto level = static_cast<float>(std::sqrt(s));
            values.push_back(level);
            largest = std::max(largest, level);
        }
    }
    values.push_back(static_cast<float>(std::sqrt(s)));

    if (largest > 0) {
        const double scale = 1.0 / largest;
        for (float& v : values)
            v = static_cast<float>(v * scale);
    }
}

float Amplitude::at_zoom(unsigned index, float zoom) const noexcept
{
    if (values.empty())
        return 0;
    if (zoom < 2) {
        // Indices before the start count back from the end; past the end they wrap.
        const auto last = static_cast<std::int64_t>(values.size()) - 1;
        if (last == 0)
            return values[0];
        std::int64_t i = static_cast<std::int32_t>(index);
        if (i < 0)
            i += last;
        if (i < 0 || i > last) {
            i %= last;
            if (i < 0)
                i += last;
        }
        return values[static_cast<std::size_t>(i)];
    }
    // Missing values beyond the ends count as 0.
    const ZoomRange range = zoom_range(index, zoom, values.size());
    if (range.begin >= range.end)
        return 0;
    double sum = 0;
    for (std::size_t i = range.begin; i < range.end; ++i)
        sum += values[i];
    return static_cast<float>(sum / zoom);
}

void Peaks::assign_samples(SoundFormat format, const float* samples, std::size_t count)
{
    values.clear();
    min = empty_min;
    max = empty_max;
    const std::size_t channels = format.channels;
    if (channels == 0)
        return;
    const std::size_t frames = count / channels;
    const std::size_t B = block_length(count);
    step = 1.0 / static_cast<double>(B);
    values.reserve(count / (B * channels));

    // The extremes of frames [begin, end) one frame after another: a NaN is never taken and of
    // equal values the later one is (which decides the sign of a zero extreme).
    const auto scan = [samples, channels](std::size_t begin, std::size_t end) {
        float low = empty_min;
        float high = empty_max;
        for (std::size_t k = begin; k < end; ++k) {
            const float v = samples[k * channels];
            low = v <= low ? v : low;
            high = v >= high ? v : high;
        }
        return std::pair<float, float>(low, high);
    };

    // Complete blocks: four interleaved scans, so that no comparison waits for the one before,
    // then folded. That gives the values a single scan gives; only the sign of an extreme that is
    // zero may differ (two zeros compare equal), so a block whose extreme is zero is scanned again.
    constexpr std::size_t WAYS = 4; // B is a multiple of it
    std::size_t k = 0;
    for (; k + B <= frames; k += B) {
        float lows[WAYS], highs[WAYS];
        for (std::size_t j = 0; j < WAYS; ++j) {
            lows[j] = empty_min;
            highs[j] = empty_max;
        }
        for (std::size_t i = k; i < k + B; i += WAYS)
            for (std::size_t j = 0; j < WAYS; ++j) {
                const float v = samples[(i + j) * channels];
                lows[j] = v <= lows[j] ? v : lows[j];
                highs[j] = v >= highs[j] ? v : highs[j];
            }
        float low = lows[0];
        float high = highs[0];
        for (std::size_t j = 1; j < WAYS; ++j) {
            low = lows[j] <= low ? lows[j] : low;
            high = highs[j] >= high ? highs[j] : high;
        }
        if (low == 0.0f || high == 0.0f) {
            const auto exact = scan(k, k + B);
            low = exact.first;
            high = exact.second;
        }
        values.emplace_back(low, high);
        min = std::min(min, low);
        max = std::max(max, high);
    }
    // The incomplete last block; after a complete one this is the empty pair.
    values.push_back(scan(k, frames));
}

std::pair<float, float> Peaks::at_zoom(unsigned index, float zoom) const noexcept
{
    if (zoom < 2)
        return index < values.size() ? values[index] : std::pair<float, float>(0.0f, 0.0f);
    const ZoomRange range = zoom_range(index, zoom, values.size());
    std::pair<float, float> folded(empty_min, empty_max);
    for (std::size_t i = range.begin; i < range.end; ++i) {
        folded.first = std::min(folded.first, values[i].first);
        folded.second = std::max(folded.second, values[i].second);
    }
    return folded;
}

const double* Noisiness::window() noexcept
{
    // Built once, thread-safely, and never changed after.
    static const std::array<double, 64> w = [] {
        std::array<double, 64> table{};
        const double delta = 2 * std::numbers::pi / 65;
        double theta = delta;
        for (double& v : table) {
            v = 1 - (0.5 * std::cos(theta) + 0.5);
            theta += delta;
        }
        return table;
    }();
    return w.data();
}

void Noisiness::assign_samples(SoundFormat format, const float* samples, std::size_t count)
{
    assign_halves(scan_half(format, samples, count, 0), scan_half(format, samples, count, 1));
}

Noisiness::Half Noisiness::scan_half(SoundFormat format, const float* samples, std::size_t count, int half)
{
    constexpr std::size_t N = 64;    // transform length
    constexpr std::size_t HOP = 32;  // frames between transforms
    constexpr std::size_t BINS = 32; // real parts of bins 0 .. 31 are compared
    Half out;
    const std::size_t channels = format.channels;
    if (channels == 0)
        return out;
    const std::size_t frames = count / channels;
    const double* w = window();

    // Four transforms at a time, one in each lane; each lane gives the bits one transform alone
    // would. Their measures are gathered into the values transform by transform, in order.
    constexpr std::size_t LANES = 4;
    using Double2 = double __attribute__((vector_size(16)));
    using Double2Lanes = double __attribute__((vector_size(16), may_alias)); // two lanes of a Double4
    using Mask2 = std::int64_t __attribute__((vector_size(16)));
    // |v| as std::abs gives it: the sign bit cleared.
    const auto magnitude = [](Double2 v) {
        return reinterpret_cast<Double2>(reinterpret_cast<Mask2>(v) & Mask2{INT64_MAX, INT64_MAX});
    };
    constexpr std::size_t SPAN = (LANES - 1) * HOP + N; // frames the four transforms read
    std::array<Double4, N> block;
    std::array<double, SPAN> x;
    const auto transform = [&](std::size_t first) {
        const std::size_t start = first * HOP;
        if (start + SPAN <= frames) {
            // The frames of the four transforms, each converted once.
            for (std::size_t k = 0; k < SPAN; ++k)
                x[k] = samples[(start + k) * channels];
            for (std::size_t k = 0; k < N; ++k)
                block[k] = Double4{x[k], x[k + HOP], x[k + 2 * HOP], x[k + 3 * HOP]} * w[k];
        } else {
            // Near the end: frames past it read as 0.
            for (std::size_t k = 0; k < N; ++k)
                for (std::size_t j = 0; j < LANES; ++j) {
                    const std::size_t f = start + j * HOP + k;
                    block[k][j] = f < frames ? samples[f * channels] * w[k] : 0.0;
                }
        }
        realfft_split4(block.data(), N);
    };

    // The first half ends at a multiple of four transforms; the second starts there, with the
    // last transform of the first half's last four, which its first compares with.
    const std::size_t transforms = (frames + HOP - 1) / HOP;
    const std::size_t middle = transforms / 2 / LANES * LANES;
    const std::size_t from = half == 0 ? 0 : middle, to = half == 0 ? middle : transforms;
    out.values.reserve((to - from) / 2 + 1);
    Double2 before[BINS] = {}; // lanes 2 and 3 of the bins of the block before
    if (from > 0) {
        transform(from - LANES);
        for (std::size_t k = 0; k < BINS; ++k)
            before[k] = reinterpret_cast<const Double2Lanes*>(&block[k])[1];
    }
    for (std::size_t first = from; first < to; first += LANES) {
        transform(first);

        // The measures, in two pairs of lanes; lane j compares with lane j - 1, lane 0 with lane
        // 3 of the block before. Each lane does the operations of one measure alone, bin by bin.
        Mask2 loud[2] = {};
        Double2 largest_difference[2] = {};
        Double2 sum_of_squares[2] = {};
        for (std::size_t k = 0; k < BINS; ++k) {
            const auto* lanes = reinterpret_cast<const Double2Lanes*>(&block[k]);
            const Double2 current[2] = {lanes[0], lanes[1]};
            const Double2 previous[2] = {Double2{before[k][1], current[0][0]},
                                         Double2{current[0][1], current[1][0]}};
            for (int h = 0; h < 2; ++h) {
                loud[h] -= magnitude(current[h]) > 0.02; // a true comparison is -1
                const Double2 d = previous[h] - current[h];
                const Double2 size = magnitude(d);
                largest_difference[h] = largest_difference[h] < size ? size : largest_difference[h]; // std::max
                sum_of_squares[h] += d * d;
            }
            before[k] = current[1];
        }
        for (std::size_t j = 0; j < LANES && first + j < transforms; ++j) {
            const std::size_t t = first + j;
            if (t == 0)
                continue;
            const std::size_t h = j / 2, l = j % 2;
            const double measure = static_cast<double>(1 + static_cast<int>(loud[h][l])) *
                                   (largest_difference[h][l] + sum_of_squares[h][l]);
            // Two measures per value: odd transforms start a value, even ones complete it.
            if (t % 2 == 1) {
                out.values.push_back(static_cast<float>(measure));
            } else if (out.values.empty()) {
                out.carry = static_cast<float>(measure); // completes the first half's last value
                out.carries = true;
            } else {
                out.values.back() += static_cast<float>(measure);
                out.largest = std::max<double>(out.largest, out.values.back());
            }
        }
    }
    return out;
}

void Noisiness::assign_halves(Half first, Half second)
{
    step = 1.0 / 64;
    values = std::move(first.values);
    double largest = first.largest;
    if (second.carries && !values.empty()) {
        values.back() += second.carry;
        largest = std::max<double>(largest, values.back());
    }
    largest = std::max(largest, second.largest);
    values.insert(values.end(), second.values.begin(), second.values.end());

    if (largest > 0.0001) {
        const double scale = 1.0 / largest;
        for (float& v : values)
            v = static_cast<float>(v * scale);
    }
}

} // namespace audio
