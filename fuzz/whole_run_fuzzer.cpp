// libFuzzer target: a whole calculation on the fuzzed bytes as the data file, every question
// answered はい. The report goes to a file in a private folder or to a printer that only
// counts its lines, as the control parameters choose.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "driver/run_driver.h"
#include "io/user_interface.h"

namespace {

class CountingPrinter : public zef::Printer {
public:
    void set_font(const std::string&, double) override {}
    void set_orientation(int16_t) override {}
    void print_line(const std::string& text) override { chars_ += text.size(); }
    void new_page() override { ++pages_; }
    void end_document() override {}

private:
    size_t chars_ = 0;
    size_t pages_ = 0;
};

class YesUi : public zef::UserInterface {
public:
    void append_progress_line(const std::string& text) override { chars_ += text.size(); }
    bool ask_continue(const zef::Question&) override { return true; }
    void run_completed(const zef::CompletionNotice&) override {}
    void run_failed(const zef::FailureNotice&) override {}
    std::shared_ptr<zef::Printer> default_printer(std::string&) override { return std::make_shared<CountingPrinter>(); }

private:
    size_t chars_ = 0;
};

std::string work_folder() {
    static std::string folder = [] {
        const char* tmp = std::getenv("TMPDIR");
        std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/zef_fuzz_XXXXXX";
        if (!mkdtemp(pattern.data())) std::abort();
        return pattern;
    }();
    return folder;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string folder = work_folder();
    const std::string data_path = folder + "/RAV.DAT";
    std::FILE* f = std::fopen(data_path.c_str(), "wb");
    if (!f) std::abort();
    if (size && std::fwrite(data, 1, size, f) != size) std::abort();
    if (std::fclose(f) != 0) std::abort();

    YesUi ui;
    zef::Run run(ui);
    run.time_of_day = [] { return std::string("9:05:07"); };
    run.st.data_file_path = data_path;
    run.report.path = folder + "/出力結果.txt";
    zef::run_calculation(run);
    return 0;
}
