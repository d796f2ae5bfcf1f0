// GApplication: the preference page entries, the usage profile and its sending.
#include "framework/shell/ApplicationPreferences.h"

#include <cctype>
#include <cmath>
#include <cstring>
#include <limits>

#include "framework/app/ActionProcessor.h"
#include "framework/base/Locks.h"
#include "framework/base/MetaClass.h"
#include "framework/base/ModalSeam.h"
#include "framework/io/FileSystem.h"
#include "framework/io/Path.h"
#include "framework/io/SettingsFile.h"
#include "framework/lists/Preferences.h"
#include "framework/shell/Application.h"
#include "framework/shell/LinkView.h"
#include "framework/shell/Openers.h"
#include "framework/shell/UsageProfile.h"
#include "framework/views/Controller.h"
#include "framework/views/KnobMode.h"
#include "framework/views/values/StringListValue.h"

CM_REGISTER_CLASS(GMaxUndoValue, UIntValue, 0);

namespace {

constexpr char kSettingsGroup[] = "GApplication";

// The process-wide lock of countAction, made on first use.
FLock& usageLock() {
  static FLock lock("FLock");
  return lock;
}

GApplication* application() { return GApplication::get(); }

GPreferenceValue* addEntry(GPreferenceValue* preference, const char* const* path,
                           const char* sortKey) {
  GPreferenceManager* manager = GPreferenceManager::get();
  if (!manager) {
    preference->release();
    return nullptr;
  }
  return manager->addPreference(preference, path, sortKey) ? preference : nullptr;
}

UStringListValue* listOf(std::initializer_list<const char*> texts) {
  auto* value = new UStringListValue;
  for (const char* text : texts) value->addString(translateText(text));
  return value;
}

GPreferenceValue* makeEntry(int32_t kind, const char* title, int32_t tag, UValue* value,
                            const char* unit = nullptr) {
  auto* preference = new GPreferenceValue(kind, translateText(title),
                                          &GApplication::applyApplicationPreference, tag, value);
  if (unit) preference->setUnitText(unit);
  return preference;
}

// The full path of the settings file N.xml in the user settings folder (a new path the caller
// owns), or null.
FNPath* userSettingsPath(const char* name) {
  auto* path = new FNPath(FPath::kFile);
  path->setName(name);
  if (!path->setLocation(1, nullptr, true)) {
    path->release();
    return nullptr;
  }
  path->setFileType(settingsXmlFileType());
  path->applyFileTypeExtension(false);
  return path;
}

}  // namespace

// ---- GMaxUndoValue

void GMaxUndoValue::getText(CmTextBase& text) {
  if (getValue() >= getMax())
    text.assign("oo");
  else
    UIntValue::getText(text);
}

void GMaxUndoValue::setText(const char* text) {
  if (!text || !std::isdigit(static_cast<unsigned char>(*text)))
    setValue(getMax());
  else
    UIntValue::setText(text);
}

void registerApplicationPreferenceClasses() {
  CmClassRegistry::registerClasses({&GMaxUndoValue::kMetaClass});
}

// ---- Usage profile

void GApplication::countAction(const char* label, const char* group, int32_t count) {
  if (!usageProfiling_ || !label || !group || !*label || !*group || count <= 0) return;
  const uint32_t key = UsageProfile::makeKey(label, group);
  FLockHold hold(usageLock());
  for (auto* node = usageProfile_.getHead(); node; node = node->next) {
    auto* record = static_cast<UsageProfile*>(node->element);
    if (!record->matches(key, label, group)) continue;
    // A sum that would overflow keeps the old count.
    if (record->count <= std::numeric_limits<int32_t>::max() - count) record->count += count;
    return;
  }
  usageProfile_.append(new UsageProfile(label, group, count));
}

void GApplication::setUsageProfiling(bool on) { usageProfiling_ = on; }

void GApplication::knobModeChanged(int32_t /*mode*/) {}

bool GApplication::loadUsageProfile() {
  if (!usageProfiling_) return false;
  FStream* stream = openSettingsFileForRead(kUsageProfileFile);
  if (!stream) return false;
  CmLinkedList loaded;
  loaded.setOwnership(CmContainer::kOwning);
  UsageProfiler profiler(&loaded, getAppName().text(), getVersion().text());
  const bool read = readUsageProfileStream(stream, profiler) == kUsageProfileRead;
  FNFileSystem::instance().closeStream(stream);
  if (!read) return false;
  FLockHold hold(usageLock());
  usageProfile_.removeAll();
  while (CmObject* record = loaded.removeFirst()) usageProfile_.append(record);
  return true;
}

