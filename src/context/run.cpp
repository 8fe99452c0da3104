/*
 * Builds a run around its user interface with the host clock as its time-of-day source, and
 * formats that clock's local time.
 */
#include "context/run.h"

#include <cstdio>
#include <ctime>

namespace zef {

Run::Run(UserInterface& user_interface) : ui(user_interface), time_of_day(host_time_of_day) {}

std::string host_time_of_day() {
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char buf[32];
    std::snprintf(buf, sizeof buf, "%d:%02d:%02d", local.tm_hour, local.tm_min, local.tm_sec);
    return buf;
}

}  // namespace zef
