// The stored "Font.<sub>" properties of a class with a font.
#pragma once

#include "ClassRegistry.h"
#include "TFont.h"

template <class Class>
void AddFontProperties(ComponentClass& componentClass, TFont Class::*font) {
  for (const char* sub : {"Charset", "Color", "Height", "Name", "Style"}) {
    componentClass.Property<Class>(std::string("Font.") + sub, [font, sub](Class& c, const TPropValue& v) {
      SetFontProperty(c.*font, sub, v);
    });
  }
}
