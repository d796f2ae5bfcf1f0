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
  // loadUsageProfile, saveUsageProfile and sendUsageProfile take this same lock, because they
  // read, replace or clear the list that countAction searches and extends.
  static FLock lock("FLock");
  return lock;
}


// The texts become choices in the order given, so the order in a call carries meaning. The caller
// gets a new value.
UStringListValue* listOf(std::initializer_list<const char*> texts) {
  auto* value = new UStringListValue;
  for (const char* text : texts) value->addString(translateText(text));
  return value;
}

// The full path of the settings file N.xml in the user settings folder (a new path the caller
// owns), or null.
FNPath* userSettingsPath(const char* name) {
  // The path is created with one reference. It passes to the caller on success and is released
  // here when the settings folder can't be located, so null leaves nothing to free.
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
  // With the range 1 to 100000 of maximumUndo, 100000 reads "oo" and 99999 reads as a plain
  // number.
  if (getValue() >= getMax())
    text.assign("oo");
  else
    UIntValue::getText(text);
}

void GMaxUndoValue::setText(const char* text) {
  // The "oo" written by getText comes back here as the maximum, so the text survives a round trip.
  // Empty text, "-5" and text with a leading blank also set the maximum. The cast matters because
  // isdigit is undefined for negative char values.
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
  // Counts below 1 stop here, which the overflow test further down relies on: with a negative
  // count its subtraction could itself overflow.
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
  // Reached only when no record matched, so a label and group pair gets a single record here.
  usageProfile_.append(new UsageProfile(label, group, count));
}

// Switching off keeps the records already counted. countAction, loadUsageProfile and
// saveUsageProfile then return early, while sendUsageProfile doesn't look at this switch.
void GApplication::setUsageProfiling(bool on) { usageProfiling_ = on; }

// Does nothing here. applyApplicationPreference calls it after a new knob mode has been set.
void GApplication::knobModeChanged(int32_t /*mode*/) {}

bool GApplication::loadUsageProfile() {
  if (!usageProfiling_) return false;
  FStream* stream = openSettingsFileForRead(kUsageProfileFile);
  if (!stream) return false;
  // Records are read into a separate list first, so a file that can't be read completely leaves
  // the present profile untouched.
  CmLinkedList loaded;
  loaded.setOwnership(CmContainer::kOwning);
  UsageProfiler profiler(&loaded, getAppName().text(), getVersion().text());
  const bool read = readUsageProfileStream(stream, profiler) == kUsageProfileRead;
  // Closed before the result is tested, so a failed read closes the stream too.
  FNFileSystem::instance().closeStream(stream);
  if (!read) return false;
  FLockHold hold(usageLock());
  // The loaded profile replaces the list and isn't merged, so actions counted before the load are
  // dropped. removeFirst takes each record out of the temporary list before it is appended, so no
  // record sits in both.
  usageProfile_.removeAll();
  while (CmObject* record = loaded.removeFirst()) usageProfile_.append(record);
  return true;
}

bool GApplication::saveUsageProfile() {
  if (!usageProfiling_) return false;
  UsageProfiler profiler(&usageProfile_, getAppName().text(), getVersion().text());
  // The profiler works on the live list, not on a copy, so the lock has to last for the whole
  // write.
  FLockHold hold(usageLock());
  return saveSettingsFile(kUsageProfileFile, kUsageProfileRoot, &profiler, false);
}

