/*
 * Keeps the control tree: bounds, parent links, messages, stored properties and the order in which
 * native windows come and go. Parent and child point at each other with plain pointers, and
 * SetParent changes both sides together. Handles are created from the parent down and released
 * from the children up. A property name that a class does not know is passed to its base class,
 * ending at TComponent.
 */
#include "TControl.h"

#include <algorithm>

#include "FormReader.h"

TControl::~TControl() { SetParent(nullptr); }

void TControl::SetBounds(int left, int top, int width, int height) {
  // The old rectangle is invalidated before the fields change and the new one after, so a control
  // moved from left 0 to left 50 has both places repainted.
  if (parent_ && visible_) Invalidate();
  left_ = left;
  top_ = top;
  width_ = width;
  height_ = height;
  if (parent_ && visible_) Invalidate();
}

void TControl::SetParent(TWinControl* parent) {
  if (parent_ == parent) return;
  if (parent_) {
    auto& list = parent_->controls_;
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
  }
  parent_ = parent;
  if (parent_) parent_->controls_.push_back(this);
}

std::intptr_t TControl::Perform(unsigned msg, std::intptr_t wparam, std::intptr_t lparam) {
  TMessage message{msg, wparam, lparam, 0};
  WndProc(message);
  return message.Result;
}

void TControl::WndProc(TMessage&) {}

void TControl::Invalidate() {
  if (parent_) parent_->InvalidateRect(BoundsRect());
}

bool TControl::SetProperty(const std::string& name, const TPropValue& value, TReader& reader) {
  if (name == "Left") {
    SetBounds(value.AsInt(), top_, width_, height_);
  } else if (name == "Top") {
    SetBounds(left_, value.AsInt(), width_, height_);
  } else if (name == "Width") {
    SetBounds(left_, top_, value.AsInt(), height_);
  } else if (name == "Height") {
    SetBounds(left_, top_, width_, value.AsInt());
  } else if (name == "Visible") {
    visible_ = value.AsBool();
  } else if (name == "ShowHint") {
    showHint_ = value.AsBool();
  } else if (name == "ParentShowHint") {
    parentShowHint_ = value.AsBool();
  } else if (name == "Hint") {
    hint_ = value.AsString();
  } else {
    return TComponent::SetProperty(name, value, reader);
  }
  return true;
}

TWinControl::~TWinControl() {
  // Works on a copy because SetParent(nullptr) erases the child from controls_, which would break
  // a loop over the list itself. The children are detached here, not deleted.
  const std::vector<TControl*> children = controls_;
  for (TControl* child : children) child->SetParent(nullptr);
}

void TWinControl::HandleNeeded() {
  if (handleAllocated_) return;
  if (Parent()) Parent()->HandleNeeded();
  // Set before CreateHandle so that a nested HandleNeeded on this control returns at once. A
  // failure resets it, and a later call can try again.
  handleAllocated_ = true;
  try {
    CreateHandle();
  } catch (...) {
    handleAllocated_ = false;
    throw;
  }
  // Child windows are created with their parent.
  for (TControl* child : controls_) {
    if (auto* window = dynamic_cast<TWinControl*>(child)) window->HandleNeeded();
  }
}

void TWinControl::ReleaseHandle() {
  for (TControl* child : controls_) {
    if (auto* window = dynamic_cast<TWinControl*>(child)) window->ReleaseHandle();
  }
  if (handleAllocated_) DestroyHandle();
  handleAllocated_ = false;
}

bool TWinControl::SetProperty(const std::string& name, const TPropValue& value, TReader& reader) {
  if (name == "TabOrder") {
    tabOrder_ = value.AsInt();
    return true;
  }
  return TControl::SetProperty(name, value, reader);
}
