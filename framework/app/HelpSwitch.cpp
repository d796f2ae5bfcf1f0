/*
 * Ties a switch to the online help: construction makes it its value's target, an update that
 * counts as a help press shows the stored topic, and attaching it passes that topic to the window.
 */
#include "framework/app/HelpSwitch.h"

#include "framework/base/MetaClass.h"
#include "framework/base/ModalSeam.h"
#include "framework/controls/OnlineHelp.h"
#include "framework/views/Window.h"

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

// Gives up the role taken in the constructors, so the value is not left with a destroyed target.
UHelpSwitch::~UHelpSwitch() { dropHelpValueTarget(this); }

void UHelpSwitch::takeTarget() { takeHelpValueTarget(this); }

void UHelpSwitch::update(CmObject* sender, int32_t hint) {
  UTextSwitch::update(sender, hint);
  if (isHelpPress(this, sender, hint)) UOnlineHelp::showTopic(topic_.text());
}

bool UHelpSwitch::attachedToWindow(UView* parent) {
  // A topic set while there was no window was merely stored, so it is passed on here.
  if (UWindow* window = getWindow()) window->setHelpTopic(topic_.text());
  return UTextSwitch::attachedToWindow(parent);
}

void UHelpSwitch::setTopic(const char* topic) {
  topic_.assign(topic ? topic : "");
  if (UWindow* window = getWindow()) window->setHelpTopic(topic_.text());
}
