// The skin's class registries: view, control and scheme kinds other parts of the program add
// by name. Entries are appended and never removed; lookups take the first entry whose name
// equals the wanted one under the default text comparison.
#pragma once

#include "framework/base/Lists.h"
#include "framework/base/String.h"

class UHandlerBase;
class UIDescriptionElement;
class UScheme;
class UView;

// Makes a view for a skin element and a controller; null makes none.
using UIViewMaker = UView* (*)(UIDescriptionElement* element, UHandlerBase* controller);

class UViewClass : public CmILink {
  CM_CLASS(UViewClass, CmILink)
 public:
  UViewClass(const char* name = nullptr, UIViewMaker maker = nullptr) : name(name), maker(maker) {}
  UViewClass(const UViewClass& other) : CmILink(), name(other.name), maker(other.maker) {}
  CmObject* clone() const override { return new UViewClass(*this); }
  CmString name;
  UIViewMaker maker;
};

class UControlClass : public CmILink {
  CM_CLASS(UControlClass, CmILink)
 public:
  UControlClass(const char* name = nullptr, UIViewMaker maker = nullptr)
      : name(name), maker(maker) {}
  UControlClass(const UControlClass& other) : CmILink(), name(other.name), maker(other.maker) {}
  CmObject* clone() const override { return new UControlClass(*this); }
  CmString name;
  UIViewMaker maker;
};

class USchemeClass : public CmILink {
  CM_CLASS(USchemeClass, CmILink)
 public:
  // Holds one reference to the scheme.
  USchemeClass(const char* name = nullptr, UScheme* scheme = nullptr);
  USchemeClass(const USchemeClass& other);
  ~USchemeClass() override;
  USchemeClass& operator=(const USchemeClass&) = delete;
  CmObject* clone() const override { return new USchemeClass(*this); }
  CmString name;
  UScheme* scheme;
};

void registerViewClass(const char* name, UIViewMaker maker);
void registerControlClass(const char* name, UIViewMaker maker);
// The registry takes its own reference to the scheme.
void registerSchemeClass(const char* name, UScheme* scheme);

// The first entry of that name, or null (also for an empty name).
UViewClass* findViewClass(const char* name);
UControlClass* findControlClass(const char* name);
USchemeClass* findSchemeClassEntry(const char* name);

// Each registry's "changed" flag: set by registration, cleared by whoever reads it.
enum UIClassRegistryKind : int { kUIViewClasses = 0, kUIControlClasses = 1, kUISchemeClasses = 2 };
bool isClassRegistryChanged(UIClassRegistryKind kind);
void clearClassRegistryChanged(UIClassRegistryKind kind);
