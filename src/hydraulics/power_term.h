// The power function of the head losses, as the balancing calls it many times an iteration.
#pragma once

namespace zef {

using PowerFunction = double (*)(double, double);

// std::pow's own computation without its error reporting: where the C library exports the
// core of pow apart from the wrapper that sets errno (glibc), its address; otherwise a
// function that calls std::pow. Either gives the bits std::pow gives, for every argument:
// the core is checked against std::pow once, and not used if any value differs.
PowerFunction power_function();

}  // namespace zef
