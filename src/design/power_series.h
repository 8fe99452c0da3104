// The power term |q|^e of the head-loss law for each link of a network, iteration after
// iteration: where a link's flow is within 1% of the flow of its last computed power, by the
// series of (1 + u)^e about that power (to u^4: within 1e-10 of it, far below what the
// iteration resolves); otherwise by the power function, which becomes the link's new
// reference. A Newton iteration warm-started from a neighbouring design moves most flows by
// less than that, so most terms cost a few multiplications.
#pragma once

#include <array>
#include <cmath>
#include <vector>

#include "hydraulics/power_term.h"

namespace zef {

class PowerSeries {
public:
    PowerSeries(double exponent, std::size_t links) : power_(power_function()), exponent_(exponent), reference_(links) {
        double c = 1;
        for (int j = 0; j < 4; ++j) series_[static_cast<std::size_t>(j)] = c = c * (exponent - j) / (j + 1);
    }

    // |q|^e for link k (for zero flow what the power function gives: 0, or infinity for e < 0).
    double operator()(std::size_t k, double q) {
        Reference& ref = reference_[k];
        const double u = q * ref.inverse_flow - 1;
        // A first term, a flow of the other sign or zero flow give |u| > 1 or not a number.
        if (std::abs(u) <= kSeriesBelow)
            return ref.power * (1 + u * (series_[0] + u * (series_[1] + u * (series_[2] + u * series_[3]))));
        ref.power = power_(std::abs(q), exponent_);
        ref.inverse_flow = 1 / q;
        return ref.power;
    }

private:
    static constexpr double kSeriesBelow = 1e-2;
    struct Reference {
        double inverse_flow = 0;  // 1 / the flow of the link's last computed power
        double power = 0;
    };
    PowerFunction power_;
    double exponent_;
    std::array<double, 4> series_{};  // e, e (e - 1) / 2, e (e - 1) (e - 2) / 6, ...
    std::vector<Reference> reference_;
};

}  // namespace zef
