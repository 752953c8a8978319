#pragma once

#include <stdexcept>
#include <string>

namespace db {

class TComponent;

// What platform/db throws. Two kinds of failure, two types:
//
// - EDatabaseError: a component's own complaint about how it is used (closed or read-only data
//   set, missing field, wrong state). The message starts with the component's name, a colon
//   and a blank ("ADOTable1: Field 'udm' not found"); DatabaseError below adds the prefix.
// - jet::Error: whatever the database engine refuses (a failed open, post or delete, a
//   conflict). The components pass it on as it is, never wrapped and never prefixed, because
//   the user is to read the engine's own text. The parts of this layer that do the engine's
//   side of the work in memory (connection string and provider, filter expressions, typed text
//   for a field, record numbers, the rows held in memory) raise jet::Error as well, so their
//   messages reach the user the same way, without a component name.
//
// Both derive from std::runtime_error; the error display shows what() of either.
class EDatabaseError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Throws EDatabaseError with `component`'s name in front of `message` (none when null).
[[noreturn]] void DatabaseError(const std::string& message, const TComponent* component = nullptr);

}  // namespace db
