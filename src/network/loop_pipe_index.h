// Lookups over the loop table that the calculation repeats in every case: the other
// occurrence of a shared link and the earlier pipe that a loop meets. The run driver builds it
// once, right after the link and loop-pipe tables (which do not change after that), and hands
// it to the steps that need it; each lookup gives the same pipe as a scan of the loops in
// order, loop by loop and position by position.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

namespace zef {

struct CalcState;

// A loop pipe: position `pipe` of loop `loop`; loop 0 means none.
struct LoopPipeRef {
    int32_t pipe = 0;
    int32_t loop = 0;
    bool found() const { return loop > 0; }
};

class LoopPipeIndex {
public:
    // Builds the index from the loop tables (loop_pipe_count, loop_pipe_link, loop_pipe_from,
    // loop_pipe_to) and the node labels; fails the run on a table that is not there.
    explicit LoopPipeIndex(const CalcState& s);

    // The first occurrence of the link of (j, i) in a loop before i (the master), or none.
    LoopPipeRef master(int32_t j, int32_t i) const;
    // The first occurrence of the link of (j, i) in a loop after i, or none.
    LoopPipeRef first_later(int32_t j, int32_t i) const;
    // The first pipe of a loop before `loop` whose end node is named `name`, or none.
    LoopPipeRef earlier_pipe_ending_at(const std::string& name, int32_t loop) const;
    // The first pipe of a loop before i whose end node is the start node of (j, i), or none.
    LoopPipeRef earlier_pipe_ending_at_start(int32_t j, int32_t i) const;
    // The first node (1..node_count) whose label is the name of the start or the end node of
    // (j, i); 0 when there is none.
    int32_t start_node(int32_t j, int32_t i) const;
    int32_t end_node(int32_t j, int32_t i) const;
    // The first pipe of any loop whose end node is named `name`, or none.
    LoopPipeRef first_pipe_ending_at(const std::string& name) const;
    // Every loop pipe whose link number is `link`, in scan order; empty when there is none.
    const std::vector<LoopPipeRef>& pipes_of_link(float link) const;

private:
    // Position of (j, i) in keys_; fails the run for a pipe that is not in the loop table.
    size_t slot(int32_t j, int32_t i) const;
    // Entry (j, i) of a lookup by pipe; fails the run for a lookup the index was built without.
    template <class T>
    const T& entry(const std::vector<T>& table, int32_t j, int32_t i, const char* what) const;
    void find_end_nodes(const CalcState& s);

    int32_t loop_count_ = 0;
    int32_t pipes_per_loop_ = 0;                  // max_loop_pipe_count + 1
    std::vector<int32_t> pipe_count_;             // pipes of each loop
    std::vector<uint32_t> keys_;                  // link key of each (j, i)
    std::vector<LoopPipeRef> master_;             // master of each (j, i)
    std::vector<LoopPipeRef> later_;              // first later occurrence of each (j, i)
    std::vector<LoopPipeRef> earlier_at_start_;   // earlier pipe ending at the start of each (j, i)
    std::vector<int32_t> start_node_, end_node_;  // first node of each end's name
    std::unordered_map<uint32_t, std::vector<LoopPipeRef>> occurrences_;  // by link, in scan order
    std::unordered_map<std::string, LoopPipeRef> first_ending_at_;        // by end node name
    std::vector<const std::vector<LoopPipeRef>*> by_whole_number_;        // occurrences by link 0..n
};

}  // namespace zef