bool GApplication::saveUsageProfile() {
  if (!usageProfiling_) return false;
  UsageProfiler profiler(&usageProfile_, getAppName().text(), getVersion().text());
  FLockHold hold(usageLock());
  return saveSettingsFile(kUsageProfileFile, kUsageProfileRoot, &profiler, false);
}

bool GApplication::sendUsageProfile() {
  GHTMLBrowser* browser = GHTMLBrowser::get();
  if (!browser) return false;
  int64_t total = 0;
  int32_t records = 0;
  {
    FLockHold hold(usageLock());
    for (auto* node = usageProfile_.getHead(); node; node = node->next) {
      total += static_cast<UsageProfile*>(node->element)->count;
      ++records;
    }
  }
  if (records < kMinimumUsageRecords || total < kMinimumUsageActions) {
    char text[200];
    std::snprintf(text, sizeof text,
                  translateText("Too few actions, yet (less than %d). Continue working with the "
                                "program and try again later."),
                  kMinimumUsageActions);
    FModalSeam::instance().askAlert(text, nullptr, nullptr, nullptr, nullptr);
    return false;
  }
  // The sent file is written in one step (an earlier one stays whole on failure); the list is
  // cleared only once it is.
  {
    UsageProfiler profiler(&usageProfile_, getAppName().text(), getVersion().text());
    FLockHold hold(usageLock());
    if (!saveSettingsFile(kSentUsageProfileFile, kUsageProfileRoot, &profiler, false))
      return false;
    usageProfile_.removeAll();
  }
  deleteSettingsFile(kUsageProfileFile);
  FNPath* sent = userSettingsPath(kSentUsageProfileFile);
  if (!sent) return false;
  CmLinkedList attachments;
  attachments.setOwnership(CmContainer::kOwning);
  attachments.append(sent);
  return browser->sendMail(kUsageReportMailbox, getAppName().text(), "", &attachments);
}

void GApplication::setUsageProfileObject(CmObject* object) {
  if (usageProfileObject_) usageProfileObject_->release();
  usageProfileObject_ = object;
}

// ---- Preference entries

void GApplication::addApplicationPreferences(uint32_t flags) {
  if (!GPreferenceManager::get()) return;
  const char* general[] = {translateText("General"), nullptr};
  const char* editing[] = {translateText("Editing"), nullptr};
  const char* controls[] = {translateText("Editing"), translateText("Controls"), nullptr};

  if (flags & kPrefKnobMode) {
    GPreferenceValue* entry = makeEntry(GPreferenceValue::kOptionMenu, "Knob Mode", kTagKnobMode,
                                        listOf({"Circular", "Relative Circular", "Linear"}));
    entry->bind(kSettingsGroup, "Knob Mode");
    addEntry(entry, controls, "z Controls");
  }
  if (flags & kPrefSliderMode) {
    GPreferenceValue* entry =
        makeEntry(GPreferenceValue::kOptionMenu, "Slider Mode", kTagSliderMode,
                  listOf({"Jump", "Touch", "Ramp", "Relative"}));
    entry->bind(kSettingsGroup, "Slider Mode");
    addEntry(entry, controls, "z Controls");
  }
  if (flags & kPrefShowTips) {
    GPreferenceValue* entry =
        makeEntry(GPreferenceValue::kCheckBox, "Show Tips", kTagShowTips, nullptr);
    entry->bind(kSettingsGroup, "Show Tips");
    addEntry(entry, general, "edit");
  }
  if (flags & kPrefDragDelay) {
    if (UController* controller = UController::get()) controller->setDragDelay(200);
    GPreferenceValue* entry = makeEntry(GPreferenceValue::kValueBox, "Drag Delay", kTagDragDelay,
                                        new UIntValue(0, 500), "ms");
    entry->bind(kSettingsGroup, "Drag Delay");
    addEntry(entry, editing, "edit");
  }
  if (flags & kPrefMaximumUndo) {
    GPreferenceValue* entry = makeEntry(GPreferenceValue::kValueBox, "Maximum Undo",
                                        kTagMaximumUndo, new GMaxUndoValue(1, 100000));
    entry->bind(kSettingsGroup, "Maximum Undo");
    addEntry(entry, general, "edit");
  }
  if (flags & kPrefAutoSave) {
    GPreferenceValue* onOff =
        makeEntry(GPreferenceValue::kCheckBox, "Auto Save", kTagAutoSave, nullptr);
    onOff->setKey("GApplication - AutosaveOnOff");
    addEntry(onOff, general, "autoSave");
    GPreferenceValue* interval =
        makeEntry(GPreferenceValue::kValueBox, "Auto Save Interval", kTagAutoSaveInterval,
                  new UFloatValue(0.5f, 60.0f), "min");
    interval->setKey("GApplication - AutosaveInterval");
    addEntry(interval, general, "autoSave");
    if (flags & kPrefBackupFiles) {
      GPreferenceValue* files = makeEntry(GPreferenceValue::kValueBox, "Maximum Backup Files",
                                          kTagBackupFiles, new UIntValue(1, 25));
      files->setKey("GApplication - AutosaveVersions");
      addEntry(files, general, "autoSave");
    }
  }
  if (flags & kPrefStartup) {
    GApplication* app = application();
    auto* choices = new UStringListValue;
    if (!app || app->getWindowMode() != 1) choices->addString(translateText("Do Nothing"));
    for (const char* text : {"Open Last Project", "Open 'Default' Template", "Show Open Dialog",
                             "Show Template Dialog", "Show Open Options Dialog"})
      choices->addString(translateText(text));
    GPreferenceValue* entry =
        makeEntry(GPreferenceValue::kOptionMenu, "On Startup", kTagStartup, choices);
    entry->setKey("GApplication - StartupAction");
    addEntry(entry, general, "startup");
  }
  if (flags & kPrefUsageProfile) {
    GPreferenceValue* onOff =
        makeEntry(GPreferenceValue::kCheckBox, "Usage Profile", kTagUsageProfile, nullptr);
    onOff->bind(kSettingsGroup, "Usage Profile");
    addEntry(onOff, general, "usage profile");
    addEntry(makeEntry(GPreferenceValue::kButton, "Send Usage Profile to Quorvanix",
                       kTagSendUsageProfile, nullptr),
             general, "usage profile");
    GPreferenceManager::get()->addPreference(
        new GPrefLink(translateText("Usage Profiling Info"), kUsageProfilingPage), general,
        "usage profile");
  }
}

