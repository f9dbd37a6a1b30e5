// Local files judged and read away from the UI thread: what a file is, the
// encoding it is to be read in, and its bytes as the engine gets them. A
// file system that hangs (a network or FUSE mount) holds a worker, never the
// window; past the deadline the address counts as one that does not answer.
#pragma once

#include <glib.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include "FileJudgement.h"
#include "ServedFiles.h"

class FileJudge {
 public:
  explicit FileJudge(std::chrono::milliseconds judging = std::chrono::seconds(2),
                     std::chrono::milliseconds serving = std::chrono::seconds(5));
  ~FileJudge();
  FileJudge(const FileJudge&) = delete;
  FileJudge& operator=(const FileJudge&) = delete;

  // Judges the address on a worker; done comes once, on the UI thread, with
  // the judgement or, past the deadline, with NoAnswer. Not after the judge
  // has gone.
  void Judge(const std::string& uri, std::function<void(const FileJudgement&)> done);
  // Reads the address's file for the engine, likewise.
  void Serve(const std::string& uri, std::function<void(const ServedFile&)> done);

 private:
  struct Job;
  void Run(std::shared_ptr<Job> job, std::chrono::milliseconds deadline);
  static void Work(gpointer job, gpointer);
  std::chrono::milliseconds judging_, serving_;
  GThreadPool* pool_ = nullptr;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};
