/*
 * Keeps the tree of controls and the native windows that hang on it. A control points to its
 * parent and the parent lists it in controls_; SetParent changes both sides together, so the
 * destructors go through it. Repaint requests go to the parent's InvalidateRect, while window
 * creation asks the parent first and release takes the children first. The class tables at the end
 * of each part let a stored description set properties by name.
 */
#include "TControl.h"

#include <algorithm>

#include "ClassRegistry.h"

TControl::~TControl() { SetParent(nullptr); }

void TControl::SetBounds(int left, int top, int width, int height) {
  // BoundsRect reads the fields, so the old area has to be invalidated before they change and the
  // new one after.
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
  // Appending puts a newly parented control above its siblings.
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

void TControl::ChangeScale(int multiplier, int divisor) {
  // Scaling 120 / 96 turns a left of 8 into 10 and a width of 80 into 100.
  SetBounds(MulDiv(left_, multiplier, divisor), MulDiv(top_, multiplier, divisor),
            MulDiv(width_, multiplier, divisor), MulDiv(height_, multiplier, divisor));
}

void TWinControl::ChangeScale(int multiplier, int divisor) {
  TControl::ChangeScale(multiplier, divisor);
  for (TControl* control : controls_) control->ChangeScale(multiplier, divisor);
}

const ComponentClass& TControl::StaticClass() {
  static const ComponentClass controlClass = [] {
    ComponentClass c("TControl", &TComponent::StaticClass());
    // The position setters change one value, keep the other three and go through the virtual
    // SetBounds, so overrides see them too.
    c.Property<TControl>("Left", [](TControl& t, const TPropValue& v) { t.SetBounds(v.AsInt(), t.top_, t.width_, t.height_); });
    c.Property<TControl>("Top", [](TControl& t, const TPropValue& v) { t.SetBounds(t.left_, v.AsInt(), t.width_, t.height_); });
    c.Property<TControl>("Width", [](TControl& t, const TPropValue& v) { t.SetBounds(t.left_, t.top_, v.AsInt(), t.height_); });
    c.Property<TControl>("Height", [](TControl& t, const TPropValue& v) { t.SetBounds(t.left_, t.top_, t.width_, v.AsInt()); });
    c.Property<TControl>("Visible", [](TControl& t, const TPropValue& v) { t.visible_ = v.AsBool(); });
    c.Property<TControl>("ShowHint", [](TControl& t, const TPropValue& v) { t.showHint_ = v.AsBool(); });
    c.Property<TControl>("ParentShowHint", [](TControl& t, const TPropValue& v) { t.parentShowHint_ = v.AsBool(); });
    c.Property<TControl>("Hint", [](TControl& t, const TPropValue& v) { t.hint_ = v.AsString(); });
    return c;
  }();
  return controlClass;
}

TWinControl::~TWinControl() {
  // Iterates over a copy, since SetParent erases each child from controls_.
  const std::vector<TControl*> children = controls_;
  for (TControl* child : children) child->SetParent(nullptr);
}

void TWinControl::HandleNeeded() {
  if (handleAllocated_) return;
  if (Parent()) Parent()->HandleNeeded();
  // Set before CreateHandle so that a nested request for the handle returns at once; a failure
  // clears it, so a later call can try again.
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

WindowPeer* TWinControl::TopLevelPeer() const { return Parent() ? Parent()->TopLevelPeer() : nullptr; }

void TWinControl::WhenShown(std::function<void()> action) {
  if (Parent()) Parent()->WhenShown(std::move(action));
}

const ComponentClass& TWinControl::StaticClass() {
  static const ComponentClass winControlClass = [] {
    ComponentClass c("TWinControl", &TControl::StaticClass());
    c.Property<TWinControl>("TabOrder", [](TWinControl& t, const TPropValue& v) { t.tabOrder_ = v.AsInt(); });
    return c;
  }();
  return winControlClass;
}
