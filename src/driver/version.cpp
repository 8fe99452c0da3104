/*
 * Returns the version text that the build defines as ZEF_VERSION.
 */
#include "driver/version.h"

namespace zef {

const char* program_version() { return ZEF_VERSION; }

}  // namespace zef
