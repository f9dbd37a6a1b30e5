// Local addresses judged away from the UI thread: what the file is, and the
// encoding it is to be read in. A file system that hangs (a network or FUSE
// mount) holds a worker, never the window; past the deadline the address
// counts as one that does not answer.
#pragma once

#include <glib.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include "FailurePages.h"
#include "PageEncoding.h"

struct FileJudgement {
  // Whether the page may go there: a file to read, or nothing at all (the
  // engine's failure then tells it); otherwise why not.
  bool MayGo = false;
  LoadFailure Why = LoadFailure::Unreadable;
  // For a file that may be read: the encoding it is read in where it
  // declares none.
  PageEncoding Encoding;
};

// What the address names, judged here and now: the file resolved, then
// opened without blocking and its first bytes read from the descriptor that
// was checked.
FileJudgement JudgeFileAddress(const std::string& uri);

class FileJudge {
 public:
  explicit FileJudge(std::chrono::milliseconds deadline = std::chrono::seconds(2));
  ~FileJudge();
  FileJudge(const FileJudge&) = delete;
  FileJudge& operator=(const FileJudge&) = delete;

  // Judges the address on a worker; done comes once, on the UI thread, with
  // the judgement or, past the deadline, with NoAnswer. Not after the judge
  // has gone.
  void Judge(const std::string& uri, std::function<void(const FileJudgement&)> done);

 private:
  struct Job;
  static void Work(gpointer job, gpointer);
  std::chrono::milliseconds deadline_;
  GThreadPool* pool_ = nullptr;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};