// Checks that there is enough to send, writes the records to the sent file, clears the list and
// mails that file. False can mean no browser object, too little data, a failed write, no path or a
// failed mail.
bool GApplication::sendUsageProfile() {
  GHTMLBrowser* browser = GHTMLBrowser::get();
  if (!browser) return false;
  // Wider than the int32_t counts, because their sum can exceed what one of them can hold.
  int64_t total = 0;
  int32_t records = 0;
  {
    // The block ends the hold before the alert below, so countAction isn't kept waiting while the
    // message is open.
    FLockHold hold(usageLock());
    for (auto* node = usageProfile_.getHead(); node; node = node->next) {
      total += static_cast<UsageProfile*>(node->element)->count;
      ++records;
    }
  }
  // Both minimums must be met: 5 records with 19 actions are refused, and so are 4 records with
  // 100.
  if (records < kMinimumUsageRecords || total < kMinimumUsageActions) {
    char text[200];
    // The translated text serves as the format, so a translation must keep exactly one %d. Output
    // beyond 199 characters is cut off.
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
    // Held from the write to the clearing. An action counted between the two would otherwise be
    // removed without being in the sent file.
    FLockHold hold(usageLock());
    if (!saveSettingsFile(kSentUsageProfileFile, kUsageProfileRoot, &profiler, false))
      return false;
    usageProfile_.removeAll();
  }
  // The saved profile still holds the counts just sent, and loadUsageProfile would bring them
  // back.
  deleteSettingsFile(kUsageProfileFile);
  FNPath* sent = userSettingsPath(kSentUsageProfileFile);
  if (!sent) return false;
  CmLinkedList attachments;
  attachments.setOwnership(CmContainer::kOwning);
  // The owning list takes over the path, so it isn't released here.
  attachments.append(sent);
  return browser->sendMail(kUsageReportMailbox, getAppName().text(), "", &attachments);
}

void GApplication::setUsageProfileObject(CmRef<CmObject> object) {
  if (usageProfileObject_) usageProfileObject_->release();
  // detach passes the reference on to the member, so no addRef is needed.
  usageProfileObject_ = object.detach();
}

// ---- Preference entries

namespace {

// Used as an index into the pages array of addApplicationPreferences, so both must keep the same
// order.
enum Page { kGeneral, kEditing, kControls };

// One entry of the page: it is made when all its flags are given. A settings key is bound under
// "GApplication"; with groupless, the key is kept without a group.
struct EntrySpec {
  uint32_t flags;
  int32_t kind;
  const char* title;
  int32_t tag;
  // A function and not a value, because each entry needs a new object and startupChoices depends
  // on the application at the time of the call.
  UValue* (*makeValue)();
  const char* unit;
  // Null for an entry that stores nothing, such as the send button.
  const char* key;
  bool groupless;
  Page page;
  const char* sortKey;
};

UValue* noValue() { return nullptr; }
// The chosen integer goes to setKnobMode unchanged, so the order of these texts has to agree with
// the mode numbers. The same holds for sliderModes and setSliderMode.
UValue* knobModes() { return listOf({"Circular", "Relative Circular", "Linear"}); }
UValue* sliderModes() { return listOf({"Jump", "Touch", "Ramp", "Relative"}); }
UValue* dragDelay() { return new UIntValue(0, 500); }
// The upper limit also stands for unlimited: applyApplicationPreference stores it as -1.
UValue* maximumUndo() { return new GMaxUndoValue(1, 100000); }
UValue* autoSaveMinutes() { return new UFloatValue(0.5f, 60.0f); }
UValue* backupFiles() { return new UIntValue(1, 25); }
// "Do Nothing" is no choice in window mode 1.
UValue* startupChoices() {
  // The window mode is read once, when the entry is made, so a later change of mode doesn't alter
  // the choices.
  GApplication* app = GApplication::get();
  auto* choices = new UStringListValue;
  if (!app || app->getWindowMode() != 1) choices->addString(translateText("Do Nothing"));
  for (const char* text : {"Open Last Project", "Open 'Default' Template", "Show Open Dialog",
                           "Show Template Dialog", "Show Open Options Dialog"})
    choices->addString(translateText(text));
  return choices;
}

using K = GPreferenceValue::Kind;
// Keys name the stored settings, so changing a key or its groupless flag loses touch with values
// already saved. One flag may make several entries: kPrefAutoSave alone makes the check box and
// the interval.
const EntrySpec kEntries[] = {
    {kPrefKnobMode, K::kOptionMenu, "Knob Mode", kTagKnobMode, &knobModes, nullptr, "Knob Mode",
     false, kControls, "z Controls"},
    {kPrefSliderMode, K::kOptionMenu, "Slider Mode", kTagSliderMode, &sliderModes, nullptr,
     "Slider Mode", false, kControls, "z Controls"},
    {kPrefShowTips, K::kCheckBox, "Show Tips", kTagShowTips, &noValue, nullptr, "Show Tips", false,
     kGeneral, "edit"},
    {kPrefDragDelay, K::kValueBox, "Drag Delay", kTagDragDelay, &dragDelay, "ms", "Drag Delay",
     false, kEditing, "edit"},
    {kPrefMaximumUndo, K::kValueBox, "Maximum Undo", kTagMaximumUndo, &maximumUndo, nullptr,
     "Maximum Undo", false, kGeneral, "edit"},
    {kPrefAutoSave, K::kCheckBox, "Auto Save", kTagAutoSave, &noValue, nullptr,
     "GApplication - AutosaveOnOff", true, kGeneral, "autoSave"},
    {kPrefAutoSave, K::kValueBox, "Auto Save Interval", kTagAutoSaveInterval, &autoSaveMinutes,
     "min", "GApplication - AutosaveInterval", true, kGeneral, "autoSave"},
    {kPrefAutoSave | kPrefBackupFiles, K::kValueBox, "Maximum Backup Files", kTagBackupFiles,
     &backupFiles, nullptr, "GApplication - AutosaveVersions", true, kGeneral, "autoSave"},
    {kPrefStartup, K::kOptionMenu, "On Startup", kTagStartup, &startupChoices, nullptr,
     "GApplication - StartupAction", true, kGeneral, "startup"},
    {kPrefUsageProfile, K::kCheckBox, "Usage Profile", kTagUsageProfile, &noValue, nullptr,
     "Usage Profile", false, kGeneral, "usage profile"},
    {kPrefUsageProfile, K::kButton, "Send Usage Profile to Quorvanix", kTagSendUsageProfile,
     &noValue, nullptr, nullptr, false, kGeneral, "usage profile"},
};

}  // namespace

