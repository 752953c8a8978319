#pragma once

// The work one task may do: a word's lookup, one lexeme's forms, one search of a pattern. Every
// loop over what a grammar file says spends from it before it runs, so that a damaged file can
// make a task fail but never run long or deep.

#include <cstdint>
#include <string>

#include "morph/MorphError.h"

namespace morph {

// The budget ran out: the task is abandoned, never answered as if nothing matched.
class BudgetExhausted : public Error {
public:
    using Error::Error;
};

class Budget {
public:
    explicit Budget(uint64_t steps) : left_(steps), total_(steps) {}

    void spend(uint64_t steps) {
        if (steps > left_) exhausted();
        left_ -= steps;
    }
    void spend() {
        if (left_ == 0) exhausted();
        --left_;
    }
    uint64_t total() const { return total_; }
    uint64_t used() const { return total_ - left_; }

private:
    [[noreturn]] void exhausted() {
        left_ = 0;
        throw BudgetExhausted("more than " + std::to_string(total_) + " steps");
    }

    uint64_t left_;
    uint64_t total_;
};

}  // namespace morph
