// UValueProxy: a value that forwards to an exchangeable source and follows its target.
// UAliasValue: the same with a target of its own. UValueSelector: a proxy whose source is
// picked from a list by an index value. UKeySelector: type-ahead over a view's rows.
// UTypeAheadSource and UIdleReceivers: what the type-ahead needs of its view and controller.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "framework/base/Locks.h"
#include "framework/views/values/Value.h"

class UIntValue;

// The source may be exchanged from any thread: it is read and swapped under a lock, and every
// forwarded call holds its own reference to the source it reached.
class UValueProxy : public UValue {
  CM_CLASS(UValueProxy, UValue)
 public:
  explicit UValueProxy(UValue* source = nullptr);
  UValueProxy(const UValueProxy& other);
  ~UValueProxy() override;
  CmObject* clone() const override { return new UValueProxy(*this); }

  virtual void setSource(UValue* source);
  virtual void setSourceTarget(CmObject* target, int32_t tag);
  // No reference added: hold one before handing it to another thread.
  UValue* getSource() const;
  UValue* getFinalSource() const;  // no reference added

  FResult queryValueInterface(const FUID& id, void** object) override;
  void update(CmObject* sender, int32_t hint) override;

  void setTag(int32_t tag) override;
  void setValue(int32_t value) override;
  int32_t getValue() const override;
  int32_t getMin() const override;
  void setMin(int32_t value) override;
  int32_t getMax() const override;
  void setMax(int32_t value) override;
  int32_t clamp(int32_t value) const override;
  void setNormalized(float position) override;
  void setNotifying(bool on) override;
  void setImmediate(bool on) override;
  void decrement() override;
  void increment() override;
  void assign(const UValue& other) override;
  bool getDefault(int32_t& value) const override;
  bool setDefault(int32_t value) override;
  void notifyTarget() override;
  void beginEdit() override;
  void endEdit() override;
  bool isEditBracketed() const override;
  void setEditBracketed(bool on) override;
  bool isStepExact() const override;
  void setStepExact(bool on) override;
  bool isEditing() const override;
  void setEditingFlag(bool on) override;
  void getText(CmTextBase& text) override;
  void getTextLimited(CmTextBase& text, int32_t n) override;
  void setStyle(int style) override;
  int getStyle() const override;

  void setText(const char* text) override;
  void writeValue(int32_t value) override;
  void setEnabled(bool on) override;
  bool isEnabled() const override;
  float getFloat() override;
  void setFloat(float value, bool updateTarget) override;
  float getFloatMin() override;
  float getFloatMax() override;
  void setFloatMin(float value) override;
  void setFloatMax(float value) override;
  float getNormalized() override;
  void setNormalizedUpdating(float position, bool updateTarget) override;
  bool resetToDefault() override;

  // Whether the calling thread is the UI thread: the thread that started the program.
  static bool isUiThread();

 protected:
  // Hint 1 to the dependants: at once on the UI thread, else through changed.
  void announceChange();
  // Copies the source's target and tag when they differ; true when they did.
  bool followSourceTarget(UValue* source);
  // Under the lock: exchanges the pointer, answers the old one (its reference moves to the
  // caller). The new one must carry a reference for the proxy.
  UValue* exchangeSource(UValue* source);
  // The source with a reference for the caller, or null.
  UValue* acquireSource() const;

  mutable FLock sourceLock_;
  UValue* source_ = nullptr;  // counted
};

class UAliasValue : public UValueProxy {
  CM_CLASS(UAliasValue, UValueProxy)
 public:
  explicit UAliasValue(UValue* source = nullptr);
  UAliasValue(const UAliasValue& other);
  ~UAliasValue() override;
  CmObject* clone() const override { return new UAliasValue(*this); }

  void setSource(UValue* source) override;
  void setSourceTarget(CmObject* target, int32_t tag) override;
  void setTag(int32_t tag) override { tag_ = tag; }
  void update(CmObject* sender, int32_t hint) override;
};

class UValueSelector : public UValueProxy {
  CM_CLASS(UValueSelector, UValueProxy)
 public:
  UValueSelector();
  UValueSelector(const UValueSelector& other);  // shares the index, copies the list
  ~UValueSelector() override;
  CmObject* clone() const override { return new UValueSelector(*this); }

  // Retained; the index's maximum follows the count.
  void addValue(UValue* value);
  UIntValue* getIndex() const { return index_; }
  int getCount() const { return int(values_.size()); }

  void update(CmObject* sender, int32_t hint) override;

 private:
  UIntValue* index_;
  std::vector<UValue*> values_;
};

// The rows a type-ahead searches (implemented by list-like views).
class UTypeAheadSource {
 public:
  // The current row's text and position; null when there is none.
  virtual const char* firstTypeAheadText(int32_t& position, void*& context) = 0;
  // The next row, wrapping from the last to the first; null when none.
  virtual const char* nextTypeAheadText(int32_t& position, void* context) = 0;
  // Selects the row (-1 keeps the current one) and ends the search.
  virtual void selectTypeAheadRow(int32_t position, void* context) = 0;

 protected:
  ~UTypeAheadSource() = default;
};

// The controller's idle receivers ("Idle" every 10 ms).
class UIdleReceivers {
 public:
  virtual void addIdleReceiver(CmObject* receiver) = 0;
  virtual void removeIdleReceiver(CmObject* receiver) = 0;
  static UIdleReceivers* instance();  // null until the controller installs itself
  static void install(UIdleReceivers* receivers);

 protected:
  ~UIdleReceivers() = default;
};

class UKeySelector : public CmObject {
  CM_CLASS(UKeySelector, CmObject)
 public:
  using Clock = std::function<uint32_t()>;  // milliseconds
  static constexpr uint32_t kIdle = 0xFFFFFFFF;
  static constexpr uint32_t kResetMilliseconds = 1000;

  // Without a clock the system tick count is read.
  explicit UKeySelector(UTypeAheadSource* source = nullptr, Clock clock = Clock());
  UKeySelector(const UKeySelector& other);
  ~UKeySelector() override;
  CmObject* clone() const override { return new UKeySelector(*this); }

  // A printable character without modifiers searches; any other key ends a search. True when
  // the key was used.
  bool onKeyDown(char character, uint8_t modifiers);
  // "Idle": forgets the prefix one second after the last key.
  int notify(FMessage& message) override;

  const std::string& getPrefix() const { return prefix_; }
  bool isSearching() const { return lastKeyTime_ != kIdle; }

 private:
  uint32_t now() const;
  void joinIdle();
  void leaveIdle();
  void reset();

  UTypeAheadSource* source_;  // borrowed
  Clock clock_;
  std::string prefix_;
  uint32_t lastKeyTime_ = kIdle;
  bool receivingIdle_ = false;
};
