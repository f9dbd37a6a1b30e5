// What a local address names for a page, judged on the file itself, and
// what becomes of a navigation there: the rule the engine's module carries
// out, away from the UI thread, for every local load in the view or a frame.
#pragma once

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

// What becomes of a navigation to the local file.
enum class LocalNavigation {
  // It goes on, read in the judgement's encoding where it declares none.
  Go,
  // It goes to the reader's own page that says why it may not be read.
  Refuse,
  // The view stays where it is.
  Stay,
};
// guarded: the page guard is in the web processes (without it pages get no
// local file but the document); theDocument: the address is the document's.
LocalNavigation LocalNavigationFor(const FileJudgement& judged, bool guarded, bool theDocument);

// Whether the judgement is kept to say why the load failed: the file was
// not to be read, or is not there.
bool TellsWhyItFails(const FileJudgement& judged);
