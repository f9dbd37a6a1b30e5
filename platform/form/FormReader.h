// Applies a parsed form description to a form: properties in stored order,
// children created by their registered class, fields and event handlers
// bound by name among those the form publishes.
#pragma once

#include "ClassRegistry.h"
#include "FormParser.h"
#include "PublishedMembers.h"

class TComponent;

class TReader {
 public:
  TReader(TComponent& root, const PublishedMembers& published) : root_(root), published_(published) {}

  // Applies the description to the root and creates its children. Every
  // failure is an EReadError that names the line.
  void ReadRoot(const TObjectDescription& description);

 private:
  void ApplyProperties(TComponent& component, const TObjectDescription& description);
  void ReadChild(TComponent& parent, const TObjectDescription& description);

  TComponent& root_;
  const PublishedMembers& published_;
};
