/*
 * Wraps one libcurl share handle whose callbacks guard each kind of shared data with its own
 * mutex, so that transfers on different threads can use it together.
 */
#include "transport/connection_pool.h"

namespace transport {

ConnectionPool::ConnectionPool() : share_(curl_share_init()) {
  if (share_ == nullptr) return;
  curl_share_setopt(share_, CURLSHOPT_LOCKFUNC, lock);
  curl_share_setopt(share_, CURLSHOPT_UNLOCKFUNC, unlock);
  curl_share_setopt(share_, CURLSHOPT_USERDATA, this);
  curl_share_setopt(share_, CURLSHOPT_SHARE, CURL_LOCK_DATA_CONNECT);
  curl_share_setopt(share_, CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION);
  curl_share_setopt(share_, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);
}

ConnectionPool::~ConnectionPool() {
  // libcurl does not free a share that an easy handle still uses, so the transfers must be gone
  // before the pool.
  if (share_ != nullptr) curl_share_cleanup(share_);
}

void ConnectionPool::lock(CURL*, curl_lock_data data, curl_lock_access, void* pool) {
  static_cast<ConnectionPool*>(pool)->locks_[data].lock();
}

void ConnectionPool::unlock(CURL*, curl_lock_data data, void* pool) {
  static_cast<ConnectionPool*>(pool)->locks_[data].unlock();
}

}  // namespace transport
