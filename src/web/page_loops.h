// The page's 管網構成を作る: the loop list of `zef --loops` made from the data file's bytes, handed
// over as splices of those bytes, so that the page applies them as one edit of the file it edits.
#pragma once

#include <string>

#include "driver/loop_list_file.h"
#include "web/page_run.h"

namespace zef {

struct PageLoopsRequest {
    std::string file_name = "RAV.DAT";  // the data file's name, without folders
    std::string data;                   // the data file's bytes
    bool counts_only = false;           // 入 and 出 alone, the loop list left as it is
};

// Makes the data file anew in the current folder and removes the data file afterwards.
LoopListFile loops_for_page(const PageLoopsRequest& request);

// The result as the page's module hands it over: JSON {refusal: null or a finding as the check's
// (page_findings_json's form), closed, open, entries, listChanged, loops: [{names, closed}],
// counts: [{node, line, field, was, now}], splices: [[begin, end, at, size]]}; the splices replace
// bytes [begin, end) of the data file given by the bytes [at, at + size) of the part "splices", and
// the part "data" is the whole file as `zef --loops` writes it.
PageReply page_loops_reply(const LoopListFile& file);

}  // namespace zef
