// A server of the tests on 127.0.0.1 at a port the system chose: each connection's request
// (up to an empty line, or everything until the client closes) is recorded and answered.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "framework/io/Socket.h"

namespace loopback {

class Server {
 public:
  // respond(index, request) gives the bytes sent back; untilClose reads until the peer closes.
  using Responder = std::function<std::string(int index, const std::string& request)>;
  Server(Responder respond, bool untilClose = false)
      : server_(0, 6), respond_(std::move(respond)), untilClose_(untilClose) {
    listening_ = server_.listen(5);
    port_ = server_.getLocalPort();
    thread_ = std::thread([this] { serve(); });
  }
  ~Server() { stop(); }

  void stop() {
    server_.close();
    if (thread_.joinable()) thread_.join();
  }
  bool isListening() const { return listening_; }
  uint16_t port() const { return port_; }
  // False when fewer than n requests came within ten seconds.
  bool waitForRequests(size_t n) {
    std::unique_lock<std::mutex> hold(lock_);
    return arrived_.wait_for(hold, std::chrono::seconds(10), [&] { return requests_.size() >= n; });
  }
  std::vector<std::string> requests() {
    std::lock_guard<std::mutex> hold(lock_);
    return requests_;
  }

 private:
  void serve() {
    for (int index = 0;; ++index) {
      NStream* connection = server_.accept();
      if (!connection) return;
      std::string request;
      char c;
      while (connection->read(&c, 1) == 1) {
        request += c;
        if (!untilClose_ && request.size() >= 4 &&
            request.compare(request.size() - 4, 4, "\r\n\r\n") == 0)
          break;
      }
      {
        std::lock_guard<std::mutex> hold(lock_);
        requests_.push_back(request);
      }
      arrived_.notify_all();
      std::string answer = respond_ ? respond_(index, request) : std::string();
      if (!answer.empty()) connection->write(answer.data(), int64_t(answer.size()));
      connection->close();
      connection->release();
    }
  }

  NServer server_;
  Responder respond_;
  bool untilClose_;
  bool listening_ = false;
  uint16_t port_ = 0;
  std::mutex lock_;
  std::condition_variable arrived_;
  std::vector<std::string> requests_;
  std::thread thread_;
};

}  // namespace loopback
