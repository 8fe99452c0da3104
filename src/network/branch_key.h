// A branch looked up by the name at its node and the name of its following node. The
// network routines index the branches by this pair instead of scanning every node and slot
// for every loop pipe; the views point into the state's name tables, which do not change
// while an index is in use.
#pragma once

#include <functional>
#include <string_view>

namespace zef {

struct BranchKey {
    std::string_view node;  // name (or label) of the branch's node
    std::string_view next;  // name of its following node
    bool operator==(const BranchKey&) const = default;
};

struct BranchKeyHash {
    size_t operator()(const BranchKey& k) const {
        size_t h = std::hash<std::string_view>{}(k.node);
        return h ^ (std::hash<std::string_view>{}(k.next) + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2));
    }
};

}  // namespace zef
