#pragma once
// Test helpers for code that talks to the Secret Service: a guard that the tests run on the
// throw-away keyring of tests/support/start-secret-service.sh (so no real keyring is written),
// the secret-tool command line, and child processes that see no secret service at all.
// libsecret keeps its service connection for the life of a process, hence the children.
#include <gio/gio.h>
#include <glib.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

namespace nw::test {

// Empty when the session bus is the one the start script set a throw-away keyring up on;
// otherwise what is wrong, to be shown as the test's failure.
inline std::string secret_service_setup_problem() {
  const char* bus = std::getenv("DBUS_SESSION_BUS_ADDRESS");
  const char* prepared = std::getenv("NOTEWICK_TEST_SECRET_SERVICE");
  const std::string how =
      " Run the tests as: dbus-run-session -- bash -c 'source tests/support/start-secret-service.sh && ctest ...'";
  if (bus == nullptr || *bus == '\0') return "DBUS_SESSION_BUS_ADDRESS is unset: no session bus." + how;
  if (prepared == nullptr || std::string(prepared) != bus) {
    return "This session bus has no throw-away keyring from start-secret-service.sh; refusing to write to it." + how;
  }
  return {};
}

struct CommandOutput {
  bool ran = false;
  int exit_status = -1;
  std::string out;
};

// Runs a program with `input` on its standard input and collects its standard output.
inline CommandOutput run_command(const std::vector<std::string>& argv, const std::string& input = {}) {
  std::vector<const char*> args;
  args.reserve(argv.size() + 1);
  for (const auto& arg : argv) args.push_back(arg.c_str());
  args.push_back(nullptr);
  CommandOutput result;
  g_autoptr(GSubprocess) process = g_subprocess_newv(
      args.data(), static_cast<GSubprocessFlags>(G_SUBPROCESS_FLAGS_STDIN_PIPE | G_SUBPROCESS_FLAGS_STDOUT_PIPE),
      nullptr);
  if (process == nullptr) return result;
  g_autoptr(GBytes) in = g_bytes_new(input.data(), input.size());
  g_autoptr(GBytes) out = nullptr;
  g_autoptr(GError) error = nullptr;
  if (g_subprocess_communicate(process, in, nullptr, &out, nullptr, &error)) {
    result.ran = true;
    result.exit_status = g_subprocess_get_exit_status(process);
    gsize size = 0;
    const void* data = out != nullptr ? g_bytes_get_data(out, &size) : nullptr;
    if (data != nullptr) result.out.assign(static_cast<const char*>(data), size);
  }
  return result;
}

// Where a child process's session bus points when no secret service must answer.
enum class NoSecretService {
  // A working session bus that has neither a secrets daemon nor a way to start one.
  kBusWithoutService,
  // A bus address whose socket does not exist.
  kDeadBus,
};

// Removes a folder that holds only files.
inline void remove_flat_folder(const std::string& path) {
  if (GDir* dir = g_dir_open(path.c_str(), 0, nullptr)) {
    while (const char* name = g_dir_read_name(dir)) unlink((path + "/" + name).c_str());
    g_dir_close(dir);
  }
  rmdir(path.c_str());
}

// A private session bus with no activatable services, its config and socket in `dir`: a call
// to the Secret Service fails at once instead of starting gnome-keyring-daemon. Returns its
// address; the daemon ends with the calling process.
inline std::string start_bus_without_services(const std::string& dir) {
  const std::string config_path = dir + "/session.conf";
  const std::string config =
      "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
      " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
      "<busconfig><type>session</type><listen>unix:dir=" +
      dir +
      "</listen><auth>EXTERNAL</auth>"
      "<policy context=\"default\"><allow send_destination=\"*\" eavesdrop=\"true\"/><allow eavesdrop=\"true\"/><allow "
      "own=\"*\"/></policy></busconfig>\n";
  if (!g_file_set_contents(config_path.c_str(), config.c_str(), -1, nullptr)) return {};
  const std::string config_arg = "--config-file=" + config_path;
  const char* argv[] = {"dbus-daemon", config_arg.c_str(), "--nofork", "--print-address=1", nullptr};
  int out_fd = -1;
  auto die_with_parent = [](gpointer) { prctl(PR_SET_PDEATHSIG, SIGKILL); };
  // DO_NOT_REAP_CHILD spawns the daemon directly, without an intermediate process whose
  // exit would count as the death of its parent. The daemon is never reaped: it outlives
  // nothing but this short-lived child process.
  const auto flags =
      static_cast<GSpawnFlags>(G_SPAWN_SEARCH_PATH | G_SPAWN_STDERR_TO_DEV_NULL | G_SPAWN_DO_NOT_REAP_CHILD);
  if (!g_spawn_async_with_pipes(nullptr, const_cast<char**>(argv), nullptr, flags, die_with_parent, nullptr, nullptr,
                                nullptr, &out_fd, nullptr, nullptr)) {
    return {};
  }
  FILE* out = fdopen(out_fd, "r");
  char line[512] = {};
  const bool got = out != nullptr && std::fgets(line, sizeof line, out) != nullptr;
  if (out != nullptr) std::fclose(out);
  if (!got) return {};
  std::string address(line);
  while (!address.empty() && (address.back() == '\n' || address.back() == '\r')) address.pop_back();
  return address;
}

// For EXPECT_EXIT(..., ExitedWithCode(0), ""): points this (child) process at a bus without a
// secret service, runs `check` (which answers a failure description, or empty text when all is
// well) and exits with 0 on success, 1 on failure. A call that hangs ends the child by SIGALRM.
[[noreturn]] inline void run_without_secret_service(NoSecretService where, const std::function<std::string()>& check) {
  alarm(10);
  std::string bus_dir;
  std::string address = "unix:path=/nonexistent/notewick-no-bus";
  if (where == NoSecretService::kBusWithoutService) {
    char dir_template[] = "/tmp/notewick-bus.XXXXXX";
    if (mkdtemp(dir_template) != nullptr) bus_dir = dir_template;
    address = bus_dir.empty() ? std::string{} : start_bus_without_services(bus_dir);
    if (address.empty()) {
      std::fputs("could not start a private dbus-daemon\n", stderr);
      std::_Exit(2);
    }
  }
  setenv("DBUS_SESSION_BUS_ADDRESS", address.c_str(), 1);
  const std::string problem = check();
  if (!bus_dir.empty()) remove_flat_folder(bus_dir);
  if (!problem.empty()) std::fprintf(stderr, "%s\n", problem.c_str());
  std::fflush(stderr);
  std::_Exit(problem.empty() ? 0 : 1);
}

}  // namespace nw::test
