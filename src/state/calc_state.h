// The calculation state: the one record of variables through which all routines of a run
// communicate. Fields are listed in declaration order; tables run from index 0 and are
// filled from 1. Single fields are float, Double double, Long int32_t, Integer int16_t.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <variant>

#include "state/printer.h"
#include "state/table.h"

namespace zef {

// A value of any kind; holds the answer of the last dialog.
using Variant = std::variant<std::monostate, int16_t, int32_t, float, double, std::string>;

// One field a line, its meaning beside it, however long.
// clang-format off
struct CalcState {
    std::string message_text;  // text of the message dialog about to be shown
    int16_t message_kind{};  // kind of the message dialog about to be shown: 0 = one button ＯＫ, 4 = buttons はい / いいえ
    std::string message_title;  // caption of the message dialog about to be shown
    int16_t message_answer{};  // answer of the last message dialog: 6 = first button (ＯＫ or はい), 7 = いいえ
    int16_t report_is_open{};  // 0 at the start of a run, 1 once `report_open` has run; `report_close` acts only when it is 1
    int16_t output_target{};  // 結果: 1 = report goes to the file "出力結果.txt"; any other value = report goes to the printer
    std::string data_file_path;  // path of the data file; "RAV.DAT" when the main window loads, replaced by the file-open dialog
    std::string start_time;  // time of day (system time format) taken after the first confirmation of a run
    std::string line_buffer;  // work line on which echo and report lines are built
    int32_t current_case{};  // number of the design case (period) being computed, `period_count` down to 1; read by the demand step and the result reports
    Variant dialog_result;  // last answer of `show_message` as stored by `confirm_continue`, `show_end_message` and `fail_run`
    int32_t pipe_type_count{};  // 管種: number of pipe types (at most 10)
    int32_t diameter_count{};  // パイプ: number of rows of the nominal diameter and unit price table
    int32_t flow_input_kind{};  // 流量: flow input kind: 1 = node flows are given per period in the data file (no soil tables); other values = flows computed from areas and soil depths
    int32_t diameter_input_kind{};  // 管口: 0 = diameters are designed from the tentative-design sections (sets `design_diameters`); other values = diameters taken from the topology
    float tentative_min_diameter{};  // 検討: lower bound of every computed tentative diameter; millimetres in the file, metres after the demand parameters are read
    float min_diameter{};  // 最小: minimum diameter of every designed pipe, 0 = none (also switches rounding to nominal sizes on); millimetres in the file, metres after the demand parameters are read
    int32_t progress_mode{};  // 経過: nonzero = the balancing writes its intermediate lines to the progress list
    int32_t report_form{};  // 印刷: print mode: selects which tables the hydraulic calculation report writes
    int32_t days_table_flag{};  // 調書: nonzero = write the table of supply by number of days
    int32_t echo_mode{};  // チエ: 0 = no echo of the input; nonzero = echo (some lines only when exactly 1); 1 also adds confirmation questions
    int32_t design_diameters{};  // 1 when `diameter_input_kind` is 0 (tentative-design sections present, diameters designed), else 0
    float head_tolerance{};  // 計算: convergence tolerance of the loop head sum (Σh), m
    float high_water_level{};  // 高水: high water level, m
    float low_water_level{};  // 低水: low water level, m
    int32_t period_count{};  // 資料 + 1: number of design periods (period 1 = normal period 普通期, period p >= 2 = day p - 1); at most 20
    int32_t misc_category_count{};  // 雑給: number of miscellaneous supply categories
    int32_t pressure_node_count{};  // 減圧: number of pressure-control nodes
    float irrigation_factor{};  // 散水: divisor applied to every demand computed from a soil depth
    int32_t management_mode{};  // 管水: selects in which periods the management depth applies (1 or other)
    int32_t sub_source_count{};  // 副水: number of secondary water sources
    int32_t soil_type_count{};  // 土壌: number of soil types
    Table1<std::string> soil_name{"soil_name"};  // name of each soil type [0..soil_type_count soil]
    Table1<float> puddling_depth{"puddling_depth"};  // 代かき減水深: water requirement depth on the puddling day, mm/day [0..soil_type_count soil]
    Table1<float> management_depth{"management_depth"};  // 管理減水深: water requirement depth in the management period, mm/day [0..soil_type_count soil]
    Table1<float> normal_depth{"normal_depth"};  // 普通期減水深: water requirement depth in the normal period, mm/day [0..soil_type_count soil]
    Table1<std::string> sub_source_node{"sub_source_node"};  // node name of each secondary water source [0..sub_source_count source]
    Table2<float> sub_source_flow{"sub_source_flow"};  // inflow of each secondary water source in each period, L/s [0..period_count period, 0..sub_source_count source]
    Table1<std::string> node_name{"node_name"};  // name of each node as read from the topology section; nodes are identified by this name (exact, case-sensitive comparison) [0..500 node]
    Table2<std::string> next_node_name{"next_node_name"};  // name of the following node (後続点) of each of the node's three branches; empty for a branch without a pipe [0..3 branch, 0..500 node]
    Table2<float> branch_diameter{"branch_diameter"};  // nominal diameter of each branch's pipe, mm; 0 = no pipe [0..3 branch, 0..500 node]
    Table2<float> branch_length{"branch_length"};  // length of each branch's pipe, m [0..3 branch, 0..500 node]
    std::string project_name;  // 事業名: project title printed in every report header
    Table1<std::string> period_name{"period_name"};  // name of each design period, printed under the report headers [0..period_count period]
    Table1<std::string> pipe_type_name{"pipe_type_name"};  // name of each pipe type; entry 0 stays empty [0..pipe_type_count type]
    Table1<float> nominal_diameter{"nominal_diameter"};  // 口径: nominal diameter of each table row, mm [0..diameter_count row]
    Table2<float> unit_price{"unit_price"};  // unit price of each diameter row for each pipe type (type 0 = 管種なし), yen/m [0..pipe_type_count type, 0..diameter_count row]
    Table2<float> cost_unit_price{"cost_unit_price"};  // unit price used for each diameter and pipe type, yen/m [0..diameter_count diameter, 0..pipe_type_count type]
    Table2<float> cost_length{"cost_length"};  // pipe length per diameter and pipe type, whole metres [0..diameter_count diameter, 0..pipe_type_count type]
    Table2<float> cost_length_untyped{"cost_length_untyped"};  // pipe length per diameter when no pipe types are defined (type 0 only), whole metres [0..pipe_type_count type, 0..diameter_count diameter]
    float cost_total{};  // approximate construction cost, yen
    Table1<float> band_min_diameter{"band_min_diameter"};  // Ｄmin: smallest computed diameter that is rounded to the row's nominal diameter, mm [0..diameter_count row]
    Table1<float> band_max_diameter{"band_max_diameter"};  // Ｄmax: computed diameter from which the row no longer applies, mm [0..diameter_count row]
    Table2<float> branch_pipe_type{"branch_pipe_type"};  // pipe type number (管種) of each branch [0..3 branch, 0..500 node]
    Table1<float> node_in_count{"node_in_count"};  // 入: number of links that end at the node (at most 3) [0..400 node]
    Table1<float> node_out_count{"node_out_count"};  // 出: number of the node's branches in use, i.e. links that start at the node (at most 3) [0..400 node]
    Table1<float> tentative_diameter{"tentative_diameter"};  // 仮口径: diameter constant of the tentative diameter formula for each period, mm [0..20 period]
    Table1<float> tentative_gradient{"tentative_gradient"};  // 仮勾配: reference hydraulic gradient of the tentative diameter formula for each period, per mille [0..20 period]
    Table1<std::string> node_label{"node_label"};  // node name used by the node data sections, the demand and the reports: a copy of `node_name` made by the loop list reader, then re-read from the node data sections [0..500 node]
    Table1<float> type_c_value{"type_c_value"};  // Ｃ値: flow coefficient (C) of each pipe type [0..10 type]
    Table1<float> type_min_diameter{"type_min_diameter"};  // ＤMin: smallest diameter for which the pipe type is chosen, mm [0..pipe_type_count type]
    Table1<float> type_max_diameter{"type_max_diameter"};  // ＤMax: diameter from which the pipe type is no longer chosen, mm [0..pipe_type_count type]
    float echo_row_count{};  // rows shown on the current page of a progress-log echo (pages of 32 rows)
    float link_count{};  // number of links (区間数): branches whose diameter is greater than 0
    float node_count{};  // number of nodes
    Table1<std::string> loop_list_entry{"loop_list_entry"};  // raw entries of the loop list section (node names, empty separators, the end entry) [0..1000 entry]
    Table1<float> loop_entry_count{"loop_entry_count"};  // number of node names in each loop's list [0..500 loop]
    Table1<std::string> loop_name_sequence{"loop_name_sequence"};  // the loop list without empty entries and without the end entry [0..1000 position]
    int32_t loop_count{};  // number of loops (管網数)
    float loop_list_length{};  // position of the end entry in the loop list
    Table1<float> loop_pipe_count{"loop_pipe_count"};  // number of pipes of each loop (its number of names minus 1) [0..loop_count loop]
    Table1<float> loop_name_count{"loop_name_count"};  // copy of `loop_entry_count` [0..loop_count loop]
    Table1<float> loop_pipe_count_max_so_far{"loop_pipe_count_max_so_far"};  // running maximum of `loop_pipe_count` over loops 1..L [0..loop_count loop]
    Table1<float> loop_number{"loop_number"};  // number shown for each loop (管網番号); equals its index [0..loop_count loop]
    float max_loop_pipe_count{};  // largest pipe count of any loop; upper bound of the pipe index of all per-loop-pipe tables
    Table1<float> loop_entry_position{"loop_entry_position"};  // number of names up to and including each entry [0..loop_list_length entry]
    Table2<std::string> loop_pipe_from{"loop_pipe_from"};  // start node name of each loop pipe [0..max_loop_pipe_count pipe, 0..loop_count loop]
    Table2<std::string> loop_pipe_to{"loop_pipe_to"};  // end node name of each loop pipe [0..max_loop_pipe_count pipe, 0..loop_count loop]
    Table1<float> loop_open{"loop_open"};  // 1 when the loop's list does not end at its first node (an open path), 0 for a closed loop [0..loop_count loop]
    Table2<float> loop_pipe_reversed{"loop_pipe_reversed"};  // 1 when the loop pipe runs from a branch's next node to the branch's node, 0 when it runs with the branch [0..max_loop_pipe_count pipe, 0..loop_count loop]
    Table1<float> ground_height{"ground_height"};  // ground height (ＧＨ) of each node, m [0..node_count node]
    Table2<float> loop_pipe_link{"loop_pipe_link"};  // link number of each loop pipe; 0 = not found [0..max_loop_pipe_count pipe, 0..loop_count loop]
    Table2<float> node_in_link{"node_in_link"};  // link numbers of the links that end at each node, slots 1..3 in topology order [0..3 slot, 0..node_count node]
    Table2<float> branch_link{"branch_link"};  // link number of each branch; 0 = none [0..3 branch, 0..node_count node]
    Table1<float> node_soil{"node_soil"};  // soil type number (土壌) of each node, 1..soil type count [0..node_count node]
    Table1<float> node_area{"node_area"};  // irrigated area (面積) of each node, m2 [0..node_count node]
    Table1<float> node_day{"node_day"};  // puddling day of the node as a period number: the day given (日数) plus 1; 0 = none [0..node_count node]
    Table2<float> node_period_flow{"node_period_flow"};  // flow given for each node and period, L/s [0..period_count period, 0..node_count node]
    Table1<float> node_misc_supply{"node_misc_supply"};  // miscellaneous supply (雑給水) of each node, m3/day [0..node_count node]
    Table2<float> node_misc_category_supply{"node_misc_category_supply"};  // miscellaneous supply of each category at each node, m3/day rounded to 0.01 [0..misc_category_count category, 0..node_count node]
    Table1<std::string> misc_category_name{"misc_category_name"};  // name of each miscellaneous supply category [0..misc_category_count category]
    Table1<float> misc_category_unit{"misc_category_unit"};  // unit quantity of each category, L/day per unit [0..misc_category_count category]
    Table2<float> node_misc_category_units{"node_misc_category_units"};  // number of units of each category at each node [0..misc_category_count category, 0..node_count node]
    Table1<std::string> pressure_node_name{"pressure_node_name"};  // name of each pressure-control node (加減圧) [0..pressure_node_count pressure-control node]
    Table1<float> pressure_change{"pressure_change"};  // head change at each pressure-control node (加減圧), m [0..pressure_node_count pressure-control node]
    float missing_pipe_count{};  // missing loop pipes counted since the last confirmation question (restarts after 20)
    Table2<float> loop_pipe_diameter{"loop_pipe_diameter"};  // diameter of each loop pipe, m [0..max_loop_pipe_count pipe, 0..loop_count loop]
    Table2<float> loop_pipe_length{"loop_pipe_length"};  // length of each loop pipe, m [0..max_loop_pipe_count pipe, 0..loop_count loop]
    Table2<float> loop_pipe_type{"loop_pipe_type"};  // pipe type number given for each loop pipe (0 = none) [0..max_loop_pipe_count pipe, 0..loop_count loop]
    Table2<std::string> loop_pipe_type_name{"loop_pipe_type_name"};  // pipe type name of each loop pipe [0..max_loop_pipe_count pipe, 0..loop_count loop]
    Table2<float> loop_pipe_saved_diameter{"loop_pipe_saved_diameter"};  // largest diameter of each loop pipe over the cases computed so far in the design pass, m [0..max_loop_pipe_count pipe, 0..loop_count loop]
    Table2<float> loop_pipe_given_diameter{"loop_pipe_given_diameter"};  // diameter of each loop pipe taken from the topology, m [0..max_loop_pipe_count pipe, 0..loop_count loop]
    Table2<double> loop_pipe_head_loss{"loop_pipe_head_loss"};  // head loss of each loop pipe, m, signed like the pipe's flow in the loop's walking direction [0..max_loop_pipe_count pipe, 0..loop_count loop]
    Table2<float> loop_pipe_control_mark{"loop_pipe_control_mark"};  // 1 when the loop pipe's downstream node (its end node, or its start node for a reversed pipe) is a pressure-control node, else 0 [0..max_loop_pipe_count pipe, 0..loop_count loop]
    Table1<float> node_demand{"node_demand"};  // water taken at each node in the current case, m3/s (negative where water is fed in); filled by the demand step [0..node_count node]
    Table2<float> following_link_flow{"following_link_flow"};  // flow in the link from the node to its k-th following node, m3/s (initial distribution) [0..3 branch, 0..node_count node]
    Table2<float> incoming_link_flow{"incoming_link_flow"};  // flow in the node's s-th incoming link, m3/s (initial distribution) [0..3 slot, 0..node_count node]
    Table1<float> node_onward_flow{"node_onward_flow"};  // sum of the node's three following-link flows, m3/s (initial distribution; for node 1 the flow leaving the source) [0..node_count node]
    Table2<float> loop_pipe_c_value{"loop_pipe_c_value"};  // Hazen-Williams coefficient C of each loop pipe [0..max_loop_pipe_count pipe, 0..loop_count loop]
    double total_outflow{};  // sum of the node outflows of the case, m3/s: reset to 0 by the demand step, summed by the flow distribution
    float distribution_sweeps{};  // number of sweeps of the initial flow distribution of the current case
    float outflow_log_kind{};  // selects the progress line of the flow distribution; the demand step sets it to 2
    Table1<double> node_puddling_flow{"node_puddling_flow"};  // node demand on its puddling day, m3/s [0..node_count node]
    Table1<double> node_management_flow{"node_management_flow"};  // node demand with the management depth, m3/s [0..node_count node]
    Table1<double> node_normal_flow{"node_normal_flow"};  // node demand in the normal period, m3/s [0..node_count node]
    Table1<double> node_misc_flow{"node_misc_flow"};  // miscellaneous supply of the node, m3/s rounded to 0.00001 [0..node_count node]
    float final_pass{};  // pass flag of the case loop: 0 during the design pass, 1 during the final pass (the pass that writes the reports)
    Table2<double> loop_pipe_flow{"loop_pipe_flow"};  // flow of each loop pipe, m3/s, positive in the loop's walking direction [0..max_loop_pipe_count pipe, 0..loop_count loop]
    Table2<float> loop_pipe_gradient{"loop_pipe_gradient"};  // head loss per metre of each designed loop pipe after the tentative balancing (design pass) [0..max_loop_pipe_count pipe, 0..loop_count loop]
    Table1<float> loop_resistance_sum{"loop_resistance_sum"};  // sum over the loop of head loss / flow / 1000 [0..loop_count loop]
    Table1<float> loop_flow_correction{"loop_flow_correction"};  // flow correction of the loop in the current iteration, m3/s [0..loop_count loop]
    Table2<float> loop_pipe_resistance{"loop_pipe_resistance"};  // head loss / flow / 1000 of each loop pipe [0..max_loop_pipe_count pipe, 0..loop_count loop]
    Table2<float> loop_pipe_resistance_total{"loop_pipe_resistance_total"};  // running sum of `loop_pipe_resistance` along the loop (position 0 = 0) [0..max_loop_pipe_count pipe, 0..loop_count loop]
    Table1<float> loop_closure_error{"loop_closure_error"};  // absolute sum of the head losses around the loop (Σh); 10 before the first iteration; 0.00009 for an open path [0..loop_count loop]
    Table2<float> loop_pipe_loss_total{"loop_pipe_loss_total"};  // running signed sum of head losses along the loop (position 0 = 0) [0..max_loop_pipe_count pipe, 0..loop_count loop]
    Table2<float> loop_pipe_velocity{"loop_pipe_velocity"};  // flow velocity of each loop pipe, m/s; created by `balance_loops`, filled by the result step [0..max_loop_pipe_count pipe, 0..loop_count loop]
    Table2<float> loop_pipe_hydraulic_gradient{"loop_pipe_hydraulic_gradient"};  // hydraulic gradient of each loop pipe, m/m; created by `balance_loops`, filled by the result step [0..max_loop_pipe_count pipe, 0..loop_count loop]
    float correction_count{};  // number of loop-correction iterations in the current case (all calls of balance_loops together); reset at the end of every case
    Table2<float> pipe_start_ground_height{"pipe_start_ground_height"};  // ground height of the loop pipe's start node, m [0..max_loop_pipe_count pipe, 0..loop_count loop]
    Table2<float> pipe_end_ground_height{"pipe_end_ground_height"};  // ground height of the loop pipe's end node, m [0..max_loop_pipe_count pipe, 0..loop_count loop]
    Table2<float> pipe_start_grade{"pipe_start_grade"};  // hydraulic grade level at the loop pipe's start, m [0..max_loop_pipe_count pipe, 0..loop_count loop]
    Table2<float> pipe_end_grade{"pipe_end_grade"};  // hydraulic grade level at the loop pipe's end, m [0..max_loop_pipe_count pipe, 0..loop_count loop]
    Table2<float> pipe_start_loss_total{"pipe_start_loss_total"};  // accumulated head loss from the source to the loop pipe's start, m [0..max_loop_pipe_count pipe, 0..loop_count loop]
    Table2<float> pipe_end_loss_total{"pipe_end_loss_total"};  // accumulated head loss from the source to the loop pipe's end, m [0..max_loop_pipe_count pipe, 0..loop_count loop]
    Table2<float> pipe_start_static_head{"pipe_start_static_head"};  // static head level at the loop pipe's start, m [0..max_loop_pipe_count pipe, 0..loop_count loop]
    Table2<float> pipe_end_static_head{"pipe_end_static_head"};  // static head level at the loop pipe's end, m [0..max_loop_pipe_count pipe, 0..loop_count loop]
    Table2<float> pipe_control_head_change{"pipe_control_head_change"};  // head change at the pressure-control node that ends a marked loop pipe, m [0..max_loop_pipe_count pipe, 0..loop_count loop]
    Table2<float> pipe_start_control_value{"pipe_start_control_value"};  // pressure change of the pressure-control node at the start of a marked reversed loop pipe, m (created only when pressure-control nodes exist) [0..max_loop_pipe_count pipe, 0..loop_count loop]
    Table2<float> pipe_end_control_value{"pipe_end_control_value"};  // pressure change of the pressure-control node at the end of a marked loop pipe, or at the end of a pipe of an open path, m (created only when pressure-control nodes exist) [0..max_loop_pipe_count pipe, 0..loop_count loop]
    float closed_loop_control_head{};  // head change given to every marked pipe of a closed loop (from the first matching pressure change); keeps its value from case to case
    Table2<std::string> pipe_device_label{"pipe_device_label"};  // text shown before the head change of a loop pipe that ends in a pressure-control device: "  ブ-スタ-ポンプ = " or "  減圧弁 = ", else empty; sized anew in every case [0..max_loop_pipe_count pipe, 0..loop_count loop]
    Table1<std::string> study_upstream_name{"study_upstream_name"};  // name of the upstream node of each link, for the diameter study report [0..500 link]
    Table1<std::string> study_downstream_name{"study_downstream_name"};  // name of the downstream node of each link, for the diameter study report [0..500 link]
    Table1<float> study_diameter_mm{"study_diameter_mm"};  // diameter of each link in mm, for the diameter study report [0..500 link]
    Table1<float> study_effective_head{"study_effective_head"};  // effective head (hydraulic grade minus ground height) at the downstream node of each link, m [0..500 link]
    int32_t page_row_count{};  // rows written on the current page of an echo or a table
    int32_t days_table_row_count{};  // number of rows collected for the table of supply by number of days; set to 0 by the diameter-study step of every case before that table is built
    int32_t study_last_page{};  // index of the last page (from 0) of the diameter study listing: Int(link count / 90) on screen, Int(link count / 136) in the report
    Table1<std::string> table_soil_name{"table_soil_name"};  // soil name of each row of the table of supply by number of days [0..node_count row]
    Table1<float> table_depth{"table_depth"};  // water depth of each row, mm/day [0..node_count row]
    Table1<double> table_supply{"table_supply"};  // supply of each row, L/s [0..node_count row]
    Table1<double> table_total{"table_total"};  // supply plus miscellaneous supply of each row, L/s [0..node_count row]
    Table1<double> table_misc{"table_misc"};  // miscellaneous supply of each row, L/s [0..node_count row]
    Table1<std::string> table_node_name{"table_node_name"};  // node name of each row [0..node_count row]
    Table1<float> table_area{"table_area"};  // area of each row, m2 [0..node_count row]
    float report_line_count{};  // units (rows) printed on the current page of the hydraulic calculation report; 0 means a page header is due
    float loop_table_page{};  // page number of the loop table of the hydraulic calculation report, counted from 1 in every case
    std::shared_ptr<Printer> report_printer;  // the system printer, taken by `report_open` when the report goes to the printer
};
// clang-format on

}  // namespace zef
