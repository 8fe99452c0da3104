/*
 * Parses the export options of the command line, checks how they combine, turns them into export
 * objects for a run and reports their results afterwards. take is called for each argument and
 * consumes an option together with its value. prepare checks the pairings and makes the output
 * folders. attach creates each requested export and pushes a raw pointer into RunSettings, while
 * the unique_ptr members keep ownership, so those pointers stay valid only while this object
 * lives. finish, called after the run, prints the warnings and errors of every export and tells
 * whether all of them succeeded.
 */
#include "cli/export_options.h"

#include <charconv>
#include <filesystem>
#include <ostream>

#include "context/run.h"

namespace zef {

// Any other argument returns NotMine so the caller can offer it elsewhere. On Taken, i is left at
// the consumed value.
ExportOptions::Take ExportOptions::take(int argc, char** argv, int& i, std::string& error) {
    const std::string_view arg = argv[i];
    if (arg != "--profiles" && arg != "--csv" && arg != "--csv-encoding" && arg != "--inp" && arg != "--period")
        return Take::NotMine;
    // A missing value and an empty next argument are both Bad.
    if (i + 1 >= argc || argv[i + 1][0] == '\0') {
        error = std::string(arg) + " の後に値を指定してください";
        return Take::Bad;
    }
    const std::string value = argv[++i];
    if (arg == "--profiles") {
#if ZEF_WITH_QT
        profiles_folder_ = value;
#else
        error = "--profiles: この zef は印刷機能なしで作られている（ZEF_WITH_QT=OFF）ため、動水勾配線図を描けません";
        return Take::Bad;
#endif
    } else if (arg == "--csv") {
        csv_folder_ = value;
    } else if (arg == "--csv-encoding") {
        // The flag is set before the value is checked, so prepare can tell that --csv-encoding was
        // given at all.
        have_csv_encoding_ = true;
        if (value == "utf-8" || value == "utf8") {
            csv_encoding_ = CsvEncoding::Utf8Bom;
        } else if (value == "cp932") {
            csv_encoding_ = CsvEncoding::Cp932;
        } else {
            error = "--csv-encoding の値「" + value + "」は使えません（utf-8 か cp932）";
            return Take::Bad;
        }
    } else if (arg == "--inp") {
        inp_file_ = value;
    } else {
        have_period_ = true;
        const char* end = value.data() + value.size();
        // from_chars must consume the whole value: 3x fails on the trailing text, and -2 and 0
        // fail the check for 1 or more.
        const auto [ptr, ec] = std::from_chars(value.data(), end, period_);
        if (ec != std::errc() || ptr != end || period_ < 1) {
            error = "--period には 1 以上の期別の番号を指定してください（「" + value + "」）";
            return Take::Bad;
        }
    }
    return Take::Taken;
}

bool ExportOptions::prepare(std::string& error) {
    // The pairings are checked before any folder is made, so a bad combination creates nothing.
    if (have_csv_encoding_ && csv_folder_.empty()) {
        error = "--csv-encoding は --csv と一緒に指定してください";
        return false;
    }
    if (have_period_ && inp_file_.empty()) {
        error = "--period は --inp と一緒に指定してください";
        return false;
    }
    std::string why;
    for (const std::string* folder : {&profiles_folder_, &csv_folder_}) {
        if (folder->empty()) continue;
        if (!make_output_folder(*folder, why)) {
            error = "出力先のフォルダを作れません: " + why;
            return false;
        }
    }
    if (!inp_file_.empty()) {
        // Only the parent folder of the .inp file is made. A bare file name has an empty parent
        // and needs none.
        const std::filesystem::path folder = std::filesystem::path(inp_file_).parent_path();
        if (!folder.empty() && !make_output_folder(folder, why)) {
            error = "出力先のフォルダを作れません: " + why;
            return false;
        }
    }
    return true;
}

void ExportOptions::attach(RunSettings& settings, ProfileRenderer render) {
    if (!profiles_folder_.empty()) {
        profiles_ = std::make_unique<ProfileExport>(profiles_folder_, std::move(render));
        settings.exports.push_back(profiles_.get());
    }
    if (!csv_folder_.empty()) {
        csv_ = std::make_unique<CsvExport>(csv_folder_, csv_encoding_);
        settings.exports.push_back(csv_.get());
    }
    if (!inp_file_.empty()) {
        inp_ = std::make_unique<InpExport>(inp_file_, period_);
        settings.exports.push_back(inp_.get());
    }
}

bool ExportOptions::finish(const Run& run, RunOutcome outcome, std::ostream& err) {
    bool ok = true;
    // The three exports are reported in a fixed order: profiles, CSV, then .inp. Warnings never
    // make the result false; any error does.
    for (const FileExport* e :
         {static_cast<const FileExport*>(profiles_.get()), static_cast<const FileExport*>(csv_.get()),
          static_cast<const FileExport*>(inp_.get())}) {
        if (!e) continue;
        for (const std::string& w : e->warnings()) err << "zef: 警告: " << w << "\n";
        for (const std::string& m : e->errors()) err << "zef: " << m << "\n";
        ok = ok && e->errors().empty();
    }
    // A completed run that wrote no .inp and reported no error is taken to lack the requested
    // period, and finish fails.
    if (inp_ && outcome == RunOutcome::Completed && inp_->written().empty() && inp_->errors().empty()) {
        err << "zef: " << inp_file_ << " は書きませんでした: このデータに期別 " << period_ << " はありません（期別は "
            << run.st.period_count << " まで）\n";
        ok = false;
    }
    return ok;
}

}  // namespace zef
