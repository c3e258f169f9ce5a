#pragma once
// The connections of one run: the run's requests share them, so that the
// three requests go over one TLS connection where the server keeps it open
// (one handshake instead of three), while each request keeps its own
// transfer handle, options, time limit and trace.
#include <curl/curl.h>

namespace transport {

class ConnectionPool {
 public:
  ConnectionPool();
  ~ConnectionPool();
  ConnectionPool(const ConnectionPool&) = delete;
  ConnectionPool& operator=(const ConnectionPool&) = delete;

  // The library's share handle; null when none could be made (each
  // request then opens its own connection).
  CURLSH* share() const { return share_; }

 private:
  CURLSH* share_;
};

}  // namespace transport
