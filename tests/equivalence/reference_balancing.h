// The loop balancing as it was before its flat, batched form, kept as the reference.
#pragma once

namespace zef {
struct Run;
namespace reference {

void balance_loops_as_before(Run& run);

}  // namespace reference
}  // namespace zef
