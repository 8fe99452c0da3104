// Writes the generated project at the data model's capacity (the project of whole_run_bench)
// to standard output, for timing whole runs outside the process (bench/web-speed.sh).
#include <iostream>

#include "support/generated_project.h"

int main() {
    std::cout << zef::bench::generated_project();
    return 0;
}
