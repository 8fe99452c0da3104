// The system's reason for a failed file operation, in the words an engineer reads in a
// cause: one table for the data file, the report, the exports and the PDF.
#pragma once

#include <string>
#include <system_error>

namespace zef {

// The reason for the error number `err` (errno): Japanese for the common ones, otherwise the
// system's own text with the number. 0 counts as an input/output error.
std::string system_reason(int err);

// The same for an error code of the file system library (errno values on every system where
// the code maps to one).
std::string system_reason(const std::error_code& ec);

}  // namespace zef
