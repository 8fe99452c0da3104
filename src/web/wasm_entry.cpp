// The page's WebAssembly module: one exported entry per operation. An operation takes its
// options as "key=value" lines and the bytes of a file, and leaves a reply: JSON text and a
// block of bytes, which the JSON's "blobs" member cuts into named parts (offset, size). The
// reply stays until the next operation.
#include <emscripten.h>
#include <fast_float/fast_float.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "frontend/findings_notice.h"
#include "io/text_codec.h"
#include "web/json_writer.h"
#include "web/page_check.h"
#include "web/page_design.h"
#include "web/page_loops.h"
#include "web/page_run.h"

namespace {

// Each progress line as the run appends it (Module.onProgress of the worker).
EM_JS(void, page_progress_line, (const char* text, size_t size), {
    if (Module["onProgress"]) Module["onProgress"](UTF8ToString(text, size));
});

// The design's best cost after each batch of evaluations (Module.onDesignProgress of the
// worker; cost null before the search has a design that meets every constraint).
EM_JS(void, page_design_progress, (double evaluations, double cost), {
    if (Module["onDesignProgress"]) Module["onDesignProgress"](evaluations, isFinite(cost) ? cost : null);
});

// Each new best design of the search (Module.onDesignImproved of the worker): one size index a
// link, to finish from should the page stop the search, and its cost.
EM_JS(void, page_design_improved, (const int* sizes, int count, double cost), {
    if (Module["onDesignImproved"])
        Module["onDesignImproved"](Array.from(HEAP32.subarray(sizes >> 2, (sizes >> 2) + count)), cost);
});

// Whether the page asks the design to stop (Module.designStop of the worker, asked after
// each batch); the design then keeps its best so far.
EM_JS(int, page_design_stop, (), { return Module["designStop"] && Module["designStop"]() ? 1 : 0; });

// The last operation's reply, kept until the next: its JSON and its parts, which the page reads
// in place (the blobs' addresses in the module's memory), without copying them together first.
struct Reply {
    std::string json;
    std::vector<std::pair<std::string, std::string>> parts;
};
Reply g_reply;

// The cases of the latest runs that asked for it, under the page's numbers (unique to the page,
// so that a module made anew after a fault holds none of them by mistake), whose periods the
// page asks for when it shows them (zef_period). A large project's run keeps a few megabytes
// (about 5 for twenty periods of 393 nodes); a few runs are enough for the page, which lets go
// of a run it no longer shows (zef_release).
zef::PageRunStore g_runs(4);

// Options "key=value", one a line.
std::map<std::string, std::string> parse_options(const char* text) {
    std::map<std::string, std::string> options;
    std::string_view rest = text ? text : "";
    while (!rest.empty()) {
        const size_t end = rest.find('\n');
        const std::string_view line = rest.substr(0, end);
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
        const size_t eq = line.find('=');
        if (eq != std::string_view::npos) options[std::string(line.substr(0, eq))] = std::string(line.substr(eq + 1));
    }
    return options;
}

// A number option, `fallback` when it is absent or not a number.
double number_option(const std::map<std::string, std::string>& options, const char* key, double fallback) {
    const auto it = options.find(key);
    if (it == options.end()) return fallback;
    double x = 0;
    const std::string& v = it->second;
    const auto r = fast_float::from_chars(v.data(), v.data() + v.size(), x);
    return r.ec == std::errc() && r.ptr == v.data() + v.size() && std::isfinite(x) ? x : fallback;
}

// The reply: the operation's JSON object with the member "blobs" added for its parts, each as
// [address, size] in the module's memory.
void set_reply(std::string json, std::vector<std::pair<std::string, std::string>> blobs) {
    zef::JsonWriter parts;
    parts.begin_object();
    for (const auto& [name, blob] : blobs)
        parts.key(name)
            .begin_array()
            .value(static_cast<size_t>(reinterpret_cast<std::uintptr_t>(blob.data())))
            .value(blob.size())
            .end_array();
    parts.end_object();
    json.pop_back();  // the closing brace
    json += (json.size() > 1 ? ",\"blobs\":" : "\"blobs\":") + parts.text() + "}";
    g_reply = {std::move(json), std::move(blobs)};
}

// The run's files live in a folder of their own in the module's memory.
void enter_work_folder() {
    static bool entered = false;
    if (entered) return;
    std::error_code ec;
    std::filesystem::create_directories("/zef", ec);
    entered = chdir("/zef") == 0;
}

}  // namespace

