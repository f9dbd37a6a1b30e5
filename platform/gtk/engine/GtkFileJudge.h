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

#include "FileJudgement.h"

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
