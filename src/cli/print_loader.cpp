/*
 * Loads the printing module that lies next to the program on first need and forwards printer
 * opening and profile drawing to it through function pointers. open and render_profile both call
 * load first, so whichever is used first loads the module; after a success module_ is set and load
 * returns at once. The destructor stops the application that load started, and the module itself
 * stays loaded.
 */
#include "cli/print_loader.h"

#include <dlfcn.h>

#include <filesystem>
#include <system_error>

namespace zef {

namespace {

// The module lies next to the program.
std::filesystem::path module_path() {
    std::error_code error;
    // If the program's path cannot be read, the bare file name is handed to dlopen, which then
    // searches by its own rules.
    const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
    return (error ? std::filesystem::path() : program.parent_path()) / "zef-print.so";
}

}  // namespace

PrintLoader::~PrintLoader() {
    if (application_) stop_(application_);
    // The module stays loaded: Qt does not support being unloaded.
}

bool PrintLoader::load(std::string& why) {
    if (module_) return true;
    const std::string path = module_path().string();
    void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    void* start = module ? dlsym(module, "zef_print_start") : nullptr;
    void* stop = module ? dlsym(module, "zef_print_stop") : nullptr;
    void* open = module ? dlsym(module, "zef_print_open") : nullptr;
    void* render = module ? dlsym(module, "zef_print_profile") : nullptr;
    // One missing symbol fails the whole load; module_ stays null, so the next call tries again.
    if (!start || !stop || !open || !render) {
        const char* error = dlerror();
        why = "印刷モジュール「" + path + "」を読み込めません" + (error ? std::string(": ") + error : std::string());
        return false;
    }
    module_ = module;
    stop_ = reinterpret_cast<void (*)(void*)>(stop);
    open_ = reinterpret_cast<void (*)(const std::string&, std::string&, std::shared_ptr<Printer>&)>(open);
    render_ = reinterpret_cast<bool (*)(const GradeProfile&, std::string&, std::string&, std::string&)>(render);
    // The application is started only after every symbol was found, so stop_ exists whenever
    // application_ is set.
    application_ = reinterpret_cast<void* (*)()>(start)();
    return true;
}

std::shared_ptr<Printer> PrintLoader::open(const std::string& pdf_path, std::string& why) {
    if (!load(why)) return nullptr;
    std::shared_ptr<Printer> printer;
    open_(pdf_path, why, printer);
    return printer;
}

bool PrintLoader::render_profile(const GradeProfile& profile, std::string& svg, std::string& pdf, std::string& why) {
    return load(why) && render_(profile, svg, pdf, why);
}

}  // namespace zef
