#include "io/report_file.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "io/text_codec.h"

namespace zef {

ReportFile::~ReportFile() {
    if (file_) std::fclose(file_);
}

bool ReportFile::set_error(int err) {
    if (error_.empty()) error_ = std::strerror(err ? err : EIO);
    return false;
}

bool ReportFile::create() {
    if (file_) std::fclose(file_);
    file_ = nullptr;
    buffer_.clear();
    error_.clear();
    lines_ = 0;
    page_starts_.clear();
    errno = 0;
    file_ = std::fopen(path.c_str(), "wb");
    if (!file_) return set_error(errno);
    return true;
}

bool ReportFile::write_line(std::string_view text) {
    if (!file_ || !error_.empty()) return false;
    if (encoding == ReportEncoding::Cp932) utf8_to_cp932_append(text, buffer_);
    else buffer_.append(text);
    buffer_ += "\r\n";
    ++lines_;
    return buffer_.size() < kWriteSize || write_buffer();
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
    if (open_file.st_nlink == 0 || stat(path.c_str(), &named) != 0 || named.st_ino != open_file.st_ino ||
        named.st_dev != open_file.st_dev) {
        if (error_.empty()) error_ = "書き込み中のファイルが削除されたか置き換えられました";
        return false;
    }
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

}  // namespace zef
