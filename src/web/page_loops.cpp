/*
 * Writes the page's data file into the current folder, makes its loop list with
 * make_loop_list_file, deletes the file and turns the LoopListFile into the page's JSON and parts.
 * The splices carry no bytes in the JSON. Each one points into a single "splices" part that holds
 * every replacement back to back, so the page reads a splice's bytes by offset and size.
 */
#include "web/page_loops.h"

#include <filesystem>

#include "web/json_writer.h"
#include "web/page_check.h"

namespace zef {

LoopListFile loops_for_page(const PageLoopsRequest& request) {
    const std::string name = put_page_file(request.file_name, request.data);
    LoopListFile file =
        make_loop_list_file(name, request.counts_only ? LoopListScope::CountsOnly : LoopListScope::ListAndCounts);
    // A failed removal is ignored through ec, since the result has already been made from the
    // file.
    std::error_code ec;
    std::filesystem::remove(name, ec);
    return file;
}

PageReply page_loops_reply(const LoopListFile& file) {
    JsonWriter json;
    json.begin_object();
    json.key("refusal");
    if (file.refused()) write_finding(json, file.refusal);
    else json.null();
    json.key("closed").value(file.closed);
    json.key("open").value(file.open);
    json.key("entries").value(file.entries);
    json.key("listChanged").value(file.list_changed);
    json.key("loops").begin_array();
    for (const WrittenLoop& l : file.loops) {
        json.begin_object().key("names").begin_array();
        for (const std::string& name : l.names) json.value(name);
        json.end_array().key("closed").value(l.closed).end_object();
    }
    json.end_array();
    json.key("counts").begin_array();
    for (const CountChange& c : file.counts) {
        json.begin_object();
        json.key("node").value(c.node);
        json.key("line").value(c.line);
        json.key("field").value(c.field);
        json.key("was").value(c.was);
        json.key("now").value(c.now);
        json.end_object();
    }
    json.end_array();
    std::string replacements;
    json.key("splices").begin_array();
    for (const ByteSplice& s : file.splices) {
        // Each splice is [begin, end, at, size], where at is the length of the replacements before
        // this splice's bytes are added. With replacements of 3 and then 5 bytes, the second
        // splice has at 3 and size 5.
        json.begin_array().value(s.begin).value(s.end).value(replacements.size()).value(s.bytes.size()).end_array();
        replacements += s.bytes;
    }
    json.end_array();
    json.end_object();
    PageReply reply{json.take(), {}};
    // A refused file gets no parts; its refusal is only in the JSON.
    if (!file.refused()) {
        reply.parts.emplace_back("splices", std::move(replacements));
        reply.parts.emplace_back("data", file.bytes);
    }
    return reply;
}

}  // namespace zef