void GApplication::addApplicationPreferences(uint32_t flags) {
  GPreferenceManager* manager = GPreferenceManager::get();
  if (!manager) return;
  // Each page is a path of titles ended by null. Controls lies below Editing.
  const char* general[] = {translateText("General"), nullptr};
  const char* editing[] = {translateText("Editing"), nullptr};
  const char* controls[] = {translateText("Editing"), translateText("Controls"), nullptr};
  const char* const* pages[] = {general, editing, controls};

  // Done before the loop, so the controller already has the default of 200 when the Drag Delay
  // entry is made.
  if (flags & kPrefDragDelay)
    if (UController* controller = UController::get()) controller->setDragDelay(200);
  for (const EntrySpec& spec : kEntries) {
    // Every bit must be present. Backup files need 0x18: flags of 0x10 alone give 0x10 and the
    // entry is skipped.
    if ((flags & spec.flags) != spec.flags) continue;
    auto* entry = new GPreferenceValue(spec.kind, translateText(spec.title),
                                       &GApplication::applyApplicationPreference, spec.tag,
                                       spec.makeValue());
    if (spec.unit) entry->setUnitText(spec.unit);
    if (spec.key && spec.groupless)
      entry->setKey(spec.key);
    else if (spec.key)
      entry->bind(kSettingsGroup, spec.key);
    manager->addPreference(entry, pages[spec.page], spec.sortKey);
  }
  // The link is a GPrefLink and not a GPreferenceValue, so it can't come from the table. It shares
  // the sort key of the other usage profile entries.
  if (flags & kPrefUsageProfile)
    manager->addPreference(
        new GPrefLink(translateText("Usage Profiling Info"), kUsageProfilingPage), general,
        "usage profile");
}

