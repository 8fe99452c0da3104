#include "print/headless_application.h"

#include <QGuiApplication>
#include <clocale>
#include <string>

namespace zef {

namespace {
// QGuiApplication keeps argc and argv for its lifetime.
char kProgram[] = "zef";
char kPlatformOption[] = "-platform";
char kOffscreen[] = "offscreen";
}  // namespace

HeadlessGuiApplication::HeadlessGuiApplication() : argv_{kProgram, kPlatformOption, kOffscreen, nullptr} {}

HeadlessGuiApplication::~HeadlessGuiApplication() = default;

void HeadlessGuiApplication::ensure() {
    if (QCoreApplication::instance()) return;
    // QGuiApplication sets the C locale from the environment; the program keeps its own.
    const std::string locale = std::setlocale(LC_ALL, nullptr);
    app_ = std::make_unique<QGuiApplication>(argc_, argv_);
    std::setlocale(LC_ALL, locale.c_str());
}

}  // namespace zef
