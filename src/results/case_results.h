// The results of one case (one period of one pass) as one value: every node and every loop
// pipe with named fields, filled step by step in the order the case computes them. The reports,
// the exports and the front-ends read it; none of them reads a result from the calculation
// state or writes one there.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace zef {

struct Run;
struct CalcState;
class LoopPipeIndex;

// Links the diameter study can list; more fail the run in its first case.
inline constexpr int kStudyLinkCapacity = 500;

// The values at one end of a loop pipe, m.
struct PipeEnd {
    float grade = 0;         // hydraulic grade
    float ground = 0;        // ground height
    float static_level = 0;  // static level (static head plus ground height)
    float loss_total = 0;    // head loss accumulated from the source
};

// Level minus ground height as a Single, failing the run with `what` when it is out of range:
// the effective and static heads the tables show.
float head_above_ground(float level, float ground, const char* what);

enum class DeviceKind { None, Pump, Valve };

// Position `position` of loop `loop`, walked from `from` to `to`.
struct PipeResult {
    int32_t loop = 0;
    int32_t position = 0;
    std::string from, to;   // node names in the loop's walking order
    bool reversed = false;  // walked from the link's following node back to its node
    float link = 0;         // link number; 0 when no link joins the two names
    std::string type_name;  // pipe type (管種)
    float diameter = 0;     // m
    float length = 0;       // m
    float c_value = 0;      // Hazen-Williams C
    double flow = 0;        // m3/s, positive in the walking direction
    double head_loss = 0;   // m, signed like the flow
    PipeEnd start, end;     // the two ends as the hydraulics left them
    float grade_after = 0;  // the grade after the pipe as the loop table shows it: the end grade,
                            // or the loop's first grade at the end of a closed loop
    // The pressure-control node at the downstream end of the pipe's link.
    bool control_mark = false;      // that node is a pressure-control node
    float start_control_value = 0;  // its pressure change when it is the start node, m
    float end_control_value = 0;    // its pressure change when it is the end node, m
    float control_head_change = 0;  // head change the hydraulics gave the pipe, m (never negative)
    // Set by the marking of the devices: the device at that node, its label in the loop table
    // and its head change signed as the reports show it (negative for a valve), m.
    DeviceKind device = DeviceKind::None;
    std::string device_label;
    float head_change = 0;
    // Set by the pipe velocities.
    float velocity = 0;  // m/s
    float gradient = 0;  // hydraulic gradient, m/m
};

struct LoopResult {
    float number = 0;               // 管網番号
    bool open = false;              // an open path rather than a closed loop
    std::vector<PipeResult> pipes;  // position 1 first
};

// A node's demand as the demand step computed it, for the table of supply by number of days.
struct NodeDemand {
    float area = 0;              // m2
    float soil = 0;              // soil type number
    float day = 0;               // puddling day as a period number, 0 = none
    double puddling_flow = 0;    // m3/s on its puddling day
    double management_flow = 0;  // m3/s with the management depth
    double normal_flow = 0;      // m3/s in the normal period
    double misc_flow = 0;        // miscellaneous supply, m3/s
};

struct NodeResult {
    std::string name;  // the node's label
    float ground = 0;  // its ground height, m
    float demand = 0;  // water taken in the case, m3/s (negative where water is fed in)
    NodeDemand supply;
    // The node table's row, from the first loop pipe that ends at the node (the source from the
    // start of the first loop's first pipe); none when no loop pipe reaches the node.
    bool has_row = false;
    float grade = 0;          // hydraulic grade, m
    float row_ground = 0;     // the ground height the effective head is taken from, m
    float static_level = 0;   // static level at that pipe end, m
    float static_ground = 0;  // the ground height the static head is taken from, m

    // Effective head (grade minus ground height) and static head (static level minus ground
    // height) of the row, m, each stored as a Single when it is asked for (a value beyond the
    // Single's range fails the run there).
    float effective() const;
    float static_head() const;
};

// Where a loop pipe stands: loops[loop - 1].pipes[position - 1].
struct PipePlace {
    int32_t loop = 0;
    int32_t position = 0;
};

// A link of the diameter study: its two nodes, its diameter and the effective head at its
// downstream node.
struct StudyLink {
    std::string upstream, downstream;
    float diameter_mm = 0;
    float effective_head = 0;  // m
};

// A row of the construction cost's breakdown: the pipes of one pipe type and nominal diameter.
struct CostRow {
    std::string type_name;  // empty for type 0 (管種なし) and without pipe types
    float nominal_mm = 0;   // 呼び径
    float length = 0;       // whole metres
    float unit_price = 0;   // yen/m
    float amount = 0;       // unit price x length, yen
};

// The approximate construction cost of the case's diameters: every link once, priced by its
// pipe type and nominal diameter.
struct ConstructionCost {
    float total = 0;            // 概算工事費, yen
    bool by_type = false;       // pipe types are defined: the rows go by type, then diameter
    std::vector<CostRow> rows;  // the rows with a length, in the breakdown's order
};

struct CaseResults {
    int32_t period = 0;
    std::string period_name;
    bool final_pass = false;
    std::vector<NodeResult> nodes;  // node k at k - 1
    std::vector<LoopResult> loops;  // loop i at i - 1
    // Every loop pipe of link k, at k - 1, in the order of the loops (the first is the one the
    // pipe table shows); empty for a link in no loop.
    std::vector<std::vector<PipePlace>> links;
    // The diameter study's link table (design pass with designed diameters), link k at k - 1.
    std::vector<StudyLink> study;
    // The construction cost (case 1 of each pass), whatever the report shows of it.
    std::optional<ConstructionCost> cost;

    const PipeResult& pipe(const PipePlace& p) const {
        return loops[static_cast<size_t>(p.loop - 1)].pipes[static_cast<size_t>(p.position - 1)];
    }
    // The loop pipe that shows link k (1 ..), or nullptr for a link in no loop.
    const PipeResult* pipe_of_link(int32_t k) const {
        if (k < 1 || static_cast<size_t>(k) > links.size() || links[static_cast<size_t>(k - 1)].empty()) return nullptr;
        return &pipe(links[static_cast<size_t>(k - 1)].front());
    }
};

// The results of the case once its grades and static heads are computed: the nodes, the loop
// pipes with their flows, losses and end values, and the links.
CaseResults collect_case_results(const Run& run, const LoopPipeIndex& index);

// Marks the pressure-control devices of the case in the state, as the loop table needs them
// (a label per pipe that ends in a device, the head change of a valve negated), and takes the
// marks into the results.
void mark_pressure_devices(Run& run, CaseResults& results);

// The diameter study's link table of the case (design pass with designed diameters only): the
// state's study tables filled, and taken into the results.
void collect_study_links(Run& run, CaseResults& results);

// Takes the pipe velocities and gradients of the case into the results.
void add_pipe_velocities(const Run& run, CaseResults& results);

// In case 1 of a pass: adds up the pipe lengths by pipe type and nominal diameter into the
// state's cost tables, prices them into `cost_total` and takes the cost into the results.
void add_construction_cost(Run& run, CaseResults& results);

// Releases the tables of the cost (the case loop, after case 1).
void release_cost_tables(CalcState& s);

}  // namespace zef
