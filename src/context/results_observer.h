// The one way results leave the case loop: after the result steps of every final-pass case,
// before the case's tables are released, the loop hands the run to the observer on `Run`
// (none by default). The library keeps no copy of the results otherwise; an export that
// needs them reads them here.
#pragma once

#include <vector>

namespace zef {

struct Run;

class ResultsObserver {
public:
    virtual ~ResultsObserver() = default;
    // The case `run.st.current_case` of the final pass is complete. The observer only reads
    // the run: nothing it does may change the report, the progress list or the questions.
    virtual void case_done(const Run& run) = 0;
};

// Several observers at once, called in the order they were added.
class ResultsFanOut final : public ResultsObserver {
public:
    void add(ResultsObserver& observer) { observers_.push_back(&observer); }
    bool empty() const { return observers_.empty(); }
    void case_done(const Run& run) override {
        for (ResultsObserver* observer : observers_) observer->case_done(run);
    }

private:
    std::vector<ResultsObserver*> observers_;
};

}  // namespace zef
