// The view factory's seams: the creators that make view classes by name with the construction
// values an element gives (UIViewMaking), the resolver of "ctrl:"/"glob:" value names, the
// application's default control maker and the attacher of a switch's event handlers. Each
// library registers its own through its registration call; an unregistered class gives a plain
// UView (the rectangle, the title as name).
#pragma once

#include <cstdint>

#include "framework/views/Colors.h"
#include "framework/views/Geometry.h"

class CmObject;
class UBitmap;
class UBitmapCollection;
class UHandlerBase;
class UIDescription;
class UIDescriptionElement;
class UValue;
class UView;

// Everything a creator may need; fields a class does not take stay at their defaults.
struct UIViewMaking {
  const char* className = nullptr;
  URect rect;
  int32_t style = 0;
  UValue* value = nullptr;       // the bound value (the creator takes its own reference)
  const char* title = nullptr;   // the title, the text or the name, never null when made
  const char* text = nullptr;    // a second text: help topic, link target, template name...
  const char* text2 = nullptr;   // a third text: the expandable's id
  int32_t number = 0;            // display width, tab width, segment size, header height...
  int32_t parts[3] = {0, 0, 0};  // part selectors (bitmap scroll bar)
  int32_t flags = 0;             // check box radio 0x1 and push 0x4; an image's animation mode
  int32_t justification = -1;    // -1: not given
  UBitmap* bitmap = nullptr;     // the main bitmap (or the slider's handle)
  UBitmap* bitmap2 = nullptr;    // the icon, or the background bitmap
  CmObject* object = nullptr;    // film strip, bitmap font, script, settings, cursor, view
  UBitmapCollection* collection = nullptr;
  UValue* value2 = nullptr;  // blink, maximum, text or mode value
  UPoint offset;
  URect spacing;                          // margins and spacings (x, y, w, h) of layouts, pop-up size
  const UFont* font = nullptr;            // the element's font, when it has one
  const UColor* color = nullptr;          // strip or background colour, when given
  const char* commandCategory = nullptr;  // a switch's "action" command, when given
  const char* commandName = nullptr;
  UIDescriptionElement* element = nullptr;
  UHandlerBase* controller = nullptr;
  UIDescription* description = nullptr;
  UView* between[2] = {nullptr, nullptr};  // the views a separator goes between (not counted)
};

using UIViewCreator = UView* (*)(const UIViewMaking& making);

// Registers (or replaces) the creator of a class; answers the one it replaced (null for none).
// A null creator unregisters.
UIViewCreator registerViewCreator(const char* className, UIViewCreator creator);
UIViewCreator findViewCreator(const char* className);
// The registered creator's view (null when it makes none), or a plain UView when none is
// registered.
UView* makeViewByName(const UIViewMaking& making);
// Registers the creators of the classes this library and the layers below it offer.
void registerViewFactoryCreators();

// The value a "ctrl:"/"glob:" name stands for with a reference for the caller, or null. The
// lists library installs it; answers the one replaced.
using UIValueReferenceResolver = UValue* (*)(const char* name, CmObject* controller);
UIValueReferenceResolver setUIValueReferenceResolver(UIValueReferenceResolver resolver);

// The application's control for a "control" element that names no registered class (none until
// the application installs one); answers the one replaced.
using UIDefaultControlMaker = UView* (*)(UIDescriptionElement* element, UHandlerBase* controller);
UIDefaultControlMaker setUIDefaultControlMaker(UIDefaultControlMaker maker);

// Registers the element's event handlers on a new switch (the skin event handlers install it);
// picture is the switch's animated picture or null. Answers the one replaced.
using UIEventHandlerAttacher = void (*)(UView* view, UIDescriptionElement* element, UBitmap* picture);
UIEventHandlerAttacher setUIEventHandlerAttacher(UIEventHandlerAttacher attacher);
// Whether the switch element has any event attribute.
bool hasUIEventAttributes(const UIDescriptionElement& element);