void GApplication::applyApplicationPreference(UValue* value, int32_t direction) {
  if (!value) return;
  const bool write = direction != 0;
  GApplication* app = application();
  UController* controller = UController::get();
  switch (value->getTag()) {
    case kTagShowTips:
      if (!write)
        value->setValue(controller ? controller->areTooltipsEnabled() : 1);
      else if (controller)
        controller->enableTooltips(value->getValue() != 0);
      break;
    case kTagMaximumUndo: {
      int32_t& depth = GUndoSettings::get().maximumUndoDepth;
      if (!write)
        value->setValue(depth < 0 ? value->getMax() : depth);
      else
        depth = value->getValue() >= value->getMax() ? -1 : value->getValue();
      break;
    }
    case kTagAutoSave:
      if (!app) break;
      if (!write)
        value->setValue(app->getAutoSave());
      else
        app->setAutoSave(value->getValue() != 0);
      break;
    case kTagAutoSaveInterval: {
      if (!app || !value->isKindOf("UFloatValue")) break;
      auto* minutes = static_cast<UFloatValue*>(value);
      if (!write)
        minutes->setFloatValue(float(app->getAutoSaveInterval()) / 60000.0f);
      else
        app->setAutoSaveInterval(int32_t(std::lround(double(minutes->getFloatValue()) * 60000.0)));
      break;
    }
    case kTagBackupFiles:
      if (!app) break;
      if (!write)
        value->setValue(app->getAutoSaveFiles());
      else
        app->setAutoSaveFiles(value->getValue());
      break;
    case kTagStartup:
      if (!app) break;
      if (!write)
        value->setValue(app->getStartupAction());
      else
        app->setStartupAction(value->getValue());
      break;
    case kTagKnobMode:
      if (!write) {
        value->setValue(getKnobMode());
      } else {
        setKnobMode(value->getValue());
        if (app) app->knobModeChanged(value->getValue());
      }
      break;
    case kTagDragDelay:
      if (!write)
        value->setValue(controller ? int32_t(controller->getDragDelay()) : 200);
      else if (controller)
        controller->setDragDelay(uint32_t(value->getValue() < 0 ? 0 : value->getValue()));
      break;
    case kTagSliderMode:
      if (!write)
        value->setValue(getSliderMode());
      else
        setSliderMode(value->getValue());
      break;
    case kTagUsageProfile:
      if (!app) break;
      if (!write)
        value->setValue(app->isUsageProfiling());
      else
        app->setUsageProfiling(value->getValue() != 0);
      break;
    case kTagSendUsageProfile:
      if (!write)
        value->setValue(0);
      else if (app && value->getValue() != 0)
        app->sendUsageProfile();
      break;
    default:
      break;
  }
}
