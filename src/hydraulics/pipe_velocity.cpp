#include "hydraulics/pipe_velocity.h"

#include <cstdint>

#include "context/run.h"
#include "hydraulics/loop_pipe_support.h"
#include "state/hydraulic_rules.h"
#include "state/numeric.h"

namespace zef {

// The hydraulic gradient and the velocity of every loop pipe by the Hazen-Williams law, the
// velocity from the gradient as stored. The terms of C and D alone are computed once for each
// pair of them.
void compute_pipe_velocities(Run& run) {
    RoutineScope scope(run, Step::PipeVelocities);
    CalcState& s = run.st;
    FactorCache factors;
    PairCache<double, velocity_factor> velocity_factors;
    for (int32_t i = 1; i <= s.loop_count; ++i) {
        const int32_t n = count_of(s.loop_pipe_count(i));
        for (int32_t j = 1; j <= n; ++j) {
            const float c = s.loop_pipe_c_value(j, i);
            const float d = s.loop_pipe_diameter(j, i);
            const float gradient =
                single_at(hazen_williams_gradient(factors.of(c, d), s.loop_pipe_flow(j, i)), s, j, i, "動水勾配");
            s.loop_pipe_hydraulic_gradient(j, i) = gradient;
            s.loop_pipe_velocity(j, i) = single_at(velocity_of(velocity_factors.of(c, d), gradient), s, j, i, "流速");
        }
    }
}

}  // namespace zef
