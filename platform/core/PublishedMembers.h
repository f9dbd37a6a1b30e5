// What a form class publishes by name for its stored description to bind:
// its event handlers and the fields that refer to its child controls.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <variant>

#include "Exceptions.h"
#include "TPropValue.h"
#include "Types.h"

class TComponent;

class PublishedMembers {
 public:
  using Method = std::variant<TNotifyEvent, TMouseEvent, TCloseEvent>;

  template <class Form>
  void AddMethod(const std::string& name, Form* self, void (Form::*method)(TObject*)) {
    methods_[name] = TNotifyEvent([self, method](TObject* sender) { (self->*method)(sender); });
  }
  template <class Form>
  void AddMethod(const std::string& name, Form* self,
                 void (Form::*method)(TObject*, TMouseButton, TShiftState, int, int)) {
    methods_[name] = TMouseEvent([self, method](TObject* s, TMouseButton b, TShiftState sh, int x, int y) {
      (self->*method)(s, b, sh, x, y);
    });
  }
  template <class Form>
  void AddMethod(const std::string& name, Form* self, void (Form::*method)(TObject*, TCloseAction&)) {
    methods_[name] = TCloseEvent([self, method](TObject* s, TCloseAction& a) { (self->*method)(s, a); });
  }
  // The field takes the component of that name when the component is of its
  // class (or derived from it).
  template <class Control>
  void AddField(const std::string& name, Control*& field) {
    fields_[name] = [&field](TComponent* component) {
      field = dynamic_cast<Control*>(component);
      return field != nullptr;
    };
  }

  const Method* FindMethod(const std::string& name) const {
    const auto it = methods_.find(name);
    return it == methods_.end() ? nullptr : &it->second;
  }
  // The handlers that event properties name. Each raises EReadError when
  // there is none of that name or when it is of another event type.
  TNotifyEvent NotifyMethod(const TPropValue& value) const { return Find<TNotifyEvent>(value, "notify handler"); }
  TMouseEvent MouseMethod(const TPropValue& value) const { return Find<TMouseEvent>(value, "mouse handler"); }
  TCloseEvent CloseMethod(const TPropValue& value) const { return Find<TCloseEvent>(value, "close handler"); }

  // Sets the field of that name, if there is one; false when the component
  // is of another class than the field's.
  bool BindField(const std::string& name, TComponent* component) const {
    const auto it = fields_.find(name);
    return it == fields_.end() || it->second(component);
  }

 private:
  template <class Event>
  Event Find(const TPropValue& value, const char* kind) const {
    const Method* method = FindMethod(value.AsIdent());
    if (!method) throw EReadError("handler " + value.text + " not found");
    const Event* event = std::get_if<Event>(method);
    if (!event) throw EReadError("handler " + value.text + " is not a " + kind);
    return *event;
  }

  std::map<std::string, Method> methods_;
  std::map<std::string, std::function<bool(TComponent*)>> fields_;
};
