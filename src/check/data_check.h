// The check of the data file: what the calculation reads without failing but cannot mean (a
// soil that does not exist, a link in no loop, a closed loop without its return, ...). Each
// finding names the data file line and says what the calculation takes instead. The checks
// only read the run; the run goes on exactly as without them.
//
// The driver calls each stage right after the sections it needs are read, so that a later
// failure of the reading still shows what was found before it.
#pragma once

#include <vector>

#include "io/finding.h"

namespace zef {

struct Run;
class DataFile;
class LoopPipeIndex;

// What the stages found, in the order found; the reading's own findings stay with the data file.
class DataCheck {
public:
    void add(Finding finding) { findings_.push_back(std::move(finding)); }
    // Gives the findings from the `from`-th on the remedy that mends them.
    void mark_since(size_t from, Finding::Remedy remedy) {
        for (size_t k = from; k < findings_.size(); ++k) findings_[k].remedy = remedy;
    }
    const std::vector<Finding>& own() const { return findings_; }
    // Everything found, the reading's findings included, in line order (findings of no single
    // line last).
    std::vector<Finding> collected(const DataFile& data) const;
    // Whether check_values has run (it runs once, after the reading or at its failure).
    bool values_checked = false;
    // The first line of a full-width mark: everything read after it is shifted.
    int shifted_after = 0;

private:
    std::vector<Finding> findings_;
};

// After the topology: duplicated rows, following nodes that are no node, links without length,
// pipe types beyond the types.
void check_topology(const Run& run, DataCheck& check);
// After the loop list: names that are no node, pipes that join no link, loops of one name.
void check_loop_list(const Run& run, DataCheck& check);
// After the link and loop-pipe tables are built: links in no loop or in too many, the walks of
// shared links, open paths that look like closed loops without their return, the node records,
// the pressure-control nodes and secondary sources, diameters outside the price table.
void check_network(const Run& run, const LoopPipeIndex& index, DataCheck& check);
// Right after the file is opened: full-width "＊" and "Ｅ" where the half-width marks are meant.
void check_marks(const Run& run, DataCheck& check);
// After the reading, or when it fails (the field map must be kept): every number read against
// its range, names with full-width spaces, rows beyond a section's count and data rows before a
// missing marker.
// `complete` is false when the reading failed: the section it failed in is left out.
void check_values(const Run& run, DataCheck& check, bool complete = true);
// When the reading fails in a section whose number of entries a count gives: the count's line.
void check_short_section(const Run& run, DataCheck& check);

}  // namespace zef
