#pragma once
// The exit codes of invoice-service, the same for every subcommand.
namespace service {

enum class ExitCode {
  Ok = 0,            // every request was answered with funcCode OK
  ServiceError = 1,  // the service answered with an error
  Usage = 2,         // wrong usage; nothing was sent
  Failure = 3,       // no answer, or a local failure
  OutcomeUnknown = 4,  // a submission or annulment was sent and its answer lost, or what
                       // submit --wait saw was not yet final (an index RECEIVED or PROCESSING)
};

// The graver of two outcomes, for a command of several requests.
inline ExitCode graver(ExitCode a, ExitCode b) { return static_cast<int>(a) >= static_cast<int>(b) ? a : b; }

}  // namespace service
