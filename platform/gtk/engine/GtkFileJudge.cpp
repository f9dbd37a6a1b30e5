#include "GtkFileJudge.h"

#include <optional>
#include <utility>


namespace {

// Workers at most: as many hung file systems as this hold no more threads.
constexpr int kWorkers = 4;

}  // namespace

// One address being judged: its answer is given once, on the UI thread, from
// the worker's result or from the deadline, whichever comes first.
struct FileJudge::Job {
  std::string uri;
  std::function<void(const FileJudgement&)> done;
  std::shared_ptr<bool> alive;
  bool answered = false;
  guint deadline = 0;
  FileJudgement judgement;

  // On the UI thread.
  void Answer(const FileJudgement& result) {
    if (answered) return;
    answered = true;
    if (deadline) g_source_remove(deadline);
    deadline = 0;
    if (*alive) done(result);
    done = nullptr;
  }
};

FileJudge::FileJudge(std::chrono::milliseconds deadline)
    : deadline_(deadline),
      pool_(g_thread_pool_new_full(
          &FileJudge::Work, nullptr, +[](gpointer p) { delete static_cast<std::shared_ptr<Job>*>(p); }, kWorkers,
          FALSE, nullptr)) {}

FileJudge::~FileJudge() {
  *alive_ = false;
  // Workers still held by a file system finish on their own; what they
  // answer is dropped.
  if (pool_) g_thread_pool_free(pool_, TRUE, FALSE);
}

void FileJudge::Work(gpointer data, gpointer) {
  auto* held = static_cast<std::shared_ptr<Job>*>(data);
  (*held)->judgement = JudgeFileAddress((*held)->uri);
  // Ahead of drawing and the like: a navigation waits for it.
  g_main_context_invoke_full(
      nullptr, G_PRIORITY_HIGH,
      +[](gpointer p) -> gboolean {
        auto& job = *static_cast<std::shared_ptr<Job>*>(p);
        job->Answer(job->judgement);
        return G_SOURCE_REMOVE;
      },
      held, +[](gpointer p) { delete static_cast<std::shared_ptr<Job>*>(p); });
}

void FileJudge::Judge(const std::string& uri, std::function<void(const FileJudgement&)> done) {
  auto job = std::make_shared<Job>();
  job->uri = uri;
  job->done = std::move(done);
  job->alive = alive_;
  job->deadline = g_timeout_add_full(
      G_PRIORITY_DEFAULT, static_cast<guint>(deadline_.count()),
      +[](gpointer p) -> gboolean {
        auto& held = *static_cast<std::shared_ptr<Job>*>(p);
        held->deadline = 0;
        FileJudgement none;
        none.Why = LoadFailure::NoAnswer;
        held->Answer(none);
        return G_SOURCE_REMOVE;
      },
      new std::shared_ptr<Job>(job), +[](gpointer p) { delete static_cast<std::shared_ptr<Job>*>(p); });
  auto* held = new std::shared_ptr<Job>(job);
  if (!pool_ || !g_thread_pool_push(pool_, held, nullptr)) {
    delete held;
    job->Answer(FileJudgement{});
  }
}
