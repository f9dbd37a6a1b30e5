/*
 * Judges a local address by the file it resolves to, then turns the judgement into a navigation.
 * JudgeFileAddress sorts by kind and reads the start of a readable regular file to decide its
 * encoding. LocalNavigationFor and TellsWhyItFails work from that result alone and do not touch
 * the file again.
 */
#include "FileJudgement.h"

#include <optional>

#include "LocalFiles.h"

FileJudgement JudgeFileAddress(const std::string& uri) {
  FileJudgement judgement;
  const std::optional<LocalFile> file = ResolveFileAddress(uri);
  if (!file) {
    judgement.Why = LoadFailure::NotLocal;
    return judgement;
  }
  switch (file->Kind) {
    case LocalFileKind::Missing:
      judgement.MayGo = true;
      judgement.Why = LoadFailure::Missing;
      return judgement;
    case LocalFileKind::Special:
    case LocalFileKind::System:
      judgement.Why = LoadFailure::NotADocument;
      return judgement;
    case LocalFileKind::Folder:
      judgement.MayGo = file->Readable;
      // Set for a readable folder too, so Why tells of a refusal only while MayGo is false.
      judgement.Why = LoadFailure::NotPermitted;
      judgement.Encoding = DecideEncoding({}, false);
      return judgement;
    case LocalFileKind::Regular:
      break;
  }
  if (!file->Readable) {
    judgement.Why = LoadFailure::NotPermitted;
    return judgement;
  }
  const std::optional<std::string> bytes = ReadFileStart(file->Path, kEncodingSample);
  if (!bytes) {
    // Swapped for something else since it was resolved.
    judgement.Why = LoadFailure::NotADocument;
    return judgement;
  }
  judgement.MayGo = true;
  judgement.Encoding = DecideEncoding(*bytes, ReadsAsPage(file->Path, *bytes));
  return judgement;
}

LocalNavigation LocalNavigationFor(const FileJudgement& judged, bool guarded, bool theDocument) {
  if (!guarded && !theDocument) return LocalNavigation::Stay;
  if (judged.MayGo) return LocalNavigation::Go;
  switch (judged.Why) {
    case LoadFailure::NotPermitted:
    case LoadFailure::NotADocument:
      return LocalNavigation::Refuse;
    // Of the judgements made above only NotLocal gets here, since Missing has MayGo set.
    default:
      return LocalNavigation::Stay;
  }
}

// Missing is named apart because its MayGo is true, yet the load is bound to fail.
bool TellsWhyItFails(const FileJudgement& judged) { return !judged.MayGo || judged.Why == LoadFailure::Missing; }
