// The hydraulic grade profile of a loop or open path in the current case: along the loop's
// pipes, the distance from its first node and, at every node, the values the loop table
// shows there (hydraulic grade, ground height, static level), with the booster pumps and
// pressure-reducing valves on the way. What a drawing of the profile needs, without toolkit.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace zef {

struct Run;

struct ProfilePoint {
    std::string name;        // node name
    double distance = 0;     // along the pipes from the loop's first node, m
    float grade = 0;         // hydraulic grade, m
    float ground = 0;        // ground height, m
    float static_level = 0;  // static level (static head plus ground height), m
};

struct ProfileDevice {
    size_t point = 0;       // index of the device's node in `points`
    bool pump = false;      // a booster pump; otherwise a pressure-reducing valve
    float head_change = 0;  // signed as in the loop table: positive for a pump, negative for a valve, m
};

struct GradeProfile {
    std::string project;               // project name
    int32_t period = 0;                // the case's period number
    std::string period_name;           // the period's name
    int32_t loop = 0;                  // loop number
    bool open = false;                 // an open path rather than a closed loop
    std::vector<ProfilePoint> points;  // one per node of the loop, the closing node of a closed loop included
    std::vector<ProfileDevice> devices;
};

// The profile of every loop of the current case with at least one pipe, in loop order. The
// first point holds the start values of the first pipe; point j the end values of pipe j
// (a closed loop ends on the grade it began with, as in the loop table). A device's node is
// the downstream end of the pipe that carries it.
std::vector<GradeProfile> grade_profiles(const Run& run);

}  // namespace zef
