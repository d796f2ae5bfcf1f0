// UModalDialog: the framework's modal window (own native class and tooltip, Return/Enter/Escape,
// a default button, the OK/Cancel row). UStandardDialog: one content view with OK, optional
// Cancel and help. runStandardDialog / runTemplateDialog run one in a call; the skin library
// installs the template hook that builds and describes templates.
#pragma once

#include <cstdint>

#include "framework/base/Text.h"
#include "framework/views/Colors.h"
#include "framework/views/Window.h"

class UControl;
class UHandlerBase;
class UIDescriptionElement;
class UScheme;

class UModalDialog : public UWindow {
  CM_CLASS_NAME(UModalDialog, UWindow)
 public:
  static constexpr const char* kClassName = "QuorvanixModalWindowClass";
  // Any of these style bits: drawn by the skin (no margins, button gap -2).
  static constexpr uint32_t kSkinDrawn = 0x10008200;
  // Key codes the dialog handles.
  static constexpr uint8_t kReturnKey = 4, kEscapeKey = 6, kEnterKey = 19;

  UModalDialog(const URect& frame, int style, const char* title);
  ~UModalDialog() override;
  UModalDialog& operator=(const UModalDialog&) = delete;

  // The style word the window keeps for a caller's style.
  static uint32_t storedStyle(int style);
  // The native window styles of a kept style word.
  static uint32_t nativeStyle(uint32_t style);

  // Forwarded to the window's controller.
  void update(CmObject* sender, int32_t hint) override;
  UScheme* getScheme() const override;
  bool onKeyDown(const UKeyCode& key) override;
  bool canClose() override { return true; }
  // Hides the window and ends its modal run.
  void close() override;
  bool createNativeWindow() override;
  // Runs the controller's modal loop until close; false (nothing run) without a native window
  // or controller.
  virtual bool runModal();
  bool isRunning() const { return running_; }

  // Holds one reference to the button; null clears.
  void setDefaultButton(UControl* button);
  UControl* getDefaultButton() const { return defaultButton_; }
  // The OK (and, unless cancelTag is -2, Cancel) row at the bottom right; okPosition receives
  // the OK button's top-left corner in the dialog.
  void addOkCancelButtons(int okTag, int cancelTag, UPoint* okPosition);
  // A help button for the topic at the bottom left, when the online help is there.
  void addHelpButton(const char* topic);
  // Depth first through the sub-views of root: the first control with that tag, or null.
  static UControl* findControlByTag(UView* root, int tag);
  bool isSkinDrawn() const { return (getStyleFlags() & kSkinDrawn) != 0; }

 protected:
  // A native window of its own with other's frame, style and title; no sub-views, default
  // button or controller.
  UModalDialog(const UModalDialog& other);

 private:
  // The native window and the application scheme made current (the old one kept to restore).
  void openNativeWindow();

  UControl* defaultButton_ = nullptr;
  UScheme* savedScheme_ = nullptr;
  bool running_ = false;
};

class UStandardDialog : public UModalDialog {
  CM_CLASS_NAME(UStandardDialog, UModalDialog)
 public:
  // content: its reference passes to the dialog. controller: a window controller or null.
  UStandardDialog(UView* content, int style, bool withCancel, const char* title,
                  const char* helpTopic, CmObject* controller);
  void update(CmObject* sender, int32_t hint) override;
  int notify(FMessage& message) override;
  bool attachedToWindow(UView* parent) override;
  bool isCancelled() const { return cancelled_; }

 private:
  bool cancelled_ = true;
};

// The window's client area sized to the view's frame plus right and bottom margins, its
// sub-views kept where they are meanwhile.
void fitClientAround(UWindow* window, UView* view, int32_t right, int32_t bottom);

// Runs a dialog for the content view (its reference passes on); true when withCancel is false
// or the dialog was accepted.
bool runStandardDialog(UView* content, int style, bool withCancel, const char* title);

// What the skin says about a template.
struct UDialogTemplateInfo {
  int32_t options = 0;  // 0x1 OK, 0x2 Cancel
  CmText help;
  CmText title;
  int32_t style = 0;
  URect limits;  // empty: none
  bool hasTransparency = false;
  UColor transparency;  // "windowTransparency"
};
// How dialogs reach the skin: a template built for a controller with a wizard (null: the
// default one; a view the caller releases, null when none) and its element's settings (false
// when there is no such template).
struct UDialogTemplates {
  UView* (*build)(const char* name, UHandlerBase* controller, CmObject* wizard) = nullptr;
  bool (*describe)(const char* name, CmObject* wizard, UDialogTemplateInfo& out) = nullptr;
  // The name of the element a built view came from (the controller's viewCreated), or null.
  const char* (*elementName)(UIDescriptionElement* element) = nullptr;
};
void setDialogTemplates(const UDialogTemplates& templates);
const UDialogTemplates& getDialogTemplates();

// Builds the named template for the controller (its object becomes the dialog's controller;
// wizard null: the default one) with the scheme (null: the default
// scheme) current, runs it as a standard dialog and puts the scheme back. False when the
// template cannot be built; else true without Cancel, or when accepted.
bool runTemplateDialog(const char* templateName, UHandlerBase* controller, int style,
                       const char* title, CmObject* wizard, const char* stateName,
                       UScheme* scheme);

// Registers the modal runner of the modal seam.
void registerModalDialogs();
