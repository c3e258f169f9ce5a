#pragma once
// A command line that cannot be run as it is: the one line says what to
// mend; nothing has been sent.
#include <stdexcept>

namespace service {

class UsageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

}  // namespace service
