// The studio's HTTP server behind a gate: a connection reaches one of the few workers only once its
// whole request (request line, headers and any body) has arrived, within a deadline. A client that
// sends its headers slowly, or never, holds no worker, so it cannot starve the page.
#pragma once

#include <httplib.h>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

namespace zendrel {

struct GateLimits {
  int headSeconds = 4;       // for the request line, the headers and the body to arrive
  size_t maxHead = 8192;     // bytes of request line and headers
  size_t maxBody = 4096;     // bytes of a request's body
  size_t maxWaiting = 128;   // connections whose request is still arriving; the oldest goes first
  size_t maxQueued = 64;     // whole requests waiting for a worker; more are answered 503
  int workers = 8;
};

class GatedServer : public httplib::Server {
 public:
  explicit GatedServer(const GateLimits& limits = GateLimits());
  ~GatedServer() override;

  // Closes every waiting connection and ends the workers, after stop() has ended listening.
  void Close();

  // On a worker, whether the client of the request it serves has closed its end.
  static bool ClientGone();

 protected:
  // Called on the listening thread for each accepted connection: hands it to the gate.
  bool process_and_close_socket(socket_t sock) override;

 private:
  struct Waiting {
    socket_t sock;
    std::chrono::steady_clock::time_point deadline;
  };
  void Gate();
  void Work();
  // Whole, still arriving (false), or answered and closed (true with *closed).
  bool Arrived(const Waiting& w, bool* closed);
  void Hand(socket_t sock);

  const GateLimits limits_;
  std::mutex lock_;
  std::condition_variable work_;
  std::deque<socket_t> arrived_, queued_;
  std::vector<Waiting> waiting_;
  bool closing_ = false;
  int wake_[2] = {-1, -1};
  std::thread gate_;
  std::vector<std::thread> workers_;
};

}  // namespace zendrel
