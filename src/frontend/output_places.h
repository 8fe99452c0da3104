// The lines that tell the user where a completed run wrote its report and exports, as the
// window shows them under its end message: "出力結果: /full/path/出力結果.txt", one a place.
#pragma once

#include <string>
#include <vector>

#include "io/user_interface.h"

namespace zef {

// A place's file or folder as a full path in the system's form (a printer as it is named).
std::string full_place(const OutputPlace& place);

// "what: where" for every place, full paths, one a line.
std::string output_place_lines(const std::vector<OutputPlace>& places);

}  // namespace zef
