#include "testing/fake_openai_process.h"

#include <curl/curl.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "core/owned.h"

extern char** environ;

namespace nw::testing {
namespace {

std::string server_script() {
  const char* root = std::getenv("NOTEWICK_SOURCE_DIR");
  return std::string(root ? root : ".") + "/tests/fake_openai/server.mjs";
}

// Reads the first line of the child's output ("PORT <n>"), waiting at most `timeout_ms`.
int read_port(int fd, int timeout_ms) {
  std::string line;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  while (line.find('\n') == std::string::npos) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    pollfd pfd{fd, POLLIN, 0};
    if (left.count() <= 0 || poll(&pfd, 1, static_cast<int>(left.count())) <= 0) return 0;
    char buffer[64];
    ssize_t n = read(fd, buffer, sizeof buffer);
    if (n <= 0) return 0;
    line.append(buffer, static_cast<size_t>(n));
  }
  int port = 0;
  return std::sscanf(line.c_str(), "PORT %d", &port) == 1 ? port : 0;
}

size_t append_to_string(char* data, size_t size, size_t count, void* user) {
  static_cast<std::string*>(user)->append(data, size * count);
  return size * count;
}

}  // namespace

std::unique_ptr<FakeOpenAI> FakeOpenAI::start(bool https) {
  // Close-on-exec pipes: the server's stdin stays open as long as this process lives, so a
  // crashed test leaves no server behind (it exits when its stdin closes).
  int out[2];
  int in[2];
  if (pipe2(out, O_CLOEXEC) != 0) return nullptr;
  if (pipe2(in, O_CLOEXEC) != 0) {
    close(out[0]);
    close(out[1]);
    return nullptr;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
  std::string script = server_script();
  std::vector<std::string> args = {"node", script, "--port", "0", "--exit-with-stdin"};
  if (https) args.emplace_back("--https");
  std::vector<char*> argv;
  argv.reserve(args.size() + 1);
  for (auto& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  int spawned = posix_spawnp(&pid, "node", &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(out[1]);
  close(in[0]);
  if (spawned != 0) {
    close(out[0]);
    close(in[1]);
    std::fprintf(stderr, "cannot start node for %s\n", script.c_str());
    return nullptr;
  }
  int port = read_port(out[0], 10'000);
  close(out[0]);
  std::unique_ptr<FakeOpenAI> server(new FakeOpenAI(pid, in[1], port, https));
  if (port == 0) {
    std::fprintf(stderr, "the fake service %s did not report its port\n", script.c_str());
    return nullptr;  // the destructor stops the child
  }
  return server;
}

FakeOpenAI::~FakeOpenAI() { kill(); }

void FakeOpenAI::kill() {
  if (pid_ <= 0) return;
  ::kill(pid_, SIGKILL);
  waitpid(pid_, nullptr, 0);
  close(stdin_);
  pid_ = 0;
}

std::string FakeOpenAI::base_url(std::string_view case_path) const {
  return std::string(https_ ? "https" : "http") + "://127.0.0.1:" + std::to_string(port_) + "/case/" +
         std::string(case_path) + "/v1";
}

nlohmann::json FakeOpenAI::requests() const {
  std::string body;
  const nw::UniqueHandle<CURL*, curl_easy_cleanup> handle(curl_easy_init());
  CURL* curl = handle.get();
  std::string url = std::string(https_ ? "https" : "http") + "://127.0.0.1:" + std::to_string(port_) + "/__requests";
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl, CURLOPT_PROXY, "");
  curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 0L);
  curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 0L);
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, append_to_string);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &body);
  CURLcode code = curl_easy_perform(curl);
  if (code != CURLE_OK) return nullptr;
  return nlohmann::json::parse(body, nullptr, false);
}

int closed_port() {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  const bool bound = fd >= 0 && bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
                     getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0;
  if (fd >= 0) close(fd);
  // Port 1 is privileged and never listened on in tests: closed as well, where port 0 would be no
  // port at all.
  return bound ? ntohs(address.sin_port) : 1;
}

}  // namespace nw::testing
