#pragma once

#include <string>

// Root of the class hierarchy: every component and every object passed as an
// event's sender is one.
class TObject {
 public:
  TObject() = default;
  TObject(const TObject&) = delete;
  TObject& operator=(const TObject&) = delete;
  virtual ~TObject() = default;

  virtual std::string ClassName() const { return "TObject"; }
};
