// The calculation's rules of pipes and demands, each written once: the Hazen-Williams law, the
// C value of large PVC pipes, the diameters that mark a pipe to design, the demand of a node
// that takes nothing. The calculation, the exports and the least-cost design of a project's
// own diameters take them from here, so that none of them can drift from the others.
#pragma once

#include <cmath>
#include <string>

namespace zef {

// Hazen-Williams for a full circular pipe in SI units (Q m3/s, D m, V m/s): the head loss per
// metre I = 10.666 C^-1.85 D^-4.87 |Q|^1.85 and the velocity V = 0.35464 C D^0.63 I^0.54.
inline constexpr double kHazenWilliamsCoefficient = 10.666;
inline constexpr double kHazenWilliamsFlowExponent = 1.85;
inline constexpr double kHazenWilliamsDiameterExponent = 4.87;
inline constexpr double kVelocityCoefficient = 0.35464;
inline constexpr double kVelocityDiameterExponent = 0.63;
inline constexpr double kVelocityGradientExponent = 0.54;
// A designed diameter is the tentative diameter times the ratio of the pipe's gradient to the
// tentative gradient raised to this power (the law at equal flow).
inline constexpr double kDesignGradientExponent = 0.205;

// 10.666 x C^-1.85 x D^-4.87: the factor that multiplies |Q|^1.85 (and the length), evaluated
// left to right like the whole formula so that every product is the same.
inline double hazen_williams_factor(float c, float d) {
    return kHazenWilliamsCoefficient * std::pow(static_cast<double>(c), -kHazenWilliamsFlowExponent) *
           std::pow(static_cast<double>(d), -kHazenWilliamsDiameterExponent);
}

// The head loss per metre from that factor: factor x |Q|^1.85.
inline double hazen_williams_gradient(double factor, double q) {
    return factor * std::pow(std::fabs(q), kHazenWilliamsFlowExponent);
}

// The head loss of a pipe from that factor, its length and its flow, with the sign of the
// flow; the power term from a function that gives std::pow's values (power_function).
inline double hazen_williams_loss(double factor, double length, double q, double (*power)(double, double)) {
    double h = factor * power(std::fabs(q), kHazenWilliamsFlowExponent) * length;
    if (q < 0) h = -h;
    return h;
}

// 0.35464 C D^0.63, the part of the velocity before I^0.54, evaluated left to right as in the
// whole formula.
inline double velocity_factor(float c, float d) {
    return kVelocityCoefficient * c * std::pow(static_cast<double>(d), kVelocityDiameterExponent);
}

// The velocity from that factor and the hydraulic gradient (m/m).
inline double velocity_of(double factor, float gradient) {
    return factor * std::pow(std::fabs(static_cast<double>(gradient)), kVelocityGradientExponent);
}

// Large PVC pipes: a pipe of the type named "PVC" from 175 mm on has the C value 150, whatever
// the type's own.
inline constexpr float kLargePvcFrom = static_cast<float>(0.175);  // m
inline constexpr float kLargePvcCValue = 150;
inline bool is_large_pvc(const std::string& type_name, float diameter) {
    return type_name == "PVC" && diameter >= kLargePvcFrom;
}

// The diameter a pipe is given in the topology, in mm, says what the design pass does with it:
// 1 mm marks a pipe designed from the case's tentative diameter; from 10 mm on it is fixed.
inline constexpr float kDesignMarkMm = 1;
inline constexpr float kFixedFromMm = 10;

// The demand the demand step gives a node that takes nothing (the distribution needs a flow at
// every node), m3/s: a node with this demand takes no water.
inline constexpr float kNoDemand = 1e-12f;

}  // namespace zef
