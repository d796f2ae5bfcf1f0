/*
 * Shows parameter texts on the front panel and keeps them current. A view is built first, then
 * createControl() makes its field and hands it to the page, and then addConnectable() binds a
 * parameter, observes it and fills the field. Later value changes enter through update(), and
 * handleUpdate() reads the text again from the matching bound parameters. The timed variant shares
 * this path but starts blank, and its timer clears the field once changes stop.
 */
#include "editor/TextFields.h"

#include "editor/RhyvexEditor.h"

#include "editor/KgMyViewContainer.h"
#include "editor/PluginMultiPageView.h"
#include "editor/VtlImageControl.h"
#include "editor/toolkit/KgDrawContext.h"
#include "editor/toolkit/KgFrame.h"
#include "editor/toolkit/KgTooltip.h"
#include "engine/content/GraphicalObjects.h"
#include "engine/graph/CompoundModule.h"
#include "engine/kernel/Param.h"
#include "engine/presets/StringParam.h"

KgFontDesc* textFieldFont(int32_t index) {
  // The table is built on every call, so it reads the font pointers as they are at that moment.
  // Index 1 gives fontMedium; -1 or 6 falls outside and gives fontSmall, the same as index 3.
  KgFontDesc* const fonts[] = {fontLarge, fontMedium, fontNormal, fontSmall, fontSmaller, fontSmallest};
  return index >= 0 && index < 6 ? fonts[index] : fontSmall;
}

TextField::TextField(const ViewRect& size, KgControlListener* listener, int32_t tag, int32_t page,
                     GraphicalImage* descriptor, CompoundModule* root, PluginObjView* view)
    : KgParamDisplay(size),
      AGraphicObj(page, size.left, size.top, size.width(), size.height()),
      descriptor_(descriptor),
      view_(view),
      root_(root) {
  // The base constructor takes only the rectangle here, so the listener and tag are stored by
  // hand.
  listener_ = listener;
  tag_ = tag;
  // From here on descriptor_ is never null, so the move methods use it without a test. One passed
  // in is only borrowed and must outlive the field.
  if (!descriptor_) {
    ownDescriptor_ = std::make_unique<GraphicalImage>();
    descriptor_ = ownDescriptor_.get();
    placeDescriptor(*descriptor_, size, page);
  }
  setFont(fontSmall);
  setFontColor(kgcolor::black);
  setTextStyle(1);
}

// Defined here because the header only declares GraphicalImage, and the owning pointer needs the
// complete type to delete it.
TextField::~TextField() = default;

void TextField::setText(const char* text) {
  // Null keeps the current text; clearing the field takes an empty string.
  if (!text) return;
  text_.assign(text);
  if (text_.size() > kMaxText) text_.resize(kMaxText);
  setDirty(true);
}

void TextField::moveTo(int32_t x, int32_t y) {
  ViewRect rect;
  copySize(rect);
  // The offset must be taken before AGraphicObj::setPosition() replaces x_ and y_. Moving from
  // (10, 20) to (15, 18) shifts the rectangle by (5, -2) and keeps its size.
  rect.offset(x - x_, y - y_);
  AGraphicObj::setPosition(x, y);
  setSize(rect, true);
  descriptor_->setX(x);
  descriptor_->setY(y);
}

void TextField::setPosition(int32_t x, int32_t y) {
  // This is the free function, which moves the rectangle, mouse area, page position and descriptor
  // in one go; moveTo() leaves the mouse area alone.
  moveControl(*this, *this, *descriptor_, x, y);
  setDirty(true);
}

void TextField::draw(KgDrawContext* context) {
  drawText(context, text_.c_str(), nullptr);
  setDirty(false);
}

TimeTextField::TimeTextField(const ViewRect& size, KgControlListener* listener, int32_t tag, int32_t page,
                             GraphicalImage* descriptor, CompoundModule* root, PluginObjView* view, int32_t period)
    : TextField(size, listener, tag, page, descriptor, root, view), period_(period) {}

// ---------------------------------------------------------------------------

TextFieldView::TextFieldView(PluginMultiPageView* root, const ViewRect& rect, int32_t tag, CompoundModule* compound,
                             KgMyViewContainer* page, bool showName, int32_t fontIndex, int32_t textStyle,
                             int32_t alignment, GraphicalImage* descriptor, KgBitmap* background, int32_t style)
    : PluginObjView(root, compound, page ? page->pageIndex() : 0),
      rect_(rect),
      tag_(tag),
      style_(style),
      showName_(showName),
      descriptor_(descriptor),
      background_(background),
      fontIndex_(fontIndex),
      textStyle_(textStyle),
      alignment_(alignment),
      pageView_(page) {
  setBounds(rect.left, rect.top, rect.width(), rect.height());
}

TextFieldView::~TextFieldView() {
  // The parameters may outlive the view, so each must drop its pointer to it before the view is
  // gone.
  for (ADspConnectable* c : bound_) c->removeObserver(this);
}

