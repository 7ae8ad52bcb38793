// Fatal faults on Windows: the process's unhandled-exception filter for the
// hardware faults (an access violation; a null write the compiler can prove
// becomes a trap, an illegal instruction), and the SIGABRT handler of the C
// runtime for abort(). Only a fault that no handler of the faulting thread
// took reaches the filter: the system's own code, shell extensions and
// injected hooks raise and handle access violations of their own, and those
// are no crash. The faulting thread wakes a helper thread, which builds the
// report and runs the callback; the faulting thread waits for it at most
// `wait`, then hands the fault to the filter that was there before (the C
// runtime's) and the process ends.
#include <windows.h>

#include <array>
#include <atomic>
#include <csignal>
#include <mutex>
#include <thread>

#include "platform/crash_signals.hpp"

namespace orv::platform {

namespace {

constexpr int code(DWORD exception) { return static_cast<int>(exception); }

// Exception codes, and SIGABRT for abort(), which none of them equals.
constexpr std::array<KnownCrash, 9> kFatalFaults{{
    {code(EXCEPTION_ACCESS_VIOLATION), "EXCEPTION_ACCESS_VIOLATION", "Access violation"},
    {code(EXCEPTION_ILLEGAL_INSTRUCTION), "EXCEPTION_ILLEGAL_INSTRUCTION", "Illegal instruction"},
    {code(EXCEPTION_PRIV_INSTRUCTION), "EXCEPTION_PRIV_INSTRUCTION", "Privileged instruction"},
    {code(EXCEPTION_STACK_OVERFLOW), "EXCEPTION_STACK_OVERFLOW", "Stack overflow"},
    {code(EXCEPTION_INT_DIVIDE_BY_ZERO), "EXCEPTION_INT_DIVIDE_BY_ZERO", "Integer division by zero"},
    {code(EXCEPTION_IN_PAGE_ERROR), "EXCEPTION_IN_PAGE_ERROR", "In-page error"},
    {code(EXCEPTION_ARRAY_BOUNDS_EXCEEDED), "EXCEPTION_ARRAY_BOUNDS_EXCEEDED", "Array bounds exceeded"},
    {code(STATUS_HEAP_CORRUPTION), "STATUS_HEAP_CORRUPTION", "Heap corruption"},
    {SIGABRT, "SIGABRT", "Aborted"},
}};

constexpr USHORT kMaxFrames = 62;  // CaptureStackBackTrace's limit on older systems

// Static storage only: the faulting thread allocates nothing.
CrashCallback* g_callback = nullptr;
DWORD g_wait_ms = 0;
HANDLE g_wake = nullptr;
HANDLE g_reported = nullptr;
int g_fault = 0;
void* g_frames[kMaxFrames + 1];
USHORT g_frame_count = 0;
std::atomic<bool> g_handling{false};
LPTOP_LEVEL_EXCEPTION_FILTER g_previous_filter = nullptr;

bool fatal_fault(DWORD code) {
  for (const auto& fault : kFatalFaults)
    if (fault.number != SIGABRT && static_cast<DWORD>(fault.number) == code) return true;
  return false;
}

// Runs on the faulting thread.
void report_and_wait(int fault, void* fault_address) {
  if (!g_handling.exchange(true)) {
    g_fault = fault;
    USHORT count = 0;
    if (fault_address) g_frames[count++] = fault_address;
    count = static_cast<USHORT>(count + ::CaptureStackBackTrace(1, kMaxFrames, g_frames + count, nullptr));
    g_frame_count = count;
    ::SetEvent(g_wake);
  }
  // A second faulting thread waits for the first one's report as well.
  ::WaitForSingleObject(g_reported, g_wait_ms);
}

LONG WINAPI on_unhandled_exception(EXCEPTION_POINTERS* pointers) {
  const EXCEPTION_RECORD* record = pointers->ExceptionRecord;
  if (fatal_fault(record->ExceptionCode))
    report_and_wait(static_cast<int>(record->ExceptionCode), record->ExceptionAddress);
  if (g_previous_filter) return g_previous_filter(pointers);
  return EXCEPTION_CONTINUE_SEARCH;
}

void on_abort(int) {
  report_and_wait(SIGABRT, nullptr);
  std::signal(SIGABRT, SIG_DFL);
  std::raise(SIGABRT);
}

void watch_for_crash() {
  ::WaitForSingleObject(g_wake, INFINITE);
  const CrashSignal crash = describe_crash(g_fault, kFatalFaults, std::span<void* const>(g_frames, g_frame_count));
  if (g_callback && *g_callback) (*g_callback)(crash);
  ::SetEvent(g_reported);
}

}  // namespace

Status install_crash_signal_handlers(CrashCallback on_crash, std::chrono::milliseconds wait) {
  static std::mutex mutex;
  static bool installed = false;
  std::lock_guard lock(mutex);
  if (installed) return {};

  g_wake = ::CreateEventW(nullptr, FALSE, FALSE, nullptr);
  g_reported = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
  if (!g_wake || !g_reported) return fail("crash handler: events could not be created");
  g_callback = new CrashCallback(std::move(on_crash));  // lives until the process ends
  g_wait_ms = static_cast<DWORD>(wait.count());
  try {
    std::thread(watch_for_crash).detach();
  } catch (const std::system_error&) {
    return fail("crash handler: the watcher thread could not be started");
  }
  // Room for the filter on this thread after a stack overflow.
  ULONG guarantee = 64 * 1024;
  ::SetThreadStackGuarantee(&guarantee);
  g_previous_filter = ::SetUnhandledExceptionFilter(on_unhandled_exception);
  std::signal(SIGABRT, on_abort);
  installed = true;
  return {};
}

}  // namespace orv::platform
