// The one way results leave the case loop: after the result steps of every final-pass case,
// before the case's tables are released, the loop hands the case's results to the observer
// the run was started with (none by default). The run is there for what the data file gave (the
// project's name, the pressure-control nodes); an observer only reads, and nothing it does may
// change the report, the progress list or the questions.
#pragma once

#include <vector>

namespace zef {

struct Run;
struct CaseResults;

class ResultsObserver {
public:
    virtual ~ResultsObserver() = default;
    virtual void case_done(const Run& run, const CaseResults& results) = 0;
};

// Several observers at once, called in the order they were added.
class ResultsFanOut final : public ResultsObserver {
public:
    void add(ResultsObserver& observer) { observers_.push_back(&observer); }
    bool empty() const { return observers_.empty(); }
    void case_done(const Run& run, const CaseResults& results) override {
        for (ResultsObserver* observer : observers_) observer->case_done(run, results);
    }

private:
    std::vector<ResultsObserver*> observers_;
};

}  // namespace zef
