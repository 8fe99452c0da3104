// The power terms of the loop balancing, shared with a second thread on large networks.
// The head losses of the pipes whose flow changed are independent of each other: a helper
// thread computes a share of them while the calling thread computes the rest. The caller never
// waits for the helper within a round: what the helper has not finished when the caller is
// through with its own share, the caller computes itself. Every head loss is the same
// function of the same values on either thread, so the results do not depend on which
// thread computed them, nor on whether the helper ran at all.
#pragma once

#include <atomic>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <thread>
#include <vector>

namespace zef {

// Hazen-Williams head loss of a pipe from its factor (10.666 x C^-1.85 x D^-4.87), its
// length and its flow, with the sign of the flow.
inline double hazen_williams_loss(double factor, double length, double q) {
    double h = factor * std::pow(std::fabs(q), 1.85) * length;
    if (q < 0) h = -h;
    return h;
}

// Processors this process may run on.
int usable_processors();

// The helper thread lives as long as its owner (the run) and sleeps between balancings.
class PowerTermHelper {
public:
    PowerTermHelper();
    ~PowerTermHelper();
    PowerTermHelper(const PowerTermHelper&) = delete;
    PowerTermHelper& operator=(const PowerTermHelper&) = delete;

    // The most head losses one round can share.
    static constexpr size_t kMostHeadLosses = 60000;

    // A balancing begins: factor and length are indexed by pipe and stay unchanged until
    // end(); capacity is the largest number of head losses asked for in one round, at most
    // kMostHeadLosses.
    void begin(const double* factor, const double* length, size_t capacity);
    // loss[pipes[x]] = hazen_williams_loss(factor, length of pipes[x], flows[x]) for x < n.
    void compute(const int32_t* pipes, const double* flows, size_t n, double* loss);
    // The balancing ends: returns once the helper no longer reads factor and length.
    void end();
    // Whether the helper finished a fair share of the head losses of the last balancing: a
    // helper that the system seldom runs (the other processors being busy) costs its caller
    // more in handing out and collecting the work than it takes off it.
    bool paid() const { return paid_; }

private:
    static constexpr size_t kChunk = 32;  // head losses claimed at once
    // The claim word: the round, then the first chunk nobody has claimed and the end of the
    // chunks nobody has claimed, 16 bits each.
    static constexpr unsigned kEndBits = 16;
    static constexpr unsigned kRoundShift = 2 * kEndBits;
    static constexpr uint64_t kEndMask = (uint64_t{1} << kEndBits) - 1;
    static uint64_t claim_word(uint64_t round, uint64_t front, uint64_t back) {
        return round << kRoundShift | front << kEndBits | back;
    }
    static_assert(kMostHeadLosses / kChunk < kEndMask);

    void keep_off_caller();
    void work();
    void help(uint64_t round);
    void compute_chunk(size_t chunk, const int32_t* pipes, const double* flows, size_t n, double* loss) const;

    const double* factor_ = nullptr;
    const double* length_ = nullptr;
    size_t capacity_ = 0;
    // The round's work as the helper reads it: written by the caller while a helper that
    // missed the end of an earlier round may still read it, hence atomic.
    std::unique_ptr<std::atomic<int32_t>[]> pipe_;
    std::unique_ptr<std::atomic<double>[]> flow_;
    std::unique_ptr<std::atomic<uint64_t>[]> done_;  // per chunk: the round in which the helper finished it
    std::vector<double> result_;                     // the helper's head losses
    std::atomic<size_t> count_{0};
    std::atomic<uint64_t> claim_{0};
    uint64_t round_ = 0;  // the caller's count of rounds
    // Chunks of the current balancing, and those the helper finished.
    uint64_t chunks_ = 0;
    uint64_t helped_ = 0;
    bool paid_ = true;
    std::atomic<bool> active_{false};  // a balancing is running: the helper watches for rounds
    std::atomic<bool> busy_{false};    // the helper is within a round
    std::atomic<bool> stop_{false};
    std::atomic<int> caller_processor_{-1};
    std::thread thread_;
};

}  // namespace zef
