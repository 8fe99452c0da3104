#include "hydraulics/power_terms.h"

#include <algorithm>

#if defined(__linux__)
#include <pthread.h>
#include <sched.h>
#endif
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace zef {

namespace {

// Waits of the helper between rounds: it spins, pausing, as a round follows the last within
// microseconds; after this many pauses without a round (some tens of microseconds) it lets
// other threads run between its looks.
constexpr int kSpinsBeforeYield = 1000;

void pause() {
#if defined(__SSE2__)
    _mm_pause();
#endif
}

// A helper pays when it finishes at least one chunk in this many: below, handing out and
// collecting the work costs the caller about what the helper takes off it (measured on
// the capacity grid of the balancing benchmark).
constexpr uint64_t kFairShare = 3;

// The processor the calling thread runs on; -1 when unknown.
int current_processor() {
#if defined(__linux__)
    return sched_getcpu();
#else
    return -1;
#endif
}

}  // namespace

int usable_processors() {
#if defined(__linux__)
    cpu_set_t set;
    if (sched_getaffinity(0, sizeof set, &set) == 0) return CPU_COUNT(&set);
#endif
    return static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
}

PowerTermHelper::PowerTermHelper() : thread_([this] { work(); }) {}

PowerTermHelper::~PowerTermHelper() {
    stop_.store(true, std::memory_order_seq_cst);
    active_.store(true, std::memory_order_seq_cst);
    active_.notify_one();
    thread_.join();
}

void PowerTermHelper::begin(const double* factor, const double* length, size_t capacity) {
    if (capacity > capacity_) {
        pipe_.reset(new std::atomic<int32_t>[capacity]);
        flow_.reset(new std::atomic<double>[capacity]);
        const size_t chunks = (capacity + kChunk - 1) / kChunk;
        done_.reset(new std::atomic<uint64_t>[chunks]);
        result_.assign(capacity, 0);
        for (size_t x = 0; x < capacity; ++x) {
            pipe_[x].store(0, std::memory_order_relaxed);
            flow_[x].store(0, std::memory_order_relaxed);
        }
        for (size_t c = 0; c < chunks; ++c) done_[c].store(0, std::memory_order_relaxed);
        capacity_ = capacity;
    }
    factor_ = factor;
    length_ = length;
    chunks_ = helped_ = 0;
    keep_off_caller();
    active_.store(true, std::memory_order_seq_cst);
    active_.notify_one();
}

// The helper runs on the processors of the process but the caller's, where there are such:
// sharing the caller's processor, it would only take time from it.
void PowerTermHelper::keep_off_caller() {
    const int caller = current_processor();
    caller_processor_.store(caller, std::memory_order_relaxed);
#if defined(__linux__)
    cpu_set_t set;
    if (caller < 0 || sched_getaffinity(0, sizeof set, &set) != 0) return;
    CPU_CLR(caller, &set);
    if (CPU_COUNT(&set) > 0) pthread_setaffinity_np(thread_.native_handle(), sizeof set, &set);
#endif
}

void PowerTermHelper::end() {
    paid_ = helped_ * kFairShare >= chunks_;
    active_.store(false, std::memory_order_seq_cst);
    for (int spins = 0; busy_.load(std::memory_order_seq_cst); ++spins) {
        if (spins < kSpinsBeforeYield) pause();
        else std::this_thread::yield();
    }
}

void PowerTermHelper::compute_chunk(size_t chunk, const int32_t* pipes, const double* flows, size_t n,
                                    double* loss) const {
    const size_t end = std::min(n, (chunk + 1) * kChunk);
    for (size_t x = chunk * kChunk; x < end; ++x) {
        const size_t k = static_cast<size_t>(pipes[x]);
        loss[k] = hazen_williams_loss(factor_[k], length_[k], flows[x]);
    }
}

// The caller takes chunks from the front, the helper from the back, each claiming one by
// moving its end of the claim word; where they meet, the caller takes over what the helper
// has claimed but not finished.
void PowerTermHelper::compute(const int32_t* pipes, const double* flows, size_t n, double* loss) {
    n = std::min(n, capacity_);
    const uint64_t chunks = (n + kChunk - 1) / kChunk;
    const uint64_t round = ++round_;
    for (size_t x = 0; x < n; ++x) {
        pipe_[x].store(pipes[x], std::memory_order_relaxed);
        flow_[x].store(flows[x], std::memory_order_relaxed);
    }
    count_.store(n, std::memory_order_relaxed);
    caller_processor_.store(current_processor(), std::memory_order_relaxed);
    uint64_t word = claim_word(round, 0, chunks);
    claim_.store(word, std::memory_order_release);

    uint64_t front = 0, back = chunks;
    while (front < back) {
        if (claim_.compare_exchange_weak(word, claim_word(round, front + 1, back), std::memory_order_acq_rel)) {
            compute_chunk(front, pipes, flows, n, loss);
            word = claim_word(round, ++front, back);
        } else {
            back = word & kEndMask;  // the helper took one from the back
        }
    }
    chunks_ += chunks;
    for (uint64_t c = back; c < chunks; ++c) {
        if (done_[c].load(std::memory_order_acquire) == round) {
            ++helped_;
            const size_t end = std::min(n, (c + 1) * kChunk);
            for (size_t x = c * kChunk; x < end; ++x) loss[static_cast<size_t>(pipes[x])] = result_[x];
        } else {
            compute_chunk(c, pipes, flows, n, loss);
        }
    }
}

// Sleeps while no balancing runs; during one, watches for rounds, pausing between looks. It
// gives its processor to other threads between looks when it finds itself on the caller's
// processor (the system moved one of them), and when no round has come for a while.
void PowerTermHelper::work() {
    uint64_t seen = 0;
    int spins = 0;
    for (;;) {
        active_.wait(false, std::memory_order_acquire);
        if (stop_.load(std::memory_order_acquire)) return;
        // A balancing that ends waits while busy_ is set; the flag goes up before active_ is
        // looked at, so that end() and the helper cannot miss each other.
        busy_.store(true, std::memory_order_seq_cst);
        const uint64_t round = claim_.load(std::memory_order_acquire) >> kRoundShift;
        if (active_.load(std::memory_order_seq_cst) && round != seen) {
            seen = round;
            help(round);
            spins = 0;
        }
        busy_.store(false, std::memory_order_release);
        const int caller = caller_processor_.load(std::memory_order_relaxed);
        const bool sharing = caller >= 0 && current_processor() == caller;
        if (++spins < kSpinsBeforeYield && !sharing) pause();
        else std::this_thread::yield();
    }
}

void PowerTermHelper::help(uint64_t round) {
    uint64_t word = claim_.load(std::memory_order_acquire);
    for (;;) {
        const uint64_t front = (word >> kEndBits) & kEndMask, back = word & kEndMask;
        if (word >> kRoundShift != round || front >= back) return;
        if (!claim_.compare_exchange_weak(word, claim_word(round, front, back - 1), std::memory_order_acq_rel))
            continue;
        const uint64_t c = back - 1;
        const size_t end = std::min(std::min(count_.load(std::memory_order_relaxed), capacity_), (c + 1) * kChunk);
        for (size_t x = c * kChunk; x < end; ++x) {
            const size_t k = static_cast<size_t>(pipe_[x].load(std::memory_order_relaxed));
            result_[x] = hazen_williams_loss(factor_[k], length_[k], flow_[x].load(std::memory_order_relaxed));
        }
        done_[c].store(round, std::memory_order_release);
        word = claim_word(round, front, back - 1);
    }
}

}  // namespace zef
