// Printing needs a QGuiApplication (fonts, print support). A program without windows
// creates one here when it first prints: on the offscreen platform, so that it runs without
// a display, and without changing the process's C locale.
#pragma once

#include <memory>

class QGuiApplication;

namespace zef {

class HeadlessGuiApplication {
public:
    HeadlessGuiApplication();
    ~HeadlessGuiApplication();
    HeadlessGuiApplication(const HeadlessGuiApplication&) = delete;
    HeadlessGuiApplication& operator=(const HeadlessGuiApplication&) = delete;

    // Creates the application unless one exists already.
    void ensure();

private:
    int argc_ = 3;
    char* argv_[4];
    std::unique_ptr<QGuiApplication> app_;
};

}  // namespace zef
