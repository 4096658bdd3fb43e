// Test support: a tiny plain-HTTP server on 127.0.0.1 that answers every
// request with bytes the test composes, for answers the real peers will not
// give (redirects to other schemes, endless redirects, a body without a
// declared length). One connection at a time; each is closed after its
// answer.
//
//   CannedHttpServer server;
//   ASSERT_TRUE(server.Start([](const std::string& head) {
//     return std::string("HTTP/1.1 302 Found\r\nLocation: ftp://127.0.0.1/x\r\n"
//                        "Content-Length: 0\r\n\r\n");
//   }));
//   ... fetch server.Url("a") ...
//   EXPECT_EQ(1, server.requests());
//
// Also SilentListener: a socket that listens and never answers, so that a
// client's connection is made (by the kernel's backlog) and then nothing
// more happens, not even a TLS handshake.
//
// Thread rules: Start, Stop and the accessors from the test's thread; the
// responder runs on the server's own thread. Header-only so that it never
// becomes part of a product library.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <thread>

namespace canned_http {

// A listening TCP socket on 127.0.0.1 with a port of the kernel's choice;
// -1 on failure.
inline int ListenOnLoopback(int* port) {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  sockaddr_in address = {};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = 0;
  socklen_t length = sizeof(address);
  if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 ||
      ::listen(fd, 16) != 0 ||
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    ::close(fd);
    return -1;
  }
  *port = ntohs(address.sin_port);
  return fd;
}

}  // namespace canned_http

class SilentListener {
 public:
  SilentListener() { fd_ = canned_http::ListenOnLoopback(&port_); }
  ~SilentListener() {
    if (fd_ >= 0) ::close(fd_);
  }
  SilentListener(const SilentListener&) = delete;
  SilentListener& operator=(const SilentListener&) = delete;

  bool ok() const { return fd_ >= 0; }
  int port() const { return port_; }

  // True once a client's connection waits in the backlog (where it stays),
  // false when none came within `timeout`.
  bool WaitForConnection(std::chrono::milliseconds timeout) const {
    pollfd listening = {fd_, POLLIN, 0};
    return ::poll(&listening, 1, static_cast<int>(timeout.count())) > 0;
  }

 private:
  int fd_ = -1;
  int port_ = 0;
};

class CannedHttpServer {
 public:
  // Gets the request's head (request line and headers) and returns the
  // whole answer to write.
  using Responder = std::function<std::string(const std::string& head)>;

  CannedHttpServer() = default;
  ~CannedHttpServer() { Stop(); }
  CannedHttpServer(const CannedHttpServer&) = delete;
  CannedHttpServer& operator=(const CannedHttpServer&) = delete;

  bool Start(Responder responder) {
    Stop();
    fd_ = canned_http::ListenOnLoopback(&port_);
    if (fd_ < 0) return false;
    responder_ = std::move(responder);
    stop_ = false;
    thread_ = std::thread([this] { Serve(); });
    return true;
  }

  void Stop() {
    if (thread_.joinable()) {
      stop_ = true;
      thread_.join();
    }
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

  int port() const { return port_; }
  std::string BaseUrl() const { return "http://127.0.0.1:" + std::to_string(port_) + "/"; }
  std::string Url(const std::string& path) const { return BaseUrl() + path; }
  int requests() const { return requests_; }

 private:
  void Serve() {
    while (!stop_) {
      pollfd listening = {fd_, POLLIN, 0};
      if (::poll(&listening, 1, 50) <= 0) continue;
      int client = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
      if (client < 0) continue;
      std::string head;
      if (ReadHead(client, &head)) {
        ++requests_;
        WriteAll(client, responder_(head));
      }
      ::close(client);
    }
  }

  // Reads up to the blank line that ends the head, for at most 5 seconds.
  bool ReadHead(int client, std::string* head) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    char buffer[4096];
    while (head->find("\r\n\r\n") == std::string::npos) {
      if (stop_ || std::chrono::steady_clock::now() >= deadline) return false;
      pollfd readable = {client, POLLIN, 0};
      if (::poll(&readable, 1, 50) <= 0) continue;
      ssize_t got = ::recv(client, buffer, sizeof(buffer), 0);
      if (got <= 0) return false;
      head->append(buffer, static_cast<size_t>(got));
    }
    return true;
  }

  // Writes until done, the client goes away, or the server stops.
  void WriteAll(int client, const std::string& bytes) {
    size_t sent = 0;
    while (sent < bytes.size() && !stop_) {
      pollfd writable = {client, POLLOUT, 0};
      if (::poll(&writable, 1, 50) <= 0) continue;
      ssize_t put = ::send(client, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
      if (put <= 0) return;
      sent += static_cast<size_t>(put);
    }
  }

  int fd_ = -1;
  int port_ = 0;
  Responder responder_;
  std::atomic<bool> stop_{false};
  std::atomic<int> requests_{0};
  std::thread thread_;
};