extern "C" {

EMSCRIPTEN_KEEPALIVE void* zef_alloc(size_t size) { return std::malloc(size ? size : 1); }
EMSCRIPTEN_KEEPALIVE void zef_free(void* p) { std::free(p); }

EMSCRIPTEN_KEEPALIVE const char* zef_reply_json() { return g_reply.json.c_str(); }
EMSCRIPTEN_KEEPALIVE size_t zef_reply_json_size() { return g_reply.json.size(); }

// A whole run of the data file. Options: name (the data file's name), answers ("yes", or
// one character a question: 1 はい, 0 いいえ), encoding (cp932 or utf-8), progress (1: every
// progress line to Module.onProgress as the run appends it), keep (a number above 0: the run's
// cases kept under it for zef_period; the reply gives it as "run"). Blobs: the parts of
// page_run_reply.
EMSCRIPTEN_KEEPALIVE void zef_run(const char* options, const uint8_t* data, size_t size) {
    enter_work_folder();
    const auto opt = parse_options(options);
    zef::PageRunRequest request;
    if (auto it = opt.find("name"); it != opt.end() && !it->second.empty()) request.file_name = it->second;
    request.data.assign(reinterpret_cast<const char*>(data), size);
    if (auto it = opt.find("answers"); it != opt.end()) {
        if (it->second == "yes") request.answer_yes = true;
        else
            for (const char c : it->second) request.answers.push_back(c == '1');
    }
    if (auto it = opt.find("encoding"); it != opt.end() && (it->second == "utf-8" || it->second == "utf8"))
        request.encoding = zef::ReportEncoding::Utf8;
    if (auto it = opt.find("progress"); it != opt.end() && it->second == "1")
        request.on_progress = [](const std::string& line) { page_progress_line(line.data(), line.size()); };
    zef::PageRunResult result = zef::run_for_page(request);
    const double keep = number_option(opt, "keep", 0);
    const int32_t kept = keep >= 1 && keep < 2e9 ? static_cast<int32_t>(keep) : 0;
    if (kept) g_runs.keep(kept, std::move(result.cases));
    zef::PageReply reply = zef::page_run_reply(std::move(result), kept);
    set_reply(std::move(reply.json), std::move(reply.parts));
}

// One period of a kept run, its tables made now. Options: run (the number zef_run gave),
// index (the period's place in the run's "periods", from 0). The reply is
// page_period_reply's.
EMSCRIPTEN_KEEPALIVE void zef_period(const char* options, const uint8_t*, size_t) {
    const auto opt = parse_options(options);
    const double index = number_option(opt, "index", -1);
    zef::PageReply reply = zef::page_period_reply(g_runs, static_cast<int32_t>(number_option(opt, "run", 0)),
                                                  index >= 0 && index < 1e6 ? static_cast<size_t>(index) : SIZE_MAX);
    set_reply(std::move(reply.json), std::move(reply.parts));
}

// Lets a kept run go. Options: run.
EMSCRIPTEN_KEEPALIVE void zef_release(const char* options, const uint8_t*, size_t) {
    g_runs.release(static_cast<int32_t>(number_option(parse_options(options), "run", 0)));
    set_reply("{}", {});
}

// The least-cost design of the data file, as `zef --design` on one thread. Options: name (the
// data file's name), minHead (m), maxVelocity (m/s, none when absent or 0), seed, evaluations
// (the budget of hydraulic evaluations), timeLimit (s), progress (1: the best cost after each
// batch to Module.onDesignProgress, each new best design to Module.onDesignImproved, and
// Module.designStop asked whether to stop), start (a design Module.onDesignImproved gave, its
// sizes separated by commas: no search, that design finished and checked). The reply is
// page_design_reply's JSON and parts ("data": the designed data file, "report": 設計結果.txt).
EMSCRIPTEN_KEEPALIVE void zef_design(const char* options, const uint8_t* data, size_t size) {
    enter_work_folder();
    const auto opt = parse_options(options);
    zef::PageDesignRequest request;
    if (auto it = opt.find("name"); it != opt.end() && !it->second.empty()) request.file_name = it->second;
    request.data.assign(reinterpret_cast<const char*>(data), size);
    auto number = [&](const char* key, double fallback) { return number_option(opt, key, fallback); };
    request.min_head = number("minHead", 0);
    request.max_velocity = number("maxVelocity", 0);
    request.seed = static_cast<std::uint64_t>(std::max(0.0, number("seed", 1)));
    request.max_evaluations = static_cast<long>(std::max(1.0, number("evaluations", 50000)));
    request.time_limit = std::max(0.0, number("timeLimit", 0));
    if (auto it = opt.find("progress"); it != opt.end() && it->second == "1") {
        request.on_progress = [](long evaluations, double cost) {
            page_design_progress(static_cast<double>(evaluations), cost);
        };
        request.stop = [] { return page_design_stop() != 0; };
        request.on_improved = [](const std::vector<int>& design, double cost) {
            page_design_improved(design.data(), static_cast<int>(design.size()), cost);
        };
    }
    if (auto it = opt.find("start"); it != opt.end() && !it->second.empty()) {
        // A size that is not a number becomes -1, which the design refuses as not fitting.
        std::string_view rest = it->second;
        while (!rest.empty()) {
            const std::string_view item = rest.substr(0, rest.find(','));
            int size = -1;
            if (const auto r = std::from_chars(item.data(), item.data() + item.size(), size);
                r.ec != std::errc() || r.ptr != item.data() + item.size())
                size = -1;
            request.start.push_back(size);
            rest.remove_prefix(std::min(rest.size(), item.size() + 1));
        }
    }
    zef::PageReply reply = zef::page_design_reply(zef::design_for_page(request));
    set_reply(std::move(reply.json), std::move(reply.parts));
}

// The check of the data file, as `zef --check`, with the file's field map from the same
// reading: {"findings": [...] (page_findings_json), "summary": the summary line's count
// ("警告 1 件" or "問題はありません"), "notice": the message that shows the findings to the user
// ({title, text, list}, null without findings), "fields": the field map (page_fields_json)}.
// Options: name (the data file's name, as the findings name it).
EMSCRIPTEN_KEEPALIVE void zef_check(const char* options, const uint8_t* data, size_t size) {
    enter_work_folder();
    const auto opt = parse_options(options);
    const auto result = zef::check_for_page(opt.contains("name") ? opt.at("name") : "RAV.DAT",
                                            std::string(reinterpret_cast<const char*>(data), size));
    zef::JsonWriter summary;
    summary.value(zef::findings_summary(result.findings));
    zef::JsonWriter notice;
    if (result.findings.empty()) {
        notice.null();
    } else {
        const zef::FindingsNotice n = zef::findings_notice(result.findings, zef::FindingSource::DataFile);
        notice.begin_object()
            .key("title")
            .value(n.title)
            .key("text")
            .value(n.text)
            .key("list")
            .value(n.list)
            .end_object();
    }
    set_reply("{\"findings\":" + zef::page_findings_json(result.findings) + ",\"summary\":" + summary.text() +
                  ",\"notice\":" + notice.text() + ",\"fields\":" + zef::page_fields_json(result) + "}",
              {});
}

// The field map of the data file: which bytes are which field of which section, as the
// readers read them (page_fields_json). Options: name.
EMSCRIPTEN_KEEPALIVE void zef_fields(const char* options, const uint8_t* data, size_t size) {
    enter_work_folder();
    const auto opt = parse_options(options);
    const auto result = zef::check_for_page(opt.contains("name") ? opt.at("name") : "RAV.DAT",
                                            std::string(reinterpret_cast<const char*>(data), size));
    set_reply(zef::page_fields_json(result), {});
}

// The data file with its loop list (管網構成) made from its topology and the 入 and 出 of every
// topology row made to match it, as `zef --loops` writes it. Options: name (the data file's
// name), only (counts: 入 and 出 alone, the loop list left as it is). The reply is
// page_loops_reply's: the splices that make the file, to apply as one edit, and the file itself.
EMSCRIPTEN_KEEPALIVE void zef_loops(const char* options, const uint8_t* data, size_t size) {
    enter_work_folder();
    const auto opt = parse_options(options);
    zef::PageLoopsRequest request;
    if (auto it = opt.find("name"); it != opt.end() && !it->second.empty()) request.file_name = it->second;
    request.data.assign(reinterpret_cast<const char*>(data), size);
    request.counts_only = opt.contains("only") && opt.at("only") == "counts";
    zef::PageReply reply = zef::page_loops_reply(zef::loops_for_page(request));
    set_reply(std::move(reply.json), std::move(reply.parts));
}

// Text in the code page of a data file: Options: encoding (cp932 or utf-8). The reply's blob
// "bytes" holds the encoded text; {"lossless": false} when a character has no code in CP932.
EMSCRIPTEN_KEEPALIVE void zef_encode(const char* options, const uint8_t* data, size_t size) {
    const auto opt = parse_options(options);
    const std::string text(reinterpret_cast<const char*>(data), size);
    const bool cp932 = !opt.contains("encoding") || opt.at("encoding") == "cp932";
    std::string bytes = cp932 ? zef::utf8_to_cp932(text) : text;
    const bool lossless = !cp932 || zef::cp932_to_utf8(bytes) == text;
    set_reply(std::string("{\"lossless\":") + (lossless ? "true" : "false") + "}", {{"bytes", std::move(bytes)}});
}

}  // extern "C"
