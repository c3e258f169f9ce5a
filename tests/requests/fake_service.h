#pragma once
// Stands in for the service: records what each operation sends and
// answers from a script.
#include <deque>
#include <string>
#include <vector>

#include "codec/sha512_hex.h"
#include "requests/service_call.h"

struct FakeService {
  struct Sent {
    transport::Endpoint endpoint;
    std::string request;
  };
  std::deque<std::string> answers;  // "" delivers no body
  std::vector<Sent> sent;

  requests::Poster poster() {
    return [this](transport::Endpoint endpoint, const std::string& request, std::string& holder) {
      sent.push_back({endpoint, request});
      holder = answers.empty() ? std::string() : answers.front();
      if (!answers.empty()) answers.pop_front();
    };
  }
};

// The test configuration: values that the service's schema accepts.
inline RunState configuredState() {
  RunState state;
  state.login = "testuser01";
  state.signingKey = "sign-key-0123";
  state.exchangeKey = "0123456789abcdef";
  state.passwordHash = codec::sha512UpperHex("password");
  return state;
}
