#pragma once

#include <stdexcept>
#include <string>

namespace db {

class TComponent;

// A failure raised by a data component. When a component raises it, the message starts with
// the component's name, a colon and a blank ("ADOTable1: Field 'udm' not found").
class EDatabaseError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Throws EDatabaseError with `component`'s name in front of `message` (none when null).
[[noreturn]] void DatabaseError(const std::string& message, const TComponent* component = nullptr);

}  // namespace db
