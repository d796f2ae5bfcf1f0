// UITemplateDialog: what UIWizard::runTemplateDialog hands to the modal seam: a dialog frame
// holding the built template view inside a margin, with its style, title, first focus view,
// controller and template name. The dialogs layer runs it as a modal dialog window.
#pragma once

#include <cstdint>

#include "framework/base/Text.h"
#include "framework/views/View.h"

class UHandlerBase;

class UITemplateDialog : public UView {
  CM_CLASS(UITemplateDialog, UView)
 public:
  UITemplateDialog(const URect& frame = URect(), int32_t style = 0, const char* title = nullptr);
  UITemplateDialog(const UITemplateDialog& other);
  ~UITemplateDialog() override;
  UITemplateDialog& operator=(const UITemplateDialog&) = delete;
  CmObject* clone() const override { return new UITemplateDialog(*this); }

  // Takes the view (its reference) at (margin, margin) and grows the dialog around it.
  void embedView(UView* view, int32_t margin);
  UView* getContentView() const { return content_; }
  int32_t getStyle() const { return style_; }
  // The view given the focus when the dialog opens (not counted; one of its sub-views).
  void setFocusView(UView* view) { focus_ = view; }
  UView* getFocusView() const { return focus_; }
  // Kept with retainHandler.
  void setController(UHandlerBase* controller);
  UHandlerBase* getController() const { return controller_; }
  void setTemplateName(const char* name) { templateName_.assign(name ? name : ""); }
  const CmText& getTemplateName() const { return templateName_; }

 private:
  int32_t style_ = 0;
  UView* content_ = nullptr;
  UView* focus_ = nullptr;
  UHandlerBase* controller_ = nullptr;
  CmText templateName_;
};
