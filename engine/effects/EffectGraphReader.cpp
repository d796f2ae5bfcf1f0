/*
 * Fills a compound module from its section of an effect text: module lines with their parameters
 * and pins, then the mono and stereo connections, then whatever readAfterGraph takes. One context
 * carries the text, the section index and the running totals; a nested compound gets its own
 * reader over that same context, so the limits hold for the text as a whole. Each section is read
 * through its own line cursor, which leaves the parent's place in the text alone. The layout is
 * positional: a count line says how many lines follow, and connections name modules by their order
 * in the section. A false result ends the read, while a message beside a true result only records
 * a problem.
 */
#include "engine/effects/EffectGraphReader.h"

#include "engine/graph/CompoundModule.h"
#include "engine/graph/DspModuleFactory.h"
#include "engine/kernel/EngineRoot.h"
#include "engine/kernel/Module.h"
#include "engine/kernel/Observable.h"
#include "engine/kernel/Param.h"
#include "engine/graph/ParamTweaks.h"
#include "engine/kernel/Pins.h"

#include <algorithm>
#include <memory>

namespace {

std::string str(std::string_view s) { return std::string(s.data(), s.size()); }

// The last pin of a list with the name, or null.
template <class Pin>
Pin* findLast(const std::vector<Pin*>& pins, const std::string& name) {
  // Searches from the back, so of two pins with the same name the later one is taken. In a list of
  // inputs followed by parameters, an input "Gain" and a parameter "Gain" resolve to the
  // parameter.
  for (auto it = pins.rbegin(); it != pins.rend(); ++it)
    if ((*it)->getName() == name) return *it;
  return nullptr;
}

}  // namespace

// EffectReadContext

void EffectReadContext::reset(std::string_view text, int version) {
  // text_ is only a view, so the caller's characters must stay alive and unchanged for as long as
  // this context is read from.
  text_ = EffectLines(text).text();
  version_ = version;
  // The recorded positions belong to the old text. Clearing the flag makes the next findSection
  // build the index again.
  indexed_ = false;
  sections_.clear();
  open_.clear();
  modules_ = 0;
  lines_ = 0;
}

// Walks the whole text once and notes where each section starts. These lines don't go through
// countLine, so the pass uses up none of the line budget.
void EffectReadContext::indexSections() {
  // Set even when no section turns up, so a text without any isn't scanned again at each lookup.
  indexed_ = true;
  EffectLines lines(text_);
  std::string_view line;
  while (lines.next(line)) {
    // The length test comes first because a shorter line has no second character to look at.
    if (line.size() < 2 || line[0] != 'N' || line[1] != '|') continue;
    // emplace leaves an existing key alone, which is what makes the first of two equally named
    // sections win; assigning through [] would make it the last.
    sections_.emplace(str(line.substr(2)), std::make_pair(lines.position(), lines.lineNumber()));
  }
}

// Builds the index at the first lookup and answers later ones from the map. When the name is
// missing, the cursor is left where it was.
bool EffectReadContext::findSection(const std::string& name, EffectLines& lines) {
  if (!indexed_) indexSections();
  auto it = sections_.find(name);
  if (it == sections_.end()) return false;
  // The line number is restored along with the position, so messages count lines from the start of
  // the text and not of the section.
  lines.seek(it->second.first, it->second.second);
  return true;
}

// open_ holds the chain from the outermost section to the one being read. With A holding B, a
// request for A inside B finds it in the chain and fails, while two B modules side by side are
// fine because the first has left by then. Call leaveSection only after a true result.
bool EffectReadContext::enterSection(const std::string& name, int line, std::string& error) {
  const std::string where = "Effect file line " + std::to_string(line) + ": ";
  if (std::find(open_.begin(), open_.end(), name) != open_.end()) {
    error = where + "module [" + name + "] contains itself";
    return false;
  }
  // Tested before the push: with 31 sections open the 32nd is let in, and with 32 open the next is
  // refused.
  if (depth() >= kMaxNesting) {
    error = where + "compound modules nested more than " + std::to_string(kMaxNesting) + " deep";
    return false;
  }
  open_.push_back(name);
  return true;
}

void EffectReadContext::leaveSection() {
  // The test lets a surplus call pass, since pop_back on an empty vector is undefined.
  if (!open_.empty()) open_.pop_back();
}

