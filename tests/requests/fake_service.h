#pragma once
// Stands in for the service: records what each operation sends and
// answers from a script.
#include <deque>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "requests/service_call.h"

struct FakeService {
  struct Sent {
    transport::Endpoint endpoint;
    std::string request;
  };
  std::deque<std::string> answers;  // "" delivers no body: the connection closed without an answer
  std::vector<Sent> sent;
  std::vector<requests::TimeLimit> timeLimits;  // as each request was given it
  std::function<void()> answering;              // runs while each request is answered (a clock moves on)

  requests::Poster poster() {
    return [this](transport::Endpoint endpoint, const std::string& request, std::string& holder,
                  requests::TimeLimit timeLimit) {
      sent.push_back({endpoint, request});
      timeLimits.push_back(timeLimit);
      if (answering) answering();
      holder = answers.empty() ? std::string() : answers.front();
      if (!answers.empty()) answers.pop_front();
      if (holder.empty()) return transport::PostOutcome{52, true, "Server returned nothing (no headers, no data)", 0};
      return transport::PostOutcome{0, true, "", 200};
    };
  }
};

// SHA-512 of "password" (Python's hashlib).
inline const std::string kPasswordHash =
    "B109F3BBBC244EB82441917ED06D618B9008DD09B3BEFD1B5E07394C706A8BB9"
    "80B1D7785E5976EC049B46DF5F1326AF5A2EA6D103FD07C95385FFAB0CACBC86";

// The test configuration: values that the service's schema accepts, each
// key its own, so that a value put in the wrong place shows.
inline RunState configuredState() {
  RunState state;
  state.login = "testuser01";
  state.signingKey = "sign-key-0123";
  state.exchangeKey = "0123456789abcdef";
  state.passwordHash = kPasswordHash;
  state.taxNumber = "11111111";
  state.softwareId = "HU11111111-TEST001";
  state.softwareName = "report-tester";
  state.softwareOperation = "ONLINE_SERVICE";
  state.softwareMainVersion = "2.5";
  state.softwareDevName = "\xC3\x81rv\xC3\xADzt\xC5\xB1r\xC5\x91 Kft.";  // Árvíztűrő Kft.
  state.softwareDevContact = "dev@example.org";
  state.softwareDevCountryCode = "AT";
  state.softwareDevTaxNumber = "22222222";
  return state;
}

// Where each configured value goes in every request, written out as
// configuredState sets them and as the interface's versions are.
inline std::vector<std::pair<std::string, std::string>> configuredFields(ServiceInterface serviceInterface) {
  return {{"login", "testuser01"},
          {"passwordHash", kPasswordHash},
          {"taxNumber", "11111111"},
          {"softwareId", "HU11111111-TEST001"},
          {"softwareName", "report-tester"},
          {"softwareOperation", "ONLINE_SERVICE"},
          {"softwareMainVersion", "2.5"},
          {"softwareDevName", "\xC3\x81rv\xC3\xADzt\xC5\xB1r\xC5\x91 Kft."},
          {"softwareDevContact", "dev@example.org"},
          {"softwareDevCountryCode", "AT"},
          {"softwareDevTaxNumber", "22222222"},
          {"requestVersion", serviceInterface == ServiceInterface::V3_0 ? "3.0" : "1.1"},
          {"headerVersion", "1.0"}};
}
