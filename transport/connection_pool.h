#pragma once
// The connections of one run: the run's requests share them, so that the
// three requests go over one TLS connection where the server keeps it open
// (one handshake instead of three), and share TLS sessions and name
// lookups, while each request keeps its own transfer handle, options, time
// limit and trace. The submission's connection is opened on a thread of its
// own while the token exchange goes on, so the share is locked.
#include <curl/curl.h>

#include <mutex>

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
  static void lock(CURL*, curl_lock_data data, curl_lock_access, void* pool);
  static void unlock(CURL*, curl_lock_data data, void* pool);

  std::mutex locks_[CURL_LOCK_DATA_LAST];
  CURLSH* share_;
};

}  // namespace transport