// Counts first and compares afterwards, so module 5000 passes and 5001 fails. The total stays over
// the bound, and later calls on the same text fail too.
bool EffectReadContext::countModule(int line, std::string& error) {
  if (++modules_ <= kMaxModules) return true;
  error = "Effect file line " + std::to_string(line) + ": more than " +
          std::to_string(kMaxModules) + " modules";
  return false;
}

// Counts lines as they are read, not distinct lines: a 100-line section used by ten compounds adds
// 1000.
bool EffectReadContext::countLine(int line, std::string& error) {
  if (++lines_ <= kMaxLinesRead) return true;
  error = "Effect file line " + std::to_string(line) + ": nested sections read more than " +
          std::to_string(kMaxLinesRead) + " lines";
  return false;
}

// EffectGraphReader

EffectGraphReader::EffectGraphReader(CompoundModule& compound, EffectReadContext& context)
    : compound_(compound), context_(context) {}

EffectGraphReader::~EffectGraphReader() = default;

// Makes a reader for this one section and drops it afterwards; what must last between sections
// lives in the context. The value scope stays open until the return, so it covers nested compounds
// and the sections after the graph as well.
bool EffectGraphReader::readCompound(CompoundModule& compound, EffectReadContext& context,
                                     const std::string& section, std::string& error, int line) {
  // The values read are one set: modules that act on several at once (the style players)
  // take them as read, not as edits.
  const ValueSetScope values(compound.getEngineRoot());
  // Version 9 needs its own class for its readAfterGraph. The two-argument constructor makes it
  // read from the shared context.
  if (context.version() == 9)
    return EffectReaderV9(compound, context).readSection(section, error, line);
  return EffectGraphReader(compound, context).readSection(section, error, line);
}

// Looks the section up before entering it, so a missing name leaves nothing to undo.
bool EffectGraphReader::readSection(const std::string& section, std::string& error, int line) {
  section_ = section;
  EffectLines lines(context_.text());
  if (!context_.findSection(section, lines)) {
    error = "Could not find module [" + section + "] in file";
    return false;
  }
  if (!context_.enterSection(section, line, error)) return false;
  const bool ok = readGraph(lines, error);
  // Runs whether or not the graph could be read. A section left open would make a later use of it
  // in this context look like a module that contains itself.
  context_.leaveSection();
  return ok;
}

std::string EffectGraphReader::lineMessage(const EffectLines& lines, const std::string& what) const {
  return "Effect file line " + std::to_string(lines.lineNumber()) + ": " + what;
}

std::string EffectGraphReader::loopMessage(const EffectLines& lines, const std::string& output,
                                           const std::string& input) const {
  return lineMessage(lines, "connecting [" + output + "] to [" + input +
                                "] would close a loop; connection left out");
}

// Gives the next line only if there is one, it isn't too long and the line budget allows it. Here
// an overlong line stops the read, unlike in TrailerLines, which carries on with an empty line.
bool EffectGraphReader::needLine(EffectLines& lines, std::string_view& line, std::string& error) {
  if (!lines.next(line)) {
    error = "Effect file line " + std::to_string(lines.lineNumber() + 1) +
            ": the text ends inside module [" + section_ + "]";
    return false;
  }
  if (lines.lastTooLong()) {
    error = lineMessage(lines, "longer than " + std::to_string(EffectLines::kMaxLineLength) +
                                   " characters");
    return false;
  }
  return context_.countLine(lines.lineNumber(), error);
}

// The format brings the expected prefix along, such as "IM|%d". A line that doesn't match ends the
// read, because without the count nobody knows where the next block starts. A negative count is
// passed on and makes the callers' loops run zero times.
bool EffectGraphReader::readCount(EffectLines& lines, const char* format, int& count,
                                  std::string& error) {
  std::string_view line;
  if (!needLine(lines, line, error)) return false;
  if (scanEffectLine(line, format, count) != 1) {
    error = lineMessage(lines, "expected a count, found [" + str(line.substr(0, 80)) + "]");
    return false;
  }
  return true;
}

