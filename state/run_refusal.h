#pragma once
// A failure that stops the run for a reason the user can mend (a
// configuration value, a local file that is not what it should be). Its
// message is one line for the user; it is shown before the abnormal end.
#include <stdexcept>

class RunRefusal : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};
