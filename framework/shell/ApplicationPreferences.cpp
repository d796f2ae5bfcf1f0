// GApplication: the preference page entries, the usage profile and its sending.
#include "framework/shell/Application.h"

void GApplication::countAction(const char* /*label*/, const char* /*group*/, int32_t /*count*/) {}

void GApplication::setUsageProfiling(bool on) { usageProfiling_ = on; }

void GApplication::knobModeChanged(int32_t /*mode*/) {}

bool GApplication::loadUsageProfile() { return false; }

bool GApplication::saveUsageProfile() { return false; }

bool GApplication::sendUsageProfile() { return false; }

void GApplication::setUsageProfileObject(CmObject* object) {
  if (usageProfileObject_) usageProfileObject_->release();
  usageProfileObject_ = object;
}

void GApplication::addApplicationPreferences(uint32_t /*flags*/) {}

void GApplication::applyApplicationPreference(UValue* /*value*/, int32_t /*direction*/) {}
