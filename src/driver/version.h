// The program's version, as the build sets it (the project version in CMakeLists.txt).
#pragma once

namespace zef {

const char* program_version();

}  // namespace zef
