/*
 * Writes export files and prepares output folders, recording failures as texts rather than
 * throwing; period_file_name builds per-period names such as period2-pipes.csv.
 */
#include "export/file_export.h"

#include <cerrno>
#include <cstdio>

#include "io/system_reason.h"

namespace zef {

bool FileExport::write_file(const std::filesystem::path& path, std::string_view bytes) {
    // errno is cleared so that a failed open or write reports its own reason, not an earlier one.
    errno = 0;
    std::FILE* file = std::fopen(path.c_str(), "wb");
    bool ok = file != nullptr;
    if (ok) {
        ok = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size() && std::fflush(file) == 0;
        // The file is closed even after a short write, and a failing close also fails the write.
        ok = std::fclose(file) == 0 && ok;
    }
    if (!ok) {
        add_error(path.string() + " を書き込めません: " + system_reason(errno));
        return false;
    }
    add_written(path);
    return true;
}

bool make_output_folder(const std::filesystem::path& folder, std::string& why) {
    std::error_code ec;
    if (std::filesystem::is_directory(folder, ec)) return true;
    std::filesystem::create_directories(folder, ec);
    if (!ec && std::filesystem::is_directory(folder, ec)) return true;
    why = folder.string() + ": " + (ec ? system_reason(ec) : system_reason(ENOTDIR));
    return false;
}

std::string period_file_name(int32_t period, std::string_view what) {
    return "period" + std::to_string(period) + "-" + std::string(what);
}

}  // namespace zef
