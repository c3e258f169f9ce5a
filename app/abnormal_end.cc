#include "app/abnormal_end.h"

#include <cstdio>
#include <iostream>

namespace app {

int abnormalEnd() {
  std::cout.flush();
  std::fflush(stdout);
  std::cerr << "\r\nAbnormal program termination\r\n";
  std::cerr.flush();
  std::fflush(stderr);
  return kAbnormalExitCode;
}

}  // namespace app
