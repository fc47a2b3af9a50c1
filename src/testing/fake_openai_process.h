#pragma once
// Test support: the fake chat-completion service (tests/fake_openai/server.mjs) as a child process.
#include <sys/types.h>

#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

namespace nw::testing {

class FakeOpenAI {
 public:
  // Starts `node server.mjs --port 0 [--https]` from the repository named by NOTEWICK_SOURCE_DIR.
  // Returns null (and prints why) when the server does not report its port within ten seconds.
  static std::unique_ptr<FakeOpenAI> start(bool https = false);
  ~FakeOpenAI();
  FakeOpenAI(const FakeOpenAI&) = delete;
  FakeOpenAI& operator=(const FakeOpenAI&) = delete;

  int port() const { return port_; }
  // "<scheme>://127.0.0.1:<port>/case/<case_path>/v1"
  std::string base_url(std::string_view case_path) const;
  // The requests recorded so far (GET /__requests): objects with method, path, headers, body.
  nlohmann::json requests() const;
  // Kills the server at once; its sockets close, so pending calls end.
  void kill();

 private:
  FakeOpenAI(pid_t pid, int stdin_fd, int port, bool https) : pid_(pid), stdin_(stdin_fd), port_(port), https_(https) {}
  pid_t pid_;
  int stdin_;  // write end of the server's stdin
  int port_;
  bool https_;
};

// A loopback port with nothing listening on it.
int closed_port();

}  // namespace nw::testing