bool EffectGraphReader::readGraph(EffectLines& lines, std::string& error) {
  std::string_view line;
  if (version() == 9) {
    if (!needLine(lines, line, error)) return false;
    int flag = 0;
    // Version 9 has one extra line ahead of the module count. It is used up whatever it holds, and
    // anything but "M|1" turns the flag off without an error.
    compound_.setPanelFlag(scanEffectLine(line, "M|%d\n", flag) == 1 && flag == 1);
  }
  int count = 0;
  if (!readCount(lines, "%d", count, error)) return false;
  {
    // The face is made once, when the modules and their connections are in (also when the
    // read stops half-way).
    CompoundModule::FaceUpdateHold hold(compound_);
    // A module's index here is the number the connection lines use for it, so the order must stay
    // that of the text.
    std::vector<ADspModule*> modules;
    for (int i = 0; i < count; ++i)
      if (!readModule(lines, modules, error)) return false;
    if (!readConnections(lines, modules, false, error)) return false;
    if (!readConnections(lines, modules, true, error)) return false;
  }
  // The hold ended with the block above, so the sections after the graph are read with the face no
  // longer held back.
  return readAfterGraph(lines, error);
}

// Until the last step the new module belongs to the unique_ptr, so a nested section that fails to
// read takes its half-filled module with it and the owner never sees it. A type the factory
// doesn't know gives null with error unchanged.
ADspModule* EffectGraphReader::createModuleFromText(CompoundModule& owner, int typeId,
                                                    const std::string& section,
                                                    EffectReadContext& context,
                                                    std::string& error, int line) {
  if (!context.countModule(line, error)) return nullptr;
  std::unique_ptr<ADspModule> module(DspModuleFactory::instance().createModule(
      &owner, typeId, static_cast<unsigned>(owner.getSampleRate())));
  if (!module) return nullptr;
  // A nested compound is read completely before it joins its parent.
  auto* nested = dynamic_cast<CompoundModule*>(module.get());
  if (nested && !readCompound(*nested, context, section, error, line)) return nullptr;
  ADspModule* made = module.release();
  owner.addModule(made);
  return made;
}

// Reads the module line, the section name if it is a compound, then its parameters and its four
// pin blocks. The lines of an unknown type are still read, which keeps the cursor in step for the
// next module.
bool EffectGraphReader::readModule(EffectLines& lines, std::vector<ADspModule*>& modules,
                                   std::string& error) {
  std::string_view line;
  if (!needLine(lines, line, error)) return false;
  // Kept now because reading the section name moves the cursor on, and messages should point at
  // the module line.
  const int moduleLine = lines.lineNumber();
  int typeId = 0, x = 0, y = 0;
  std::string name;
  // n is the number of fields found, and only those are applied below: "12|40|60|Gain" sets
  // position and name, while "12|40" moves x and keeps the module's own y and name.
  const int n = scanEffectLine(line, "%d|%d|%d|%[^|\n]", typeId, x, y, name);
  if (n < 1) {
    error = lineMessage(lines, "expected a module line, found [" + str(line.substr(0, 80)) + "]");
    return false;
  }

  ADspModule* module = nullptr;
  if (typeId == CompoundModule::kTypeId) {
    std::string_view sectionLine;
    if (!needLine(lines, sectionLine, error)) return false;
    std::string nestedSection = str(sectionLine);
    // Only line ends are cut off; spaces stay, since section names are compared exactly.
    while (!nestedSection.empty() && (nestedSection.back() == '\r' || nestedSection.back() == '\n'))
      nestedSection.pop_back();
    module = createModuleFromText(compound_, typeId, nestedSection, context_, error, moduleLine);
    if (!module) return false;
  } else {
    if (!context_.countModule(moduleLine, error)) return false;
    module = compound_.createModule(typeId, nullptr, error);
    if (!module)
      error = "Effect file line " + std::to_string(moduleLine) + ": unknown module type " +
              std::to_string(typeId) + "; module left out";
  }
  if (module) {
    if (n > 2) module->setLayout(x, y);
    else if (n > 1) module->setLayout(x, module->getLayoutY());
    if (n > 3) module->setName(name);
  }
  // A null is stored too. Leaving it out would shift the modules after it, and the connection
  // lines would then reach the wrong ones.
  modules.push_back(module);
  return readParams(lines, module, error) && readPinBlocks(lines, module, error);
}

