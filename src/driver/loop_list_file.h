// The data file with its loop list (管網構成) made from its topology (管路構成), and the 入 and 出
// of every topology row made to match the topology; every other byte as it was. `zef --loops`
// writes it; the page applies its splices to the file it edits as one edit.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "io/finding.h"
#include "network/loop_generator.h"

namespace zef {

// Bytes [begin, end) of the file as read, replaced by `bytes`.
struct ByteSplice {
    size_t begin = 0;
    size_t end = 0;
    std::string bytes;
};

// A count of a topology row made to match the topology.
struct CountChange {
    std::string node;
    int line = 0;
    const char* field = "";  // "入" or "出"
    std::string was;         // the field as written
    int now = 0;
};

// One loop of the list written, by its node names.
struct WrittenLoop {
    std::vector<std::string> names;
    bool closed = false;
};

struct LoopListFile {
    // Why nothing can be written: the data file's line and section, and the cause (an error
    // finding); empty message when the file was made.
    Finding refusal;
    bool refused() const { return !refusal.message.empty(); }

    std::vector<WrittenLoop> loops;  // in list order (none when only the counts were made)
    int closed = 0;
    int open = 0;
    int entries = 0;
    bool list_changed = false;  // the list written differs from the one in the file
    std::vector<CountChange> counts;
    std::vector<ByteSplice> splices;  // in file order, on the bytes of the file as read
    std::string bytes;                // the file with the splices made
};

// What to make: the loop list with the counts, or the counts alone (the list as it is).
enum class LoopListScope { ListAndCounts, CountsOnly };

struct Run;

// The rows of the topology the run has read, as the generator takes them.
std::vector<TopologyRow> topology_rows(const Run& run);

// Reads the data file `path` up to its loop list and makes the file anew.
LoopListFile make_loop_list_file(const std::string& path, LoopListScope scope = LoopListScope::ListAndCounts);

}  // namespace zef
