#include "studio/connection_gate.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>

namespace zendrel {
namespace {

thread_local socket_t current = -1;

// Each accepted connection goes straight to the gate, on the listening thread.
class Inline : public httplib::TaskQueue {
 public:
  void enqueue(std::function<void()> fn) override { fn(); }
  void shutdown() override {}
};

// A short answer for a request that never reaches a worker; the client may not be reading.
void Answer(socket_t sock, const char* status) {
  const std::string text = std::string("HTTP/1.1 ") + status +
                           "\r\nConnection: close\r\nContent-Length: 0\r\nX-Content-Type-Options: nosniff\r\n\r\n";
  ssize_t sent = send(sock, text.data(), text.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
  (void)sent;
  close(sock);
}

// A connection whose request has arrived whole, as the server's request handling reads it.
class SocketStream : public httplib::Stream {
 public:
  explicit SocketStream(socket_t sock) : sock_(sock) {}
  bool is_readable() const override { return Wait(POLLIN, kReadMs); }
  bool is_writable() const override { return Wait(POLLOUT, kWriteMs); }
  ssize_t read(char* ptr, size_t size) override {
    if (!is_readable()) return -1;
    ssize_t n;
    do n = recv(sock_, ptr, size, 0);
    while (n < 0 && errno == EINTR);
    return n;
  }
  ssize_t write(const char* ptr, size_t size) override {
    if (!is_writable()) return -1;
    ssize_t n;
    do n = send(sock_, ptr, size, MSG_NOSIGNAL);
    while (n < 0 && errno == EINTR);
    return n;
  }
  void get_remote_ip_and_port(std::string& ip, int& port) const override { Address(getpeername, ip, port); }
  void get_local_ip_and_port(std::string& ip, int& port) const override { Address(getsockname, ip, port); }
  socket_t socket() const override { return sock_; }

 private:
  static constexpr int kReadMs = 5000, kWriteMs = 5000;  // a client that stops reading is let go
  bool Wait(short events, int ms) const {
    pollfd p{sock_, events, 0};
    int n;
    do n = poll(&p, 1, ms);
    while (n < 0 && errno == EINTR);
    return n > 0 && (p.revents & events);
  }
  void Address(int (*get)(int, sockaddr*, socklen_t*), std::string& ip, int& port) const {
    sockaddr_storage a{};
    socklen_t length = sizeof a;
    ip.clear();
    port = 0;
    if (get(sock_, reinterpret_cast<sockaddr*>(&a), &length) != 0) return;
    char text[INET6_ADDRSTRLEN] = "";
    if (a.ss_family == AF_INET) {
      const auto* v4 = reinterpret_cast<const sockaddr_in*>(&a);
      inet_ntop(AF_INET, &v4->sin_addr, text, sizeof text);
      port = ntohs(v4->sin_port);
    } else if (a.ss_family == AF_INET6) {
      const auto* v6 = reinterpret_cast<const sockaddr_in6*>(&a);
      inet_ntop(AF_INET6, &v6->sin6_addr, text, sizeof text);
      port = ntohs(v6->sin6_port);
    }
    ip = text;
  }
  socket_t sock_;
};

void SetLowWater(socket_t sock, int bytes) { setsockopt(sock, SOL_SOCKET, SO_RCVLOWAT, &bytes, sizeof bytes); }

std::string Lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

}  // namespace

GatedServer::GatedServer(const GateLimits& limits) : limits_(limits) {
  new_task_queue = [] { return new Inline; };
  if (pipe2(wake_, O_CLOEXEC | O_NONBLOCK) != 0) throw std::runtime_error("cannot make a pipe");
  gate_ = std::thread([this] { Gate(); });
  for (int i = 0; i < limits_.workers; ++i) workers_.emplace_back([this] { Work(); });
}

GatedServer::~GatedServer() {
  Close();
  for (int fd : wake_) close(fd);
}

void GatedServer::Close() {
  {
    std::lock_guard<std::mutex> guard(lock_);
    if (closing_) return;
    closing_ = true;
  }
  work_.notify_all();
  char c = 0;
  ssize_t n = write(wake_[1], &c, 1);
  (void)n;
  gate_.join();
  for (std::thread& t : workers_) t.join();
  for (socket_t s : arrived_) close(s);
  for (socket_t s : queued_) close(s);
  for (const Waiting& w : waiting_) close(w.sock);
}

bool GatedServer::ClientGone() {
  if (current < 0) return false;
  pollfd p{current, POLLRDHUP, 0};
  return poll(&p, 1, 0) > 0 && (p.revents & (POLLRDHUP | POLLHUP | POLLERR));
}

bool GatedServer::process_and_close_socket(socket_t sock) {
  {
    std::lock_guard<std::mutex> guard(lock_);
    if (closing_) {
      close(sock);
      return false;
    }
    arrived_.push_back(sock);
  }
  char c = 0;
  ssize_t n = write(wake_[1], &c, 1);
  (void)n;
  return true;
}

bool GatedServer::Arrived(const Waiting& w, bool* closed) {
  *closed = false;
  std::string peek(limits_.maxHead + limits_.maxBody + 1, '\0');
  const ssize_t n = recv(w.sock, peek.data(), peek.size(), MSG_PEEK | MSG_DONTWAIT);
  if (n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) {
    close(w.sock);  // gone before its request was whole
    *closed = true;
    return false;
  }
  if (n < 0) return false;
  peek.resize(static_cast<size_t>(n));
  const size_t end = peek.find("\r\n\r\n");
  if (end == std::string::npos || end + 4 > limits_.maxHead) {
    if (peek.size() >= limits_.maxHead) {
      Answer(w.sock, "431 Request Header Fields Too Large");
      *closed = true;
      return false;
    }
    SetLowWater(w.sock, static_cast<int>(peek.size()) + 1);  // poll wakes only when more has come
    return false;
  }
  const std::string head = Lower(peek.substr(0, end + 2));
  if (head.find("\r\ntransfer-encoding:") != std::string::npos) {
    Answer(w.sock, "411 Length Required");
    *closed = true;
    return false;
  }
  size_t body = 0;
  const size_t length = head.find("\r\ncontent-length:");
  if (length != std::string::npos) {
    const char* digits = head.c_str() + length + 17;
    while (*digits == ' ' || *digits == '\t') ++digits;
    char* stop = nullptr;
    const unsigned long long n = std::strtoull(digits, &stop, 10);
    if (stop == digits || (*stop != '\r' && *stop != ' ' && *stop != '\t') || n > limits_.maxBody) {
      Answer(w.sock, n > limits_.maxBody ? "413 Payload Too Large" : "400 Bad Request");
      *closed = true;
      return false;
    }
    body = static_cast<size_t>(n);
  }
  if (peek.size() < end + 4 + body) {
    SetLowWater(w.sock, static_cast<int>(end + 4 + body));
    return false;
  }
  SetLowWater(w.sock, 1);
  return true;
}

void GatedServer::Hand(socket_t sock) {
  {
    std::lock_guard<std::mutex> guard(lock_);
    if (queued_.size() < limits_.maxQueued) {
      queued_.push_back(sock);
      work_.notify_one();
      return;
    }
  }
  Answer(sock, "503 Service Unavailable");
}

void GatedServer::Gate() {
  for (;;) {
    {
      std::lock_guard<std::mutex> guard(lock_);
      if (closing_) return;
      for (socket_t s : arrived_) {
        if (waiting_.size() >= limits_.maxWaiting) {
          Answer(waiting_.front().sock, "408 Request Timeout");
          waiting_.erase(waiting_.begin());
        }
        waiting_.push_back({s, std::chrono::steady_clock::now() + std::chrono::seconds(limits_.headSeconds)});
      }
      arrived_.clear();
    }
    std::vector<pollfd> fds{{wake_[0], POLLIN, 0}};
    auto next = std::chrono::steady_clock::now() + std::chrono::seconds(1);
    for (const Waiting& w : waiting_) {
      fds.push_back({w.sock, POLLIN | POLLRDHUP, 0});
      next = std::min(next, w.deadline);
    }
    const auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(next - std::chrono::steady_clock::now());
    poll(fds.data(), fds.size(), static_cast<int>(std::max<int64_t>(0, wait.count()) + 1));
    if (fds[0].revents) {
      char drain[64];
      while (read(wake_[0], drain, sizeof drain) > 0) {
      }
    }
    const auto now = std::chrono::steady_clock::now();
    std::vector<Waiting> still;
    for (size_t i = 0; i < waiting_.size(); ++i) {
      const Waiting& w = waiting_[i];
      bool closed = false;
      if (fds[i + 1].revents && Arrived(w, &closed)) {
        Hand(w.sock);
      } else if (closed) {
      } else if (now >= w.deadline) {
        Answer(w.sock, "408 Request Timeout");
      } else {
        still.push_back(w);
      }
    }
    waiting_.swap(still);
  }
}

void GatedServer::Work() {
  for (;;) {
    socket_t sock;
    {
      std::unique_lock<std::mutex> lock(lock_);
      work_.wait(lock, [&] { return closing_ || !queued_.empty(); });
      if (closing_) return;
      sock = queued_.front();
      queued_.pop_front();
    }
    current = sock;
    SocketStream stream(sock);
    bool closed = false;
    process_request(stream, true, closed, nullptr);  // one request, answered with Connection: close
    current = -1;
    shutdown(sock, SHUT_RDWR);
    close(sock);
  }
}

}  // namespace zendrel
