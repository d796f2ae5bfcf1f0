// UMaskWidthValue: the mask width 1..3 shown as the drawn band's width (1, 3, 5).
// CrossHairCursorPreference: edits, stores and loads the cross-hair settings and switches the
// cursor with the key command "Preferences" / "Tools - Use Cross Hair Cursor".
// registerCrossHairCursorPreference: registers that command and the preference as its handler.
#pragma once

#include <cstdint>

#include "framework/base/Object.h"
#include "framework/lists/Preferences.h"
#include "framework/views/values/Handler.h"
#include "framework/views/values/ValueKinds.h"

class CmTextBase;
class FMessage;
class UPoint;
class UView;

class UMaskWidthValue : public UIntValue {
  CM_CLASS_NAME(UMaskWidthValue, UIntValue)
 public:
  UMaskWidthValue() : UIntValue(1, 3) {}
  UMaskWidthValue(const UMaskWidthValue& other) = default;
  CmObject* clone() const override { return new UMaskWidthValue(*this); }
  // 2n - 1.
  void getText(CmTextBase& text) override;
  // A text n sets (n - 1) / 2 + 1; an unreadable text changes nothing.
  void setText(const char* text) override;
};

// No class of its own: it answers as a GPreference named "Cross Hair Cursor".
class CrossHairCursorPreference : public GPreference {
 public:
  static constexpr const char* kCategory = "Preferences";
  static constexpr const char* kCommand = "Tools - Use Cross Hair Cursor";
  static constexpr const char* kDefaultsGroup = "UCrossHairCursor";
  static constexpr const char* kTemplate = "CrossHairCursorPreference";

  enum ValueIndex { kEnabled, kMaskWidth, kMaskColor, kLineColor, kLineStyle, kValueCount };

  // Joins the command manager's handlers.
  CrossHairCursorPreference();
  // Leaves the handlers and releases the editor values.
  ~CrossHairCursorPreference() override;
  CrossHairCursorPreference(const CrossHairCursorPreference&) = delete;
  CrossHairCursorPreference& operator=(const CrossHairCursorPreference&) = delete;
  CmObject* clone() const override { return nullptr; }

  // "Enabled", "MaskWidth", "LineStyle", "UserMaskColor", "UserLineColor": from the editor
  // values that exist, else from the settings.
  bool storeState(FAttributeStore& attributes) override;
  // The same keys into the settings (a missing key leaves its setting), then the editor values.
  bool restoreState(FAttributeStore& attributes) override;
  // The key command, and "ColorCell Selected" of a colour cell: a "UColorSelector" made by
  // name hears "Set Color" ("Color" 0x00RRGGBB), runs through the modal seam and, when
  // confirmed, answers "Get Color" with "Color"; without the class nothing opens.
  int notify(FMessage& message) override;
  virtual void resetEditorValues();
  virtual void applyEditorValues();
  // The skin template built for the editor values with its top-left at point; one reference
  // for the caller; null without the template.
  virtual UView* createEditorView(const UPoint& point);
  virtual bool hasEditorView() const { return true; }
  virtual bool getPath(CmTextBase& path) const;

  void revertPage() override { resetEditorValues(); }
  void applyPage() override { applyEditorValues(); }
  // The template at the rectangle's top-left.
  UView* createView(const URect& rect) override;
  void releaseView() override { setOnPage(false); }
  bool hasView() const override { return hasEditorView(); }
  void save() override { saveDefaults(); }
  void load() override { loadDefaults(); }
  // The group "UCrossHairCursor" of the program's defaults store.
  virtual void saveDefaults();
  virtual void loadDefaults();

  // Each existing editor value from its setting.
  void loadEditorValues();
  // The editor value of that name ("enabled", "maskWidth", "maskColor", "lineColor",
  // "lineStyle"), made on first request with the preference as its target; lent. Null for
  // other names.
  UValue* findValue(const char* name);
  UValue* getValue(ValueIndex index);
  // The value when it was made already; lent.
  UValue* existingValue(ValueIndex index) const { return values_[index]; }
  UHandlerBase* getValueProvider() { return &provider_; }

 private:
  class Provider : public UHandlerBase {
   public:
    explicit Provider(CrossHairCursorPreference& owner) : owner_(owner) {}
    UValue* findValue(const char* name) override { return owner_.findValue(name); }
    CmObject* getObject() override { return &owner_; }

   private:
    CrossHairCursorPreference& owner_;
  };

  // A colour cell's value from the colour selector; nothing while none is registered.
  void selectColor(UValue* value);

  Provider provider_;
  UValue* values_[kValueCount] = {};  // one reference each
};

// Registers the key command "Preferences" / "Tools - Use Cross Hair Cursor" ("Show Cross Hair
// Cursor", no default key) and makes the preference, which handles it. categoryPath ('/'
// separated) is where the preference editor lists it: the preference joins the manager there
// when one exists. Repeating the call changes nothing. The preference belongs to the
// registration (lent).
CrossHairCursorPreference* registerCrossHairCursorPreference(const char* categoryPath);
// Releases the registered preference (end of the run, tests).
void unregisterCrossHairCursorPreference();