// Lines and parameters are matched by position, not by name: line j goes to parameter j.
bool EffectGraphReader::readParams(EffectLines& lines, ADspModule* module, std::string& error) {
  int count = 0;
  if (!readCount(lines, "%d", count, error)) return false;
  std::string_view line;
  if (!module) {
    // An unknown module: its lines are passed over.
    for (int j = 0; j < count; ++j)
      if (!needLine(lines, line, error)) return false;
    return true;
  }
  // A copy: names and values set here notify observers, which may not change the list.
  const std::vector<ADspParam*> params = module->getParamList();
  // The smaller number keeps the index inside the list; parameters beyond the count keep the
  // values they have.
  const int known = std::min(count, static_cast<int>(params.size()));
  for (int j = 0; j < known; ++j) {
    if (!needLine(lines, line, error)) return false;
    applyParamLine(line, params[static_cast<size_t>(j)]);
  }
  return true;
}

// Only the low eight bits are compared, so -1 means "none" just as 255 does.
void EffectGraphReader::applyController(ADspParam& param, int controller) {
  if (static_cast<uint8_t>(controller) == ADspParam::kNoController)
    param.forgetMidiController();
  else
    param.learnMidiController(controller);
}

// The version picks the format, and n then decides which setters run, so fields a short line lacks
// leave the parameter as it is. In version 5, "0.5|0|1|0|1|Gain" gives n = 6: bounds 0 to 1, value
// 0.5, views on and the name, with smoothing untouched.
void EffectGraphReader::applyParamLine(std::string_view line, ADspParam* param) {
  float value = 0.0f, low = 0.0f, high = 0.0f, smoothingFactor = 0.0f;
  int unused = 0, views = 0, smoothing = 0, curve = 0, chaos = 0, controller = 0;
  int red = 0, green = 0, blue = 0;
  std::string name, unusedText;
  const int v = version();
  int n;
  if (v == 3) {
    n = scanEffectLine(line, "%f|%f|%f|%d|%d|%[^|\n]|%[^|\n]", value, low, high, unused, views,
                       name, unusedText);
  } else if (v <= 7) {
    n = scanEffectLine(line, "%f|%f|%f|%d|%d|%[^|\n]|%d|%f|%d|%d", value, low, high, unused,
                       views, name, smoothing, smoothingFactor, curve, chaos);
  } else if (v == 8) {
    n = scanEffectLine(line, "%f|%f|%f|%d|%d|%[^|\n]|%d|%f|%d|%d|%d", value, low, high, unused,
                       views, name, smoothing, smoothingFactor, curve, chaos, controller);
  } else {
    n = scanEffectLine(line, "%f|%f|%f|%d|%d|%[^|\n]|%d|%f|%d|%d|%d|%d|%d|%d", value, low, high,
                       unused, views, name, smoothing, smoothingFactor, curve, chaos, controller,
                       red, green, blue);
  }
  // Bounds before the value, so a value inside the new bounds stays as read.
  if (n > 1) param->setMin(low);
  if (n > 2) param->setMax(high);
  // A version 3 line can also reach n = 7, but its seventh field is text. Without this test it
  // would switch smoothing off.
  if (v >= 4) {
    if (n > 6) param->setSmoothing(smoothing != 0);
    if (n > 7) param->setSmoothingFactor(smoothingFactor);
    if (n > 8) param->setMidiCurve(curve);
    if (n > 9) param->setChaosTarget(chaos != 0);
  }
  if (n > 0) param->setValue(value, NotifyCode::ValueChanged);
  ParamTweaks* tweaks = compound_.getParamTweaks(param);
  if (n > 4 && tweaks) tweaks->setViewsEnabled(views != 0);
  if (n > 5) param->setName(name);
  if (v >= 8 && n > 10) applyController(*param, controller);
  if (v == 9 && n > 10 && tweaks) {
    tweaks->setColour(red, green, blue);
    tweaks->setHasColour(true);
  }
}

