#include "platform/console.h"

#include <csignal>

namespace platform {

void prepareStandardStreams() { std::signal(SIGPIPE, SIG_IGN); }

std::vector<std::string> programArguments(int argc, char** argv) {
  return std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc);
}

}  // namespace platform
