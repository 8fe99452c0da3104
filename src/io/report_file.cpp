#include "io/report_file.h"

#include <sys/stat.h>

#include <cerrno>
#include <filesystem>
#include <utility>

#include "io/system_reason.h"
#include "io/text_codec.h"

namespace zef {

std::string report_path_beside(const std::string& data_file) {
    return (std::filesystem::path(data_file).parent_path() / kReportFileName).string();
}

namespace fs = std::filesystem;

ReportFile::~ReportFile() { keep_partial(); }

bool ReportFile::set_error(int err) { return set_error(system_reason(err)); }

bool ReportFile::set_error(const std::string& reason) {
    if (error_.empty()) error_ = reason;
    return false;
}

std::string path_beside(const std::string& file, std::string_view mark) {
    const fs::path target(file);
    fs::path name = target.stem();
    name += "（" + std::string(mark) + "）";
    name += target.extension();
    return (target.parent_path() / name).string();
}

std::string ReportFile::beside_report(std::string_view mark) const {
    return path_beside(target_.empty() ? path : target_, mark);
}

std::string ReportFile::kept_path() const { return beside_report(written_whole_ ? "新" : "中断"); }

bool ReportFile::create() {
    if (file_) std::fclose(file_);
    file_ = nullptr;
    buffer_.clear();
    error_.clear();
    writing_.clear();
    lines_ = 0;
    page_starts_.clear();
    direct_ = false;
    written_whole_ = false;

    // A report reached through a link is replaced where the link leads, so the link stays.
    std::error_code ec;
    target_ = path;
    if (fs::is_symlink(fs::symlink_status(target_, ec))) {
        const fs::path real = fs::canonical(target_, ec);
        if (!ec) target_ = real.string();
    }
    const fs::file_status status = fs::status(target_, ec);
    if (fs::is_directory(status)) return set_error(EISDIR);
    if (fs::exists(status) && !fs::is_regular_file(status)) {
        // A device or a pipe is not replaced by renaming: it takes the lines as they come.
        direct_ = true;
        errno = 0;
        file_ = std::fopen(path.c_str(), "wb");
        if (!file_) return set_error(errno);
        writing_ = path;
        return true;
    }
    // A file of the same name left by another run that is still writing (or was killed) is
    // not touched: the next free number is taken.
    constexpr int kTries = 100;
    for (int n = 1; n <= kTries; ++n) {
        const std::string name = beside_report(n == 1 ? "作成中" : "作成中" + std::to_string(n));
        errno = 0;
        file_ = std::fopen(name.c_str(), "wbx");
        if (file_) {
            writing_ = name;
            return true;
        }
        if (errno != EEXIST) return set_error(errno);
    }
    return set_error(EEXIST);
}

bool ReportFile::write_line(std::string_view text) {
    if (!file_ || !error_.empty()) return false;
    if (encoding == ReportEncoding::Cp932) utf8_to_cp932_append(text, buffer_);
    else buffer_.append(text);
    buffer_ += "\r\n";
    ++lines_;
    return buffer_.size() < write_size || write_buffer();
}

bool ReportFile::write_buffer() {
    if (!error_.empty()) return false;
    if (buffer_.empty()) return true;
    errno = 0;
    const size_t written = std::fwrite(buffer_.data(), 1, buffer_.size(), file_);
    const bool complete = written == buffer_.size();
    buffer_.clear();
    return complete || set_error(errno);
}

// A report file removed or replaced while the run writes it would take the rest of the
// report with it, unseen.
bool ReportFile::still_in_place() {
    struct stat open_file {
    }, named{};
    if (fstat(fileno(file_), &open_file) != 0) return set_error(errno);
    if (!S_ISREG(open_file.st_mode)) return true;  // a device or a pipe has no place to lose
    if (open_file.st_nlink == 0 || stat(writing_.c_str(), &named) != 0 || named.st_ino != open_file.st_ino ||
        named.st_dev != open_file.st_dev)
        return set_error("書き込み中のファイルが削除されたか置き換えられました");
    return true;
}

bool ReportFile::flush() {
    if (!file_) return error_.empty();
    if (!write_buffer()) return false;
    errno = 0;
    if (std::fflush(file_) != 0) return set_error(errno);
    return still_in_place();
}

bool ReportFile::close() {
    if (!file_) return error_.empty();
    const bool flushed = flush();
    errno = 0;
    const bool closed = std::fclose(file_) == 0;
    const int err = errno;
    file_ = nullptr;
    if (!closed) set_error(err);
    return flushed && closed;
}

bool ReportFile::put_in_place() {
    if (file_ && !close()) return false;
    if (!error_.empty()) return false;
    if (direct_ || writing_.empty()) return true;
    written_whole_ = true;
    std::error_code ec;
    fs::rename(writing_, target_, ec);
    if (ec) return set_error(system_reason(ec));
    writing_.clear();
    written_whole_ = false;
    return true;
}

std::string ReportFile::keep_partial(bool rename) {
    if (file_) close();  // what could not be written is already in error_text()
    if (direct_ || writing_.empty()) return {};
    const std::string written = std::exchange(writing_, {});
    std::error_code ec;
    if (!fs::is_regular_file(fs::symlink_status(written, ec))) return {};
    if (fs::file_size(written, ec) == 0 && !ec) {
        fs::remove(written, ec);  // nothing was written: nothing to keep
        return {};
    }
    if (!rename) return written;
    const std::string kept = kept_path();
    fs::rename(written, kept, ec);
    return ec ? written : kept;
}

}  // namespace zef