// The four blocks come in a fixed order, each with its own count line even for a module that was
// left out. The index into kFormats must match the cases of the switch.
bool EffectGraphReader::readPinBlocks(EffectLines& lines, ADspModule* module, std::string& error) {
  static const char* const kFormats[] = {"IM|%d", "IS|%d", "OM|%d", "OS|%d"};
  for (int block = 0; block < 4; ++block) {
    int count = 0;
    if (!readCount(lines, kFormats[block], count, error)) return false;
    std::vector<ADspConnectable*> pins;
    if (module) {
      switch (block) {
        case 0: pins.assign(module->getMonoInputs().begin(), module->getMonoInputs().end()); break;
        case 1: pins.assign(module->getStereoInputs().begin(), module->getStereoInputs().end()); break;
        case 2: pins.assign(module->getMonoOutputs().begin(), module->getMonoOutputs().end()); break;
        default: pins.assign(module->getStereoOutputs().begin(), module->getStereoOutputs().end()); break;
      }
    }
    // An unknown module passes its pin lines over; a known one reads as many as it has.
    const int lineCount = module ? std::min(count, static_cast<int>(pins.size())) : count;
    for (int j = 0; j < lineCount; ++j) {
      std::string_view line;
      if (!needLine(lines, line, error)) return false;
      if (!module) continue;
      int flag = 0;
      std::string name;
      const int n = scanEffectLine(line, "%d|%[^|\n]", flag, name);
      ADspConnectable* pin = pins[static_cast<size_t>(j)];
      if (n > 1) pin->setName(name);
      // Exposure is recorded on the compound being filled, not on the pin's own module. Any flag
      // other than 1 takes it away.
      compound_.setExposed(pin, flag == 1);
    }
  }
  return true;
}

// Null has two meanings: an index outside the list, reported here, or a module that was left out,
// which was reported when its line was read. Callers skip the connection in both cases.
ADspModule* EffectGraphReader::moduleAt(const std::vector<ADspModule*>& modules, int index,
                                        const EffectLines& lines, std::string& error) const {
  if (index < 0 || index >= static_cast<int>(modules.size())) {
    error = lineMessage(lines, "module index " + std::to_string(index) + " is outside module [" +
                                   section_ + "]; connection left out");
    return nullptr;
  }
  return modules[static_cast<size_t>(index)];  // null for a module that was left out
}

// "0|Out|2|In" joins pin Out of the first module to pin In of the third. A connection that can't
// be made is skipped and reading goes on; error holds one message, so a later problem replaces an
// earlier one.
bool EffectGraphReader::readConnections(EffectLines& lines, const std::vector<ADspModule*>& modules,
                                        bool stereo, std::string& error) {
  int count = 0;
  if (!readCount(lines, "%d", count, error)) return false;
  for (int c = 0; c < count; ++c) {
    std::string_view line;
    if (!needLine(lines, line, error)) return false;
    // The -1 falls outside every list, so a line without a readable index is reported and skipped
    // instead of landing on module 0.
    int from = -1, to = -1;
    std::string output, input;
    scanEffectLine(line, "%d|%[^|\n]|%d|%[^|\n]\n", from, output, to, input);
    ADspModule* source = moduleAt(modules, from, lines, error);
    if (!source) continue;
    ADspModule* destination = moduleAt(modules, to, lines, error);
    if (!destination) continue;
    if (stereo) {
      OutputPinS* out = findLast(source->getStereoOutputs(), output);
      InputPinS* in = out ? findLast(destination->getStereoInputs(), input) : nullptr;
      if (!out) error = "Could not find stereo output pin [" + output + "]";
      else if (!in) error = "Could not find stereo input pin [" + input + "]";
      else if (!out->connect(in)) error = loopMessage(lines, output, input);
    } else {
      // The input is looked up only once the output is found, so a message names the first pin
      // that is missing. A parameter found in the input list takes connectParam instead of
      // connect, and isParameter must be asked before the cast.
      OutputPinM* out = findLast(source->getMonoOutputs(), output);
      // The mono inputs followed by the parameters.
      InputPinM* in = out ? findLast(destination->getMonoInputsAndParams(), input) : nullptr;
      if (!out) error = "Could not find mono output pin [" + output + "]";
      else if (!in) error = "Could not find mono input pin [" + input + "]";
      else if (in->isParameter()) out->connectParam(static_cast<ADspParam*>(in));
      else if (!out->connect(in)) error = loopMessage(lines, output, input);
    }
  }
  return true;
}

// EffectReaderV9

EffectReaderV9::EffectReaderV9(CompoundModule& compound)
    : EffectGraphReader(compound, ownContext_) {}

// ownContext_ stays unused here; read() tells the two kinds of reader apart by comparing
// addresses.
EffectReaderV9::EffectReaderV9(CompoundModule& compound, EffectReadContext& context)
    : EffectGraphReader(compound, context) {}

EffectReaderV9::~EffectReaderV9() = default;

// With its own context the reader loads the text here. With a shared one the text argument is
// ignored and the section comes from the text already being read.
bool EffectReaderV9::read(const std::string& text, const std::string& name, std::string& error) {
  if (&context() == &ownContext_) ownContext_.reset(text, 9);
  return readSection(name, error);
}
