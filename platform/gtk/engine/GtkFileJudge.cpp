#include "GtkFileJudge.h"

#include <utility>

namespace {

// Workers at most: as many hung file systems as this hold no more threads.
constexpr int kWorkers = 4;

}  // namespace

// One piece of work: done on a worker, answered once on the UI thread from
// the worker's result or from the deadline, whichever comes first.
struct FileJudge::Job {
  // On the worker.
  std::function<void()> work;
  // On the UI thread: with the result, or with none past the deadline.
  std::function<void(bool done)> answer;
  std::shared_ptr<bool> alive;
  bool answered = false;
  guint deadline = 0;

  void Answer(bool done) {
    if (answered) return;
    answered = true;
    if (deadline) g_source_remove(deadline);
    deadline = 0;
    if (*alive) answer(done);
    answer = nullptr;
  }
};

FileJudge::FileJudge(std::chrono::milliseconds judging, std::chrono::milliseconds serving)
    : judging_(judging),
      serving_(serving),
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
  (*held)->work();
  // Ahead of drawing and the like: a navigation waits for it.
  g_main_context_invoke_full(
      nullptr, G_PRIORITY_HIGH,
      +[](gpointer p) -> gboolean {
        (*static_cast<std::shared_ptr<Job>*>(p))->Answer(true);
        return G_SOURCE_REMOVE;
      },
      held, +[](gpointer p) { delete static_cast<std::shared_ptr<Job>*>(p); });
}

void FileJudge::Run(std::shared_ptr<Job> job, std::chrono::milliseconds deadline) {
  job->alive = alive_;
  job->deadline = g_timeout_add_full(
      G_PRIORITY_DEFAULT, static_cast<guint>(deadline.count()),
      +[](gpointer p) -> gboolean {
        auto& held = *static_cast<std::shared_ptr<Job>*>(p);
        held->deadline = 0;
        held->Answer(false);
        return G_SOURCE_REMOVE;
      },
      new std::shared_ptr<Job>(job), +[](gpointer p) { delete static_cast<std::shared_ptr<Job>*>(p); });
  auto* held = new std::shared_ptr<Job>(job);
  if (!pool_ || !g_thread_pool_push(pool_, held, nullptr)) {
    delete held;
    job->Answer(false);
  }
}

void FileJudge::Judge(const std::string& uri, std::function<void(const FileJudgement&)> done) {
  auto job = std::make_shared<Job>();
  // Shared by the worker and the answer: the answer never reads it before
  // the worker is done with it.
  auto judged = std::make_shared<FileJudgement>();
  job->work = [uri, judged] { *judged = JudgeFileAddress(uri); };
  job->answer = [judged, done = std::move(done)](bool finished) {
    if (finished) return done(*judged);
    FileJudgement none;
    none.Why = LoadFailure::NoAnswer;
    done(none);
  };
  Run(std::move(job), judging_);
}

void FileJudge::Serve(const std::string& uri, std::function<void(const ServedFile&)> done) {
  auto job = std::make_shared<Job>();
  auto served = std::make_shared<ServedFile>();
  job->work = [uri, served] { *served = ServeLocalFile(uri); };
  job->answer = [served, done = std::move(done)](bool finished) {
    if (finished) return done(*served);
    ServedFile none;
    none.Failure = LoadFailure::NoAnswer;
    done(none);
  };
  Run(std::move(job), serving_);
}
