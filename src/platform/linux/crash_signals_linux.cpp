#include "platform/crash_signals.hpp"

#include <execinfo.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <ctime>
#include <mutex>
#include <thread>

namespace orv::platform {
namespace {

constexpr std::array<KnownCrash, 5> kFatalSignals{{
    {SIGSEGV, "SIGSEGV", "Segmentation fault"},
    {SIGABRT, "SIGABRT", "Aborted"},
    {SIGBUS, "SIGBUS", "Bus error"},
    {SIGFPE, "SIGFPE", "Floating-point exception"},
    {SIGILL, "SIGILL", "Illegal instruction"},
}};

constexpr int kMaxFrames = 64;

// Everything the handler touches is plain static storage: no allocation, no
// locks, only write(), nanosleep() and lock-free atomics inside the handler.
CrashCallback* g_callback = nullptr;
long g_wait_ms = 0;
int g_wake_pipe[2] = {-1, -1};
std::array<struct sigaction, kFatalSignals.size()> g_previous{};
void* g_frames[kMaxFrames];
int g_frame_count = 0;
int g_signal = 0;
std::atomic<bool> g_handling{false};
std::atomic<bool> g_reported{false};

void sleep_ms(long ms) {
  timespec delay{ms / 1000, (ms % 1000) * 1000000L};
  while (nanosleep(&delay, &delay) != 0 && errno == EINTR) {
  }
}

void restore_previous(int number) {
  for (size_t i = 0; i < kFatalSignals.size(); ++i)
    if (kFatalSignals[i].number == number) sigaction(number, &g_previous[i], nullptr);
}

void on_fatal_signal(int number, siginfo_t*, void*) {
  int saved_errno = errno;
  if (!g_handling.exchange(true)) {
    g_signal = number;
    g_frame_count = backtrace(g_frames, kMaxFrames);
    char byte = 1;
    if (write(g_wake_pipe[1], &byte, 1) == 1) {
      for (long waited = 0; waited < g_wait_ms && !g_reported.load(); waited += 10) sleep_ms(10);
    }
  } else {
    // Another thread is already reporting; give it its time before stopping.
    for (long waited = 0; waited < g_wait_ms && !g_reported.load(); waited += 10) sleep_ms(10);
  }
  restore_previous(number);
  errno = saved_errno;
  // Returning re-runs a faulting instruction and abort() raises again, both
  // now under the previous disposition; a raised signal is raised once more.
  raise(number);
}

void watch_for_crash() {
  char byte = 0;
  while (read(g_wake_pipe[0], &byte, 1) < 0 && errno == EINTR) {
  }
  // Frame 0 is the handler itself.
  const auto frames = g_frame_count > 1 ? std::span<void* const>(g_frames + 1, static_cast<size_t>(g_frame_count - 1))
                                        : std::span<void* const>();
  const CrashSignal crash = describe_crash(g_signal, kFatalSignals, frames);
  if (g_callback && *g_callback) (*g_callback)(crash);
  g_reported = true;
}

}  // namespace

Status install_crash_signal_handlers(CrashCallback on_crash, std::chrono::milliseconds wait) {
  static std::mutex mutex;
  static bool installed = false;
  std::lock_guard lock(mutex);
  if (installed) return {};

  if (pipe2(g_wake_pipe, O_CLOEXEC) != 0) return fail("crash handler: pipe failed");
  // The first backtrace() loads the unwinder; doing it here keeps that
  // allocation out of the handler.
  void* warm[1];
  backtrace(warm, 1);

  g_callback = new CrashCallback(std::move(on_crash));  // lives until the process ends
  g_wait_ms = static_cast<long>(wait.count());
  try {
    std::thread(watch_for_crash).detach();
  } catch (const std::system_error&) {
    return fail("crash handler: the watcher thread could not be started");
  }

  // A separate stack so that a stack overflow of this thread still reaches the handler.
  stack_t alternate{};
  alternate.ss_size = 64 * 1024;
  alternate.ss_sp = new char[alternate.ss_size];
  sigaltstack(&alternate, nullptr);

  for (size_t i = 0; i < kFatalSignals.size(); ++i) {
    struct sigaction action {};
    action.sa_sigaction = on_fatal_signal;
    action.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset(&action.sa_mask);
    sigaction(kFatalSignals[i].number, &action, &g_previous[i]);
  }
  installed = true;
  return {};
}

}  // namespace orv::platform
