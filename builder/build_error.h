// The one failure type of the builder: a message for the user, shown once by the command line.
#pragma once

#include <stdexcept>
#include <string>

namespace builder {

class BuildError : public std::runtime_error {
public:
    explicit BuildError(const std::string& message) : std::runtime_error(message) {}
};

}  // namespace builder
