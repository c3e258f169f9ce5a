#include "transport/connection_pool.h"

namespace transport {

ConnectionPool::ConnectionPool() : share_(curl_share_init()) {
  if (share_ == nullptr) return;
  // One thread: the share needs no lock functions.
  curl_share_setopt(share_, CURLSHOPT_SHARE, CURL_LOCK_DATA_CONNECT);
  curl_share_setopt(share_, CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION);
  curl_share_setopt(share_, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);
}

ConnectionPool::~ConnectionPool() {
  if (share_ != nullptr) curl_share_cleanup(share_);
}

}  // namespace transport
