// EffectReadContext, EffectGraphReader, EffectReaderV9: the readers that fill a compound
// module from its section of an effect text (versions 3 to 9).
#pragma once

#include "engine/effects/EffectText.h"

#include <cstddef>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

class ADspModule;
class ADspParam;
class CompoundModule;

// What the readers of one effect text share, nested compounds included: the text, its
// version, where the sections start, the sections being read and the work done so far.
class EffectReadContext {
 public:
  // Compounds nested in compounds, counting the outermost section as 1.
  static constexpr int kMaxNesting = 32;
  // Bounds on the work of one text, whatever its sections repeat.
  static constexpr int kMaxModules = 5000;
  static constexpr long kMaxLinesRead = 4000000;

  EffectReadContext() = default;
  EffectReadContext(std::string_view text, int version) { reset(text, version); }
  // Starts over with another text.
  void reset(std::string_view text, int version);

  std::string_view text() const { return text_; }
  int version() const { return version_; }

  // Puts lines just after the first line "N|<name>"; false when the text has none.
  bool findSection(const std::string& name, EffectLines& lines);

  // Enters a section for reading; false, with the reason in error, when the section is
  // already being read (a compound that holds itself) or the nesting is too deep.
  // line: the line that asked for it, for the message.
  bool enterSection(const std::string& name, int line, std::string& error);
  void leaveSection();
  int depth() const { return static_cast<int>(open_.size()); }

  // Counting: false, with the reason in error, once a bound is passed.
  bool countModule(int line, std::string& error);
  bool countLine(int line, std::string& error);

 private:
  void indexSections();

  std::string_view text_;
  int version_ = 0;
  bool indexed_ = false;
  // Section name -> (position after its name line, that line's number); first one wins.
  std::map<std::string, std::pair<std::size_t, int>, std::less<>> sections_;
  std::vector<std::string> open_;
  int modules_ = 0;
  long lines_ = 0;
};

// Reads one compound's section: the graph (modules, parameters, pins, connections) and
// then, through readAfterGraph, the sections that follow it. Versions 3 to 8 use this
// class as it is; version 9 uses EffectReaderV9.
//
// Problems that leave the rest of the graph readable are reported in the error text and
// reading goes on (missing pins, unknown module types, module indexes outside the section);
// problems that leave the text unreadable stop the read with false (a missing or
// self-nesting section, nesting too deep, a line that is too long, a count or module line
// that does not scan, the text ending inside the graph). Messages name the line.
class EffectGraphReader {
 public:
  EffectGraphReader(CompoundModule& compound, EffectReadContext& context);
  virtual ~EffectGraphReader();

  EffectGraphReader(const EffectGraphReader&) = delete;
  EffectGraphReader& operator=(const EffectGraphReader&) = delete;

  // Finds the named section and reads it into the compound. line: the line that asked for
  // it, for messages (0 for the outermost section).
  bool readSection(const std::string& section, std::string& error, int line = 0);

  // A new child of `owner` of the given type, filled (type 20002) from the named section of
  // the context's text by a reader of its version, and added to owner; null when the nested
  // section can't be read or the factory doesn't know the type.
  static ADspModule* createModuleFromText(CompoundModule& owner, int typeId,
                                          const std::string& section,
                                          EffectReadContext& context, std::string& error,
                                          int line = 0);

  // A controller number from a line: learns it, or forgets for 255 ("none"), so that
  // unlearned parameters stay off the learned list that every controller walks.
  static void applyController(ADspParam& param, int controller);

  // The reader of the context's version for a compound.
  static bool readCompound(CompoundModule& compound, EffectReadContext& context,
                           const std::string& section, std::string& error, int line = 0);

 protected:
  // The sections after the stereo connections (tweaks, presets, panel settings or the
  // front-panel block, description), in EffectTrailer.cpp. Called with lines just after
  // the last connection line; its result is the reader's.
  virtual bool readAfterGraph(EffectLines& lines, std::string& error);

  CompoundModule& compound() { return compound_; }
  EffectReadContext& context() { return context_; }
  int version() const { return context_.version(); }
  const std::string& section() const { return section_; }

  // The next line of the graph, or false with a message when the text ends there or the
  // line is too long.
  bool needLine(EffectLines& lines, std::string_view& line, std::string& error);
  // A message that names the current line: "Effect file line N: <what>".
  std::string lineMessage(const EffectLines& lines, const std::string& what) const;
  std::string loopMessage(const EffectLines& lines, const std::string& output,
                          const std::string& input) const;

 private:
  bool readGraph(EffectLines& lines, std::string& error);
  bool readModule(EffectLines& lines, std::vector<ADspModule*>& modules, std::string& error);
  bool readParams(EffectLines& lines, ADspModule* module, std::string& error);
  void applyParamLine(std::string_view line, ADspParam* param);
  bool readPinBlocks(EffectLines& lines, ADspModule* module, std::string& error);
  bool readCount(EffectLines& lines, const char* format, int& count, std::string& error);
  bool readConnections(EffectLines& lines, const std::vector<ADspModule*>& modules, bool stereo,
                       std::string& error);
  ADspModule* moduleAt(const std::vector<ADspModule*>& modules, int index,
                       const EffectLines& lines, std::string& error) const;

  CompoundModule& compound_;
  EffectReadContext& context_;
  std::string section_;
};

// The version-9 reader: the graph with its front-panel line and colours, and the sections
// after it with the front-panel block.
class EffectReaderV9 : public EffectGraphReader {
 public:
  // A reader for one read of a whole text into compound.
  explicit EffectReaderV9(CompoundModule& compound);
  // A reader that shares a text being read (nested compounds).
  EffectReaderV9(CompoundModule& compound, EffectReadContext& context);
  ~EffectReaderV9() override;

  // Reads the named section of the whole version-9 text into the compound.
  bool read(const std::string& text, const std::string& name, std::string& error);

 protected:
  bool readAfterGraph(EffectLines& lines, std::string& error) override;

 private:
  EffectReadContext ownContext_;
};