// Virtual so that the timed view can supply its own field type while createControl() stays shared.
// That works only because createControl() runs after construction.
TextField* TextFieldView::makeField() {
  return new TextField(rect_, this, tag_, page_, descriptor_, compound_, this);
}

void TextFieldView::createControl() {
  control_ = makeField();
  control_->setTextStyle(textStyle_);
  control_->setAlignment(alignment_);
  control_->setFont(textFieldFont(fontIndex_));
  if (background_) control_->setBackground(background_);
  if (pageView_) pageView_->addControlView(control_, this);
}

void TextFieldView::setFlag(bool flag) { forwardFlag(flag, control_, control_); }

void TextFieldView::setPosition(int32_t x, int32_t y) { placeControl(control_, x, y); }

void TextFieldView::moveControl(int32_t x, int32_t y) {
  x_ = x;
  y_ = y;
  if (control_) control_->moveTo(x, y);
}

bool TextFieldView::isAt(int32_t x, int32_t y) const {
  // The field's descriptor comes first, since the field makes its own when the view was given
  // none.
  return standsAt(control_ ? control_->descriptor() : descriptor_, x, y);
}

bool TextFieldView::pageShown() const { return root_ && root_->getCurrentPage() == page_; }

bool TextFieldView::addConnectable(ADspConnectable* c) {
  // A refused parameter is neither observed nor registered, so the destructor's loop over bound_
  // covers exactly the observed ones.
  if (!PluginObjView::addConnectable(c)) return false;
  c->addObserver(this);
  // The search starts at the root view's compound if there is one, otherwise at the view's own.
  registerControlPlace(root_ ? root_->compound() : compound_, c, *this,
                       control_ ? control_->descriptor() : descriptor_);
  // Without a control takeText() does nothing, so createControl() has to come first for the text
  // to show at binding.
  if (showsWhenBound()) takeText(c);
  return true;
}

void TextFieldView::takeText(ADspConnectable* c) {
  if (!control_) return;
  if (auto* s = dynamic_cast<StringParam*>(c)) {
    // An empty text leaves the field as it is.
    if (s->getText().empty()) return;
    control_->setText(s->getText().c_str());
    if (KgFrame* frame = control_->frame()) frame->doIdleHook();
    return;
  }
  auto* param = dynamic_cast<ADspParam*>(c);
  if (!param) return;
  // This declares two strings: text, which starts as the name and a space or as empty, and value,
  // which stays empty until formatValue() fills it. Name "Gain" and value "0.5" give "Gain 0.5".
  std::string text = showName_ ? param->getName() + " " : std::string(), value;
  param->formatValue(value, false);
  text += value;
  // Cut before the comparison, as the field stores at most kMaxText characters. An uncut longer
  // text would differ every time and cause a repaint on each update.
  if (text.size() > TextField::kMaxText) text.resize(TextField::kMaxText);
  if (text != control_->text()) control_->setText(text.c_str());
}

void TextFieldView::update(Observable* source, int code) {
  if (code == NotifyCode::ValueChanged) receiveUpdate(source, code);
}

void TextFieldView::handleUpdate(Observable* source, int) {
  // A null source means that all bound parameters are read again.
  for (ADspConnectable* c : bound_)
    if (!source || source == c) takeText(c);
}

// ---------------------------------------------------------------------------

TimeTextFieldView::TimeTextFieldView(PluginMultiPageView* root, const ViewRect& rect, int32_t tag,
                                     CompoundModule* compound, KgMyViewContainer* page, bool showName,
                                     int32_t fontIndex, int32_t textStyle, int32_t alignment,
                                     GraphicalImage* descriptor, KgBitmap* background, int32_t style, int32_t period)
    : TextFieldView(root, rect, tag, compound, page, showName, fontIndex, textStyle, alignment, descriptor,
                    background, style),
      period_(period),
      timer_(new KgGuiTimer(period, this, root && root->editor() ? root->editor()->systemEntries() : nullptr)) {
  timer_->start();
}

TimeTextFieldView::~TimeTextFieldView() {
  // The timer calls back into this view, so it is stopped before the view's reference to it is
  // given up.
  timer_->stop();
  timer_->release();
}

TextField* TimeTextFieldView::makeField() {
  return new TimeTextField(rect_, this, tag_, page_, descriptor_, compound_, this, period_);
}

void TimeTextFieldView::handleUpdate(Observable* source, int code) {
  // Changes on a hidden page are dropped before the flag is set, so they do not count as activity.
  if (!pageShown()) return;
  TextFieldView::handleUpdate(source, code);
  changed_ = true;
}

int TimeTextFieldView::notify(KgBaseObject* sender, const char* message) {
  // The message is compared by address, so a sender has to pass the kMsgTimerFired constant
  // itself. On a hidden page the tick ends here and leaves changed_ as it was.
  if (sender != timer_ || message != kMsgTimerFired || !pageShown()) return 0;
  // The first tick after a change only resets the flag; the next one clears the text. With a
  // period of 1000, a change at 300 survives the tick at 1000 and goes at 2000, so a text stays
  // between one and two periods.
  if (!changed_ && control_) control_->setText("");
  changed_ = false;
  return 1;
}
