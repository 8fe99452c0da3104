/*
 * Turns output places into the lines under the end message, with paths made absolute against the
 * current folder in native separators.
 */
#include "frontend/output_places.h"

#include <filesystem>
#include <system_error>

namespace zef {

std::string full_place(const OutputPlace& place) {
    // Printers and empty places pass through as they are, and a path that cannot be made absolute
    // stays as given.
    if (!place.is_path || place.where.empty()) return place.where;
    std::error_code ec;
    std::filesystem::path full = std::filesystem::absolute(std::filesystem::path(place.where), ec);
    if (ec) full = place.where;
    return full.make_preferred().string();
}

std::string output_place_lines(const std::vector<OutputPlace>& places) {
    std::string text;
    for (const OutputPlace& place : places) {
        if (!text.empty()) text += '\n';
        text += place.what + ": " + full_place(place);
    }
    return text;
}

}  // namespace zef
