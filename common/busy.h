#pragma once
// The hourglass cursor and letting window messages through during long
// loops, for code below the user interface (the job model): what they do is
// up to the message interface the program installed.
namespace kesp {

void BeginBusyCursor();
void EndBusyCursor();
// Lets pending window messages through.
void ProcessPendingEvents();

// Hourglass for a scope.
class TBusyCursor {
 public:
  TBusyCursor() { BeginBusyCursor(); }
  ~TBusyCursor() { EndBusyCursor(); }
  TBusyCursor(const TBusyCursor&) = delete;
  TBusyCursor& operator=(const TBusyCursor&) = delete;
};

}  // namespace kesp
