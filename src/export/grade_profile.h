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
struct CaseResults;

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

// A corner of a line of the profile.
struct LinePoint {
    double distance = 0;  // along the pipes from the loop's first node, m
    double level = 0;     // m
};

struct GradeProfile {
    std::string project;               // project name
    int32_t period = 0;                // the case's period number
    std::string period_name;           // the period's name
    int32_t loop = 0;                  // loop number
    bool open = false;                 // an open path rather than a closed loop
    std::vector<ProfilePoint> points;  // one per node of the loop, the closing node of a closed loop included
    std::vector<ProfileDevice> devices;
    // The hydraulic grade and the static level as lines: each pipe from its start to its end
    // value, so that a level that changes at a node is a vertical step there, two corners at
    // one distance (a booster pump or a pressure-reducing valve; the static level a
    // pressure-control node sets; a loop that meets an earlier one). Over a pipe that ends at a
    // pressure-control node the grade falls by the pipe's own head loss and the static level
    // stays; the node's change follows at the node.
    std::vector<LinePoint> grade_line;
    std::vector<LinePoint> static_line;
};

// The profile of every loop of a case with at least one pipe, in loop order. The
// first point holds the start values of the first pipe; point j the end values of pipe j
// (a closed loop ends on the grade it began with, as in the loop table). A device's node is
// the downstream end of the pipe's link: the pipe's end node, or its start node when the
// loop walks the pipe against its link.
std::vector<GradeProfile> grade_profiles(const Run& run, const CaseResults& results);

// What the profiles take from the run besides the case: the project's name, and whether the
// run has pressure-control nodes (without them no pipe carries a node's change).
struct ProfileSource {
    std::string project;
    bool pressure_nodes = false;
};
ProfileSource profile_source(const Run& run);
std::vector<GradeProfile> grade_profiles(const ProfileSource& source, const CaseResults& results);

}  // namespace zef