namespace {

// Reading fills the value from get(); writing hands its integer to set.
template <class Get, class Set>
void exchange(UValue* value, bool write, Get get, Set set) {
  // Only one of the two functions runs per call, so set has no effect while a page is being
  // filled. The cast turns a bool into 0 or 1.
  if (write)
    set(value->getValue());
  else
    value->setValue(int32_t(get()));
}

}  // namespace

// Direction 0 copies the program's state into the value, and anything else copies the value into
// the program. The first switch handles tags that work without an application, the second those
// that need one. An unknown tag changes nothing.
void GApplication::applyApplicationPreference(UValue* value, int32_t direction) {
  if (!value) return;
  const bool write = direction != 0;
  GApplication* app = GApplication::get();
  UController* controller = UController::get();
  const int32_t tag = value->getTag();
  switch (tag) {
    case kTagShowTips:
      // Without a controller, reading reports tips as on and writing is dropped.
      exchange(value, write, [&] { return controller ? controller->areTooltipsEnabled() : true; },
               [&](int32_t v) { if (controller) controller->enableTooltips(v != 0); });
      return;
    case kTagMaximumUndo: {
      // -1 (unlimited) is the value's maximum.
      int32_t& depth = GUndoSettings::get().maximumUndoDepth;
      const int32_t max = value->getMax();
      // With a maximum of 100000, a depth of -1 is shown as 100000. Writing 100000 stores -1,
      // while 99999 is stored as it is. The depth is a reference, so this changes the undo
      // settings directly.
      exchange(value, write, [&] { return depth < 0 ? max : depth; },
               [&](int32_t v) { depth = v >= max ? -1 : v; });
      return;
    }
    case kTagKnobMode:
      // The mode is set before knobModeChanged is called, so getKnobMode already gives the new one
      // there.
      exchange(value, write, [] { return getKnobMode(); }, [&](int32_t v) {
        setKnobMode(v);
        if (app) app->knobModeChanged(v);
      });
      return;
    case kTagSliderMode:
      exchange(value, write, [] { return getSliderMode(); }, [](int32_t v) { setSliderMode(v); });
      return;
    case kTagDragDelay:
      // Negative values become 0, since the cast to unsigned would turn -1 into 4294967295.
      exchange(value, write, [&] { return controller ? controller->getDragDelay() : 200u; },
               [&](int32_t v) { if (controller) controller->setDragDelay(uint32_t(v < 0 ? 0 : v)); });
      return;
    default:
      break;
  }
  if (!app) return;
  switch (tag) {
    case kTagAutoSave:
      exchange(value, write, [&] { return app->getAutoSave(); },
               [&](int32_t v) { app->setAutoSave(v != 0); });
      break;
    case kTagAutoSaveInterval:
      // Minutes on the page, milliseconds in the program.
      if (value->isKindOf("UFloatValue")) {
        auto* minutes = static_cast<UFloatValue*>(value);
        // Rounded, not truncated: 0.7 as a float lies just below 0.7 and gives about 41999.999,
        // which becomes 42000 and not 41999.
        if (write)
          app->setAutoSaveInterval(int32_t(std::lround(double(minutes->getFloatValue()) * 60000.0)));
        else
          minutes->setFloatValue(float(app->getAutoSaveInterval()) / 60000.0f);
      }
      break;
    case kTagBackupFiles:
      exchange(value, write, [&] { return app->getAutoSaveFiles(); },
               [&](int32_t v) { app->setAutoSaveFiles(v); });
      break;
    case kTagStartup:
      exchange(value, write, [&] { return app->getStartupAction(); },
               [&](int32_t v) { app->setStartupAction(v); });
      break;
    case kTagUsageProfile:
      exchange(value, write, [&] { return app->isUsageProfiling(); },
               [&](int32_t v) { app->setUsageProfiling(v != 0); });
      break;
    case kTagSendUsageProfile:
      // Reading gives 0, so the button keeps no state, and only a non-zero write starts the
      // sending.
      exchange(value, write, [] { return 0; }, [&](int32_t v) { if (v != 0) app->sendUsageProfile(); });
      break;
    default:
      break;
  }
}
