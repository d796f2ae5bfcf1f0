#include "framework/app/HelpSwitch.h"

#include "framework/base/ModalSeam.h"
#include "framework/controls/OnlineHelp.h"
#include "framework/views/Window.h"
#include "framework/views/values/Value.h"

CM_REGISTER_CLASS(UHelpSwitch, UTextSwitch, 0);

UHelpSwitch::UHelpSwitch() { takeTarget(); }

UHelpSwitch::UHelpSwitch(const URect& frame, const char* title, const char* topic, UBitmap* bitmap)
    : UTextSwitch(frame, bitmap, title ? title : translateText("Help"), kStyle),
      topic_(topic ? topic : "") {
  takeTarget();
}

UHelpSwitch::UHelpSwitch(const UHelpSwitch& other) : UTextSwitch(other), topic_(other.topic_) {
  takeTarget();
}

UHelpSwitch::~UHelpSwitch() {
  UValue* value = getValue();
  if (value && value->getTargetObject() == this) value->setTarget(nullptr, 0, false);
}

void UHelpSwitch::takeTarget() {
  UValue* value = getValue();
  if (!value) return;
  value->setTarget(this, 0, false);
  value->removeDependent(this);
}

void UHelpSwitch::update(CmObject* sender, int32_t hint) {
  UTextSwitch::update(sender, hint);
  UValue* value = getValue();
  if (sender != value || hint != UValue::kHintChanged || !UOnlineHelp::get() ||
      value->getValue() == 0)
    return;
  UOnlineHelp::showTopic(topic_.text());
}

bool UHelpSwitch::attachedToWindow(UView* parent) {
  if (UWindow* window = getWindow()) window->setHelpTopic(topic_.text());
  return UTextSwitch::attachedToWindow(parent);
}

void UHelpSwitch::setTopic(const char* topic) {
  topic_.assign(topic ? topic : "");
  if (UWindow* window = getWindow()) window->setHelpTopic(topic_.text());
}
