// The run looks at its own results: per case of the report pass, what cannot be physically
// (a grade above the source's high water level with no booster pump upstream, a static head
// below the effective head, a demand node under negative pressure, a reducing valve that raises
// the grade, a pump that lowers it) and what is plainly suspicious (a velocity above 5 m/s). The
// findings name the node's or the link's topology line; they only read the results.
#pragma once

#include <vector>

#include "io/finding.h"
#include "results/results_observer.h"

namespace zef {

class ResultsCheck final : public ResultsObserver {
public:
    void case_done(const Run& run, const CaseResults& results) override;
    const std::vector<Finding>& findings() const { return findings_; }

private:
    std::vector<Finding> findings_;
};

// Velocities above this are named, m/s.
inline constexpr float kSuspiciousVelocity = 5;

}  // namespace zef
