/*
 * Counts microsecond samples in fixed-width buckets, so memory stays the same however many are
 * added. Nothing here locks: threads fill one instance each, and Merge sums them before the
 * quantiles are read.
 */
#pragma once
// Latency histogram in 10-microsecond buckets up to 2 s (the last bucket takes the rest).

#include <cstddef>
#include <cstdint>
#include <vector>

class CLatencyHistogram {
public:
    static constexpr uint64_t BUCKET_US = 10;
    static constexpr size_t BUCKETS = 200000;

    CLatencyHistogram() : m_counts(BUCKETS, 0) {}

    void Add(uint64_t us) {
        size_t b = static_cast<size_t>(us / BUCKET_US);
        // 2,000,000 us would give index 200000, one past the end, so it is counted in bucket
        // 199999.
        if (b >= BUCKETS) b = BUCKETS - 1;
        ++m_counts[b];
        ++m_count;
        if (us > m_max) m_max = us;
    }
    void Merge(const CLatencyHistogram& other) {
        for (size_t i = 0; i < BUCKETS; ++i) m_counts[i] += other.m_counts[i];
        m_count += other.m_count;
        if (other.m_max > m_max) m_max = other.m_max;
    }
    // Upper edge of the bucket holding the q-quantile, in microseconds; 0 without samples.
    double Percentile(double q) const {
        if (m_count == 0) return 0;
        // The rank counts from 1: for 100 samples and q = 0.99, 0.99 * 99 = 98.01 gives rank 99.
        const uint64_t rank = static_cast<uint64_t>(q * static_cast<double>(m_count - 1)) + 1;
        uint64_t seen = 0;
        for (size_t i = 0; i < BUCKETS; ++i) {
            seen += m_counts[i];
            // A lone sample of 25 us sits in bucket 2 and is reported as 30, so a quantile can
            // exceed Max().
            if (seen >= rank) return static_cast<double>((i + 1) * BUCKET_US);
        }
        return static_cast<double>(m_max);
    }
    uint64_t Count() const { return m_count; }
    double Max() const { return static_cast<double>(m_max); }

private:
    std::vector<uint64_t> m_counts;
    uint64_t m_count = 0;
    uint64_t m_max = 0;
};
