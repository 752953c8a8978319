#pragma once

#include <QString>

#include <cstdint>
#include <exception>

namespace controls {

// The texts the error boxes are made of.

// The error's message, or that of the innermost nested error whose message is not empty.
QString errorMessage(std::exception_ptr error);
// A "." is added when the text ends in a character whose code is above that of ".".
QString withFullStop(const QString& text);
// The error's type as the language names it ("std::logic_error"), for the "Application Error"
// box.
QString errorTypeName(std::exception_ptr error);
// "Exception <type> in module <module> at <offset>." and the message on the next line.
QString applicationErrorText(const QString& typeName, const QString& module, uintptr_t offset,
                             const QString& message);

}  // namespace controls
