// The process the desktop starts: it starts the supervisor, hands the
// addresses the reader gives it to the desktop's programs (which it starts
// beside the supervisor rather than below it, with the user's own
// environment, so that they outlive the program), passes termination
// signals on, and ends with the supervisor. Should the supervisor be killed
// outright, the launcher tidies in its place what the supervisor told it of.
#pragma once

#include <signal.h>

#include <optional>
#include <string>
#include <vector>

#include "Descriptor.h"
#include "OwnFiles.h"

// The signals the launcher and the supervisor take through a descriptor: the
// termination signals they pass on, and their children's ends.
sigset_t HandledSignals();

// What the supervisor tells the launcher, each a message of its own: the
// reader it has started, a file of the program's it has noted in the runtime
// folder, a folder it has made (its private folder, a reader's scratch
// folder), and that it has tidied what it noted. It never waits to say so:
// a note the launcher cannot take at once is dropped, and the launcher then
// tidies less, never more.
class LauncherNotes {
 public:
  explicit LauncherNotes(int socket) : socket_(socket) {}
  void Reader(pid_t pid) const;
  void Held(const NotedFile& file) const;
  void Made(const NotedFile& folder) const;
  void Tidied() const;
  // In a process that is to say nothing.
  void Close();

 private:
  void Say(const std::string& note) const;
  int socket_;
};

class Launcher {
 public:
  // signals: blocked already, taken through a descriptor from now on.
  // saidNoBus: the programs it starts are to be told of no bus.
  Launcher(const sigset_t& signals, bool saidNoBus);
  ~Launcher();
  Launcher(const Launcher&) = delete;
  Launcher& operator=(const Launcher&) = delete;

  // Whether it could be set up; without it the reader runs alone.
  bool Ready() const { return signals_ && addresses_ && notes_; }
  // In the supervisor: closes the launcher's own ends, and gives the ends
  // that the readers send addresses through and the supervisor its notes.
  int LeaveToSupervisor();
  int SupervisorsNotes() const { return notes_->other.Get(); }
  // Runs until the supervisor has ended; the status to exit with.
  int Run(pid_t supervisor);

 private:
  void PassSignals(pid_t to);
  void HandOverAddresses();
  void ReadNotes();
  void TidyInTheSupervisorsPlace();
  bool WaitForTheOrphanedReader();

  bool saidNoBus_;
  Descriptor signals_;
  std::optional<SocketPair> addresses_, notes_;
  std::optional<RuntimeFolderTidy> runtime_;
  std::vector<NotedFile> made_;
  pid_t reader_ = 0;
};
