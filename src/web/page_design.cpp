/*
 * Runs the diameter design for the page and packs its outcome. design_for_page writes the uploaded
 * data to a file, fills the design settings from the request, runs design_project and then deletes
 * the files it involved. page_design_reply turns the result into JSON and adds the new data file
 * and the report as separate parts. The search runs on one thread. The page's stop request reaches
 * it only through the progress callback, which sets the stopped flag that settings.search.stop
 * points to.
 */
#include "web/page_design.h"

#include <atomic>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "web/json_writer.h"

namespace zef {

namespace {

std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    // A file that cannot be opened inserts nothing, so the report comes back empty rather than
    // throwing.
    bytes << in.rdbuf();
    return bytes.str();
}

}  // namespace

PageDesignResult design_for_page(const PageDesignRequest& request) {
    PageDesignResult result;
    const std::string name = put_page_file(request.file_name, request.data);
    std::atomic<bool> stopped{false};
    ProjectDesignSettings settings;
    settings.min_head = request.min_head;
    settings.max_velocity = request.max_velocity;
    settings.search.seed = request.seed;
    settings.search.max_evaluations = request.max_evaluations;
    settings.search.time_limit = request.time_limit;
    settings.search.threads = 1;
    settings.search.stop = &stopped;
    if (!request.start.empty()) {
        settings.search.start = &request.start;
        // When a start is given, the evaluation limit is set to 0 whatever the request asked.
        settings.search.max_evaluations = 0;
    }
    if (request.on_improved) settings.search.improved = request.on_improved;
    settings.search.progress = [&](long evaluations, double best_cost) {
        result.progress.emplace_back(evaluations, best_cost);
        if (request.on_progress) request.on_progress(evaluations, best_cost);
        // Once stopped is true the && short-circuits, so request.stop is not called again; the
        // lambda refers to result and stopped, both of which outlive the call to design_project.
        if (!stopped && request.stop && request.stop()) stopped = true;
    };
    std::string why;
    if (design_project(name, settings, result.design, why)) {
        result.report = read_file(result.design.report);
    } else {
        result.status = 1;
        // For data named a.DAT the cause reads 「a.DAT」 followed by the text design_project put in
        // why.
        result.cause = "「" + name + "」" + why;
    }
    // What the design wrote beside the data file, also when it failed after writing.
    std::error_code ec;
    std::filesystem::remove(name, ec);
    // For data named a.DAT this removes a_最適.DAT; files that do not exist only set ec.
    std::filesystem::remove(std::filesystem::path(name).stem().string() + "_最適.DAT", ec);
    std::filesystem::remove("設計結果.txt", ec);
    return result;
}

// Takes the result by value so that the data bytes and the report can be moved into the reply's
// parts instead of copied.
PageReply page_design_reply(PageDesignResult r) {
    JsonWriter json;
    json.begin_object();
    json.key("status").value(r.status);
    json.key("cause").value(r.cause);
    const ProjectDesignResult& d = r.design;
    json.key("ruleCost").value(static_cast<double>(d.rule_cost));
    json.key("bestCost").value(static_cast<double>(d.best_cost));
    json.key("repairs").value(d.repairs);
    json.key("evaluations").value(static_cast<int64_t>(d.evaluations));
    json.key("links").begin_array();
    for (const DesignedLink& l : d.links) {
        json.begin_object();
        json.key("from").value(l.from);
        json.key("to").value(l.to);
        json.key("line").value(l.line);
        json.key("ruleDiameter").value(static_cast<double>(l.rule_mm));
        json.key("bestDiameter").value(static_cast<double>(l.best_mm));
        json.key("ruleCost").value(l.rule_cost);
        json.key("bestCost").value(l.best_cost);
        json.key("fields").begin_array();
        for (const auto& [section, row, field] : l.fields)
            json.begin_array().value(section).value(row).value(field).end_array();
        json.end_array();
        json.end_object();
    }
    json.end_array();
    json.key("progress").begin_array();
    for (const auto& [evaluations, cost] : r.progress) {
        json.begin_array().value(static_cast<int64_t>(evaluations));
        if (std::isfinite(cost)) json.value(cost);
        else json.null();
        json.end_array();
    }
    json.end_array();
    json.end_object();
    PageReply reply;
    reply.json = json.text();
    reply.parts.emplace_back("data", std::move(r.design.data_bytes));
    reply.parts.emplace_back("report", std::move(r.report));
    return reply;
}

}  // namespace zef
