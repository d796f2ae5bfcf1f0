// ULinkView (a view over a text or picture that opens its address when clicked) and GPrefLink
// (a preference entry that shows such a link); createLinkLabel makes the usual underlined one.
#pragma once

#include "framework/base/Text.h"
#include "framework/lists/Preferences.h"
#include "framework/views/View.h"

class ULinkView : public UView {
  CM_CLASS(ULinkView, UView)
 public:
  static constexpr int kLinkCursor = 4;  // the program's cursor resource over a link

  ULinkView() = default;
  // The address is also the tooltip.
  ULinkView(const URect& frame, const char* address);
  ULinkView(const ULinkView&) = delete;
  ULinkView& operator=(const ULinkView&) = delete;
  CmObject* clone() const override { return nullptr; }

  // With the program's browser and an address: "mailto:" posts "mailTo" with the rest, any other
  // address "openURL"; the click is taken. Otherwise the ordinary handling.
  bool onMouseDown(const UPoint& point) override;
  bool onMouseEnter(const UPoint& point) override;
  bool onMouseLeave(const UPoint& point) override;

  // The text goes to the content view.
  void setContentText(const char* text);
  void setContent(UView* view) { content_ = view; }
  UView* getContent() const { return content_; }  // lent
  const CmText& getAddress() const { return address_; }

  // A label with the title, underlined in the application scheme's link colour and sized to its
  // text, inside a link view of the address fitted to it and attached on all four sides. One
  // reference for the caller.
  static ULinkView* createLinkLabel(const URect& frame, const char* title, const char* address);

 private:
  UView* content_ = nullptr;  // a sub-view
  CmText address_;
};

class GPrefLink : public GPreference {
  CM_CLASS(GPrefLink, GPreference)
 public:
  GPrefLink() = default;
  GPrefLink(const char* title, const char* address);
  GPrefLink(const GPrefLink& other);
  CmObject* clone() const override { return new GPrefLink(*this); }

  // The link label when the title is not empty and an address is set; else null.
  UView* createView(const URect& rect) override;
  bool hasView() const override;
  const CmText& getAddress() const { return address_; }

 private:
  CmText address_;
};

// Registers ULinkView and GPrefLink and the view factory's "ULinkView" creator (title: the
// text, text: the address).
void registerLinkViewClasses();
