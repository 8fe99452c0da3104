// The terminal front-end's user interface: progress lines on standard output, questions
// answered from standard input (or by --yes).
#pragma once

#include <iosfwd>

#include "io/user_interface.h"

namespace zef {

class TerminalUi : public UserInterface {
public:
    TerminalUi(std::istream& in, std::ostream& out, bool answer_yes) : in_(in), out_(out), yes_(answer_yes) {}

    void append_progress_line(const std::string& text) override;
    int16_t show_dialog(const std::string& text, int16_t kind, const std::string& title) override;

private:
    std::istream& in_;
    std::ostream& out_;
    bool yes_;
};

}  // namespace zef
