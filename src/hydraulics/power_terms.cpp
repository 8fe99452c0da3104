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
        state_.reset(new ChunkState[(capacity + kChunk - 1) / kChunk]);
        result_.assign(capacity, 0);
        for (size_t x = 0; x < capacity; ++x) {
            pipe_[x].store(0, std::memory_order_relaxed);
            flow_[x].store(0, std::memory_order_relaxed);
        }
        for (size_t c = 0; c < (capacity + kChunk - 1) / kChunk; ++c)
            state_[c].value.store(tag(0, kDone), std::memory_order_relaxed);
        capacity_ = capacity;
    }
    factor_ = factor;
    length_ = length;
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

// The caller takes chunks from the front, the helper from the back; where they meet, the
// caller takes over what the helper has claimed but not finished.
void PowerTermHelper::compute(const int32_t* pipes, const double* flows, size_t n, double* loss) {
    n = std::min(n, capacity_);
    const size_t chunks = (n + kChunk - 1) / kChunk;
    const uint64_t round = round_.load(std::memory_order_relaxed) + 1;
    for (size_t x = 0; x < n; ++x) {
        pipe_[x].store(pipes[x], std::memory_order_relaxed);
        flow_[x].store(flows[x], std::memory_order_relaxed);
    }
    for (size_t c = 0; c < chunks; ++c) state_[c].value.store(tag(round, kFree), std::memory_order_relaxed);
    count_.store(n, std::memory_order_relaxed);
    caller_processor_.store(current_processor(), std::memory_order_relaxed);
    round_.store(round, std::memory_order_release);

    size_t c = 0;
    for (; c < chunks; ++c) {
        uint64_t expected = tag(round, kFree);
        if (!state_[c].value.compare_exchange_strong(expected, tag(round, kCaller), std::memory_order_acq_rel)) break;
        compute_chunk(c, pipes, flows, n, loss);
    }
    for (; c < chunks; ++c) {
        if (state_[c].value.load(std::memory_order_acquire) == tag(round, kDone)) {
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
        const uint64_t round = round_.load(std::memory_order_acquire);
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
    const size_t n = std::min(count_.load(std::memory_order_relaxed), capacity_);
    for (size_t c = (n + kChunk - 1) / kChunk; c-- > 0;) {
        uint64_t expected = tag(round, kFree);
        if (!state_[c].value.compare_exchange_strong(expected, tag(round, kHelper), std::memory_order_acq_rel)) return;
        const size_t end = std::min(n, (c + 1) * kChunk);
        for (size_t x = c * kChunk; x < end; ++x) {
            const size_t k = static_cast<size_t>(pipe_[x].load(std::memory_order_relaxed));
            result_[x] = hazen_williams_loss(factor_[k], length_[k], flow_[x].load(std::memory_order_relaxed));
        }
        expected = tag(round, kHelper);
        state_[c].value.compare_exchange_strong(expected, tag(round, kDone), std::memory_order_release);
    }
}

}  // namespace zef
