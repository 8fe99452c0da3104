#include "hydraulics/pipe_velocity.h"

#include <cmath>
#include <cstdint>

#include "context/run.h"
#include "hydraulics/loop_pipe_support.h"
#include "state/numeric.h"

namespace zef {

namespace {

// 0.35464 C D^0.63, the part of the velocity before I^0.54, evaluated left to right as in the
// whole formula.
double velocity_coefficient(float c, float d) { return 0.35464 * c * std::pow(static_cast<double>(d), 0.63); }

}  // namespace

// Hazen-Williams for a full circular pipe: I = 10.666 C^-1.85 D^-4.87 |Q|^1.85 and
// V = 0.35464 C D^0.63 I^0.54, the velocity from the gradient as stored. The terms of C and D
// alone are computed once for each pair of them.
void compute_pipe_velocities(Run& run) {
    RoutineScope scope(run, Step::PipeVelocities);
    CalcState& s = run.st;
    FactorCache factors;
    PairCache<double, velocity_coefficient> coefficients;
    for (int32_t i = 1; i <= s.loop_count; ++i) {
        const int32_t n = count_of(s.loop_pipe_count(i));
        for (int32_t j = 1; j <= n; ++j) {
            const float c = s.loop_pipe_c_value(j, i);
            const float d = s.loop_pipe_diameter(j, i);
            const float gradient =
                single_at(factors.of(c, d) * std::pow(std::fabs(s.loop_pipe_flow(j, i)), 1.85), s, j, i, "動水勾配");
            s.loop_pipe_hydraulic_gradient(j, i) = gradient;
            s.loop_pipe_velocity(j, i) = single_at(
                coefficients.of(c, d) * std::pow(std::fabs(static_cast<double>(gradient)), 0.54), s, j, i, "流速");
        }
    }
}

}  // namespace zef
