#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Backend.h"
#include "Messages.h"
#include "TComponent.h"
#include "Types.h"

class TCanvas;
class TWinControl;
class WindowPeer;

// Something with bounds on a parent window.
class TControl : public TComponent {
 public:
  explicit TControl(TComponent* owner) : TComponent(owner) {}
  ~TControl() override;
  std::string ClassName() const override { return "TControl"; }

  int Left() const { return left_; }
  int Top() const { return top_; }
  int Width() const { return width_; }
  int Height() const { return height_; }
  TRect BoundsRect() const { return Bounds(left_, top_, width_, height_); }
  virtual void SetBounds(int left, int top, int width, int height);
  bool Visible() const { return visible_; }

  TWinControl* Parent() const { return parent_; }
  void SetParent(TWinControl* parent);

  // Delivers a message to the control's own message handling at once.
  std::intptr_t Perform(unsigned msg, std::intptr_t wparam, std::intptr_t lparam);

  // Asks the parent to repaint the control's area.
  void Invalidate();

  // Input, in the control's own coordinates. Graphic controls receive these
  // from their parent form.
  virtual void MouseDown(TMouseButton, TShiftState, int /*x*/, int /*y*/) {}
  virtual void MouseMove(TShiftState, int /*x*/, int /*y*/) {}
  virtual void MouseUp(TMouseButton, TShiftState, int /*x*/, int /*y*/) {}
  virtual void MouseEnter() {}
  virtual void MouseLeave() {}

  // Scales position and size (and an own font) by multiplier / divisor, as
  // layout scaling asks when the screen's text is taller or shorter than the
  // layout was made for.
  virtual void ChangeScale(int multiplier, int divisor);

  // What assistive technology is told of the control: a role (none: it is
  // not shown to it), a name, and the actions it can ask for.
  virtual std::optional<AccessibleRole> AccessibleRoleOf() const { return std::nullopt; }
  virtual std::string AccessibleName() const { return {}; }
  virtual std::vector<std::string> AccessibleActions() const { return {}; }
  // Carries out an action it asked for; false for one the control does not have.
  virtual bool DoAccessibleAction(const std::string&) { return false; }

  static const ComponentClass& StaticClass();
  const ComponentClass& ClassType() const override { return StaticClass(); }

 protected:
  virtual void WndProc(TMessage& message);

 private:
  int left_ = 0;
  int top_ = 0;
  int width_ = 0;
  int height_ = 0;
  bool visible_ = true;
  bool showHint_ = false;
  bool parentShowHint_ = true;
  std::string hint_;
  TWinControl* parent_ = nullptr;
};

// A control without a native window: its parent paints it on its own surface.
class TGraphicControl : public TControl {
 public:
  using TControl::TControl;
  std::string ClassName() const override { return "TGraphicControl"; }
  // Draws on a canvas whose origin is the control's top-left corner.
  virtual void Paint(TCanvas& canvas) = 0;
};

// A control with a native window of its own; it may hold child controls.
class TWinControl : public TControl {
 public:
  using TControl::TControl;
  ~TWinControl() override;
  std::string ClassName() const override { return "TWinControl"; }

  // Children in stored order: later ones lie above earlier ones.
  const std::vector<TControl*>& Controls() const { return controls_; }

  // The window's handle for the window services; creates the window if needed.
  TWinControl* Handle() {
    HandleNeeded();
    return this;
  }
  // Creates the native window (hidden) if it does not exist yet.
  void HandleNeeded();

  // Destroys the native windows of the children and then its own.
  void ReleaseHandle();

  // Scales itself and its children.
  void ChangeScale(int multiplier, int divisor) override;

  // Repaints part of the control's client area.
  virtual void InvalidateRect(const TRect& rect) = 0;

  // The native top-level window that holds this control's window, once it
  // exists; null before.
  virtual WindowPeer* TopLevelPeer() const;
  // Runs the action once the top-level window is on the screen (at once if it
  // already is; never if the control has no top-level window).
  virtual void WhenShown(std::function<void()> action);

  static const ComponentClass& StaticClass();
  const ComponentClass& ClassType() const override { return StaticClass(); }

 protected:
  virtual void CreateHandle() = 0;
  virtual void DestroyHandle() {}

 private:
  friend class TControl;
  std::vector<TControl*> controls_;
  bool handleAllocated_ = false;
  int tabOrder_ = -1;
};
