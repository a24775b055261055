#pragma once
// A modal window that no test answers fails the running test once it has waited the limit, naming the
// window, and is closed, so that the test goes on instead of waiting for the run's time-out. Windows a
// TShownWatcher (ModalAnswers.h) has handed to its answer are left to it while the answer runs;
// one still open after its answer is watched again.
namespace kvtest {

inline constexpr int kUnansweredModalMs = 30000;

// The limit from now on (the shared test main starts the watch with kUnansweredModalMs).
void SetUnansweredModalLimit(int ms);

// Marks a window as taken by a test's answer, so that the watch leaves it alone.
inline constexpr const char *kAnsweredProperty = "kvtestAnswered";

} // namespace kvtest
