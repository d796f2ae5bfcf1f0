// Instrument name lists: DxNameList (numbers to names, ordered by number) and
// DxInstrumentChannel (the patch, note and controller names of one MIDI channel, built
// from the plug-in's MIDI program, category and key names).
#pragma once

#include "dxi/DxInterfaces.h"
#include "plugin/KzoContract.h"

#include <map>
#include <string>
#include <vector>

class DxPluginHost;

class DxNameList : public IDxNameList {
 public:
  DxNameList(const std::string& title, LONG limit) : title_(title), limit_(limit) {}
  virtual ~DxNameList() = default;

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override;
  ULONG STDMETHODCALLTYPE AddRef() override { return ++references_; }
  ULONG STDMETHODCALLTYPE Release() override;

  HRESULT STDMETHODCALLTYPE getTitle(char* text, LONG size) override;
  HRESULT STDMETHODCALLTYPE getLimit(LONG* limit) override;
  HRESULT STDMETHODCALLTYPE getName(LONG number, char* text, LONG size) override;
  HRESULT STDMETHODCALLTYPE getCount(LONG* count) override;
  HRESULT STDMETHODCALLTYPE getFirst(void** position) override;
  HRESULT STDMETHODCALLTYPE getNext(void** position, LONG* number, char* text, LONG size) override;
  HRESULT STDMETHODCALLTYPE getNameIfAny(LONG number, char* text, LONG size) override;

  // A number already present gets the new name.
  void add(LONG number, const std::string& name) { names_[number] = name; }

 private:
  std::string title_;
  LONG limit_;
  std::map<LONG, std::string> names_;
  ULONG references_ = 1;
};

class DxInstrumentChannel : public IDxInstrument {
 public:
  DxInstrumentChannel(DxPluginHost* host, int32_t channel);
  virtual ~DxInstrumentChannel();

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override;
  ULONG STDMETHODCALLTYPE AddRef() override { return ++references_; }
  ULONG STDMETHODCALLTYPE Release() override;

  HRESULT STDMETHODCALLTYPE getName(char* text, LONG size) override;
  HRESULT STDMETHODCALLTYPE getBankNumbers(LONG** banks, LONG* count) override;
  HRESULT STDMETHODCALLTYPE isDrum(LONG bank, LONG patch) override;
  HRESULT STDMETHODCALLTYPE hasNoteNames(LONG bank, LONG patch) override;
  HRESULT STDMETHODCALLTYPE getPatchNames(LONG bank, IDxNameList** list) override;
  HRESULT STDMETHODCALLTYPE getNoteNames(LONG bank, LONG patch, IDxNameList** list) override;
  HRESULT STDMETHODCALLTYPE getControllerNames(IDxNameList** list) override;
  HRESULT STDMETHODCALLTYPE getRpnNames(IDxNameList** list) override;
  HRESULT STDMETHODCALLTYPE getNrpnNames(IDxNameList** list) override;

  // The filter goes away before a host lets go of its channels: calls then fail.
  void detach() { host_ = nullptr; }

  // Bank number of a program's MSB and LSB (-1 = none); -1 when both are none.
  static LONG bankNumber(int8_t msb, int8_t lsb);

 private:
  std::string effectName();
  // The first program of that bank and patch, or -1.
  int32_t findProgram(LONG bank, LONG patch, KzoMidiProgramName* found = nullptr);
  HRESULT hand(DxNameList* list, IDxNameList** out);

  DxPluginHost* host_;
  int32_t channel_;
  bool hasProgramNames_ = false;
  std::vector<LONG> banks_;
  std::vector<int32_t> categories_;
  DxNameList* nrpns_ = nullptr;
  ULONG references_ = 1;
};
