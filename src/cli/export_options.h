// The terminal program's exports of the results: grade profiles (--profiles DIR), CSV tables
// (--csv DIR, --csv-encoding) and the network as an input file of the reference solver
// (--inp FILE, --period N). They read the results of the final pass (the run's settings hand
// them over) and change nothing of the run itself; what goes wrong with them is said on
// standard error after the run.
#pragma once

#include <iosfwd>
#include <memory>
#include <string>

#include "driver/run_driver.h"
#include "export/csv_export.h"
#include "export/inp_export.h"
#include "export/profile_export.h"

namespace zef {

class ExportOptions {
public:
    enum class Take { NotMine, Taken, Bad };
    // Takes argv[i] (and its value, moving i on) when it is an export option; Bad with the
    // message in `error` when its value is missing or wrong.
    Take take(int argc, char** argv, int& i, std::string& error);

    // Checks the options together and creates the output folders; false with the message
    // (a usage error) when that fails.
    bool prepare(std::string& error);

    // Whether any export option was given.
    bool any() const { return !profiles_folder_.empty() || !csv_folder_.empty() || !inp_file_.empty(); }

    // The file of --inp, or empty.
    const std::string& inp_file() const { return inp_file_; }

    // Puts the exports in the run's settings (before it starts); the profiles are drawn by
    // `render`.
    void attach(RunSettings& settings, ProfileRenderer render);

    // After the run: says every warning and error of the exports on `err`; false when an
    // export failed, or when the period of --inp was never computed in a completed run.
    bool finish(const Run& run, RunOutcome outcome, std::ostream& err);

private:
    std::string profiles_folder_;
    std::string csv_folder_;
    bool have_csv_encoding_ = false;
    CsvEncoding csv_encoding_ = CsvEncoding::Utf8Bom;
    std::string inp_file_;
    bool have_period_ = false;
    int32_t period_ = 1;

    std::unique_ptr<FileExport> profiles_;
    std::unique_ptr<CsvExport> csv_;
    std::unique_ptr<InpExport> inp_;
};

}  // namespace zef
