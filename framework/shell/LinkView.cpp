/*
 * Shows a text as a link and hands its address to the program's browser object on a click. The
 * preference entry and the view factory's creator both end in createLinkLabel, which wraps a label
 * in a ULinkView. registerLinkViewClasses must run before the factory can make such a view by
 * name.
 */
#include "framework/shell/LinkView.h"

#include <cstring>

#include "framework/base/MetaClass.h"
#include "framework/controls/Label.h"
#include "framework/shell/Openers.h"
#include "framework/skin/ViewFactory.h"
#include "framework/views/Colors.h"
#include "framework/views/Cursor.h"
#include "framework/views/Scheme.h"

CM_REGISTER_CLASS(ULinkView, UView, 0);
CM_REGISTER_CLASS(GPrefLink, GPreference, 0);

namespace {
constexpr int kLinkColorEntry = 35;
constexpr char kMailPrefix[] = "mailto:";
}  // namespace

ULinkView::ULinkView(const URect& frame, const char* address) : UView(frame, nullptr) {
  address_.assign(address);
  setTooltip(address);
}

bool ULinkView::onMouseDown(const UPoint& point) {
  GHTMLBrowser* browser = GHTMLBrowser::get();
  if (!browser || address_.isEmpty()) return UView::onMouseDown(point);
  const char* address = address_.text();
  const size_t prefix = std::strlen(kMailPrefix);
  // The comparison respects case and the prefix is cut off: "mailto:a" posts "a" as mail, while
  // "MAILTO:a" goes out whole as an ordinary address.
  if (std::strncmp(address, kMailPrefix, prefix) == 0)
    browser->postMailTo(address + prefix);
  else
    browser->postOpenURL(address);
  return true;
}

bool ULinkView::onMouseEnter(const UPoint& /*point*/) {
  setCursorShape(getResourceCursor(kLinkCursor));
  return true;
}

bool ULinkView::onMouseLeave(const UPoint& /*point*/) {
  setCursorShape(nullptr);
  return true;
}

void ULinkView::setContentText(const char* text) {
  if (content_) content_->setName(text);
}

ULinkView* ULinkView::createLinkLabel(const URect& frame, const char* title, const char* address) {
  // The label's frame has only a size, no position, because it will lie inside the link view,
  // which carries the place given by the caller.
  auto* label = new ULabel(URect(frame.getWidth(), frame.getHeight()), title, ULabel::kLeft,
                           ULabel::kAutoSize);
  UFont font(label->getFont());
  if (UScheme* scheme = UScheme::getApplicationScheme())
    font.setColor(scheme->getBrushColor(kLinkColorEntry));
  font.addStyle(UFont::kUnderline);
  label->setFont(font);
  // The label is fitted first, with its final font, because the link view then takes its own size
  // from it.
  label->fitToSubViews(0, 0);
  auto* link = new ULinkView(frame, address);
  link->addSubView(label);  // takes the reference over
  link->setContent(label);
  link->fitToSubViews(0, 0);
  link->setAttachment(UView::kAttachMask);
  return link;
}

GPrefLink::GPrefLink(const char* title, const char* address) : GPreference(title) {
  address_.assign(address);
}

GPrefLink::GPrefLink(const GPrefLink& other) : GPreference(other) { address_ = other.address_; }

bool GPrefLink::hasView() const { return !getName().isEmpty() && !address_.isEmpty(); }

UView* GPrefLink::createView(const URect& rect) {
  // Title and address are both present here, as hasView has refused an entry lacking either.
  if (!hasView()) return nullptr;
  return ULinkView::createLinkLabel(rect, getName().text(), address_.text());
}

namespace {
UView* makeLinkView(const UIViewMaking& making) {
  return ULinkView::createLinkLabel(making.rect, making.title, making.text);
}
}  // namespace

void registerLinkViewClasses() {
  CmClassRegistry::registerClasses({&ULinkView::kMetaClass, &GPrefLink::kMetaClass});
  registerViewCreator("ULinkView", &makeLinkView);
}
