// The test component's matrix data source: the object is an IPlugMatrixSource. Texts default to
// "<column> <row>" and flags to 0 until set; the column "broken" fails every call. Row -1 reads
// the source's own record: "#reads" (cell reads so far), "#last" (the last write as
// "row:column=text").
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <utility>

#include "framework/shell/MatrixValue.h"
#include "framework/shell/tests/TestComponent.h"

namespace test_component_matrix {

// Keeps an in-memory matrix of texts and flags behind a reference-counted source interface. Both
// maps use the same key, the row paired with the column name, so a text and a flag can share a
// cell without touching each other. Writes land in a map and in last_, reads are counted in
// reads_, and a refused call returns 1 before it changes any state. The object starts with one
// reference, owned by the caller of the maker function.
constexpr uint8_t kUnknownId[16] = {0, 0, 0, 0, 0, 0, 0, 0, 0xC0, 0, 0, 0, 0, 0, 0, 0x46};

class MatrixSource final : public IPlugMatrixSource {
 public:
  FResult FW_COMCALL queryInterface(const FUID& id, void** object) override {
    if (!object) return kNoInterface;
    if (std::memcmp(id.bytes(), kUnknownId, sizeof kUnknownId) == 0) {
      addRefThunk();
      *object = static_cast<FUnknown*>(this);
      return kResultOk;
    }
    *object = nullptr;
    return kNoInterface;
  }
  uint32_t FW_COMCALL addRefThunk() override { return ++references_; }
  uint32_t FW_COMCALL releaseThunk() override {
    // The count is copied first, because no member may be read once the object has deleted itself.
    const uint32_t left = --references_;
    if (left == 0) delete this;
    return left;
  }

  int32_t FW_COMCALL getText(int32_t row, const char* column, const char** text) override {
    if (!text || !column || isBroken(column)) return 1;
    if (row < 0) {
      if (std::strcmp(column, "#reads") == 0) scratch_ = std::to_string(reads_);
      else if (std::strcmp(column, "#last") == 0) scratch_ = last_;
      else return 1;
      *text = scratch_.c_str();
      return 0;
    }
    ++reads_;
    auto found = texts_.find(Key(row, column));
    // scratch_ owns the text handed out, so the pointer holds only until the next successful
    // getText on this source. An unset cell at row 3, column "name" reads "name 3", and the lookup
    // adds no entry.
    scratch_ = found != texts_.end() ? found->second : std::string(column) + " " + std::to_string(row);
    *text = scratch_.c_str();
    return 0;
  }
  int32_t FW_COMCALL setText(int32_t row, const char* column, const char* text) override {
    if (!column || !text || row < 0 || isBroken(column)) return 1;
    texts_[Key(row, column)] = text;
    last_ = std::to_string(row) + ":" + column + "=" + text;
    return 0;
  }
  int32_t FW_COMCALL getFlag(int32_t row, const char* column, uint8_t* flag) override {
    if (!flag || !column || row < 0 || isBroken(column)) return 1;
    ++reads_;
    auto found = flags_.find(Key(row, column));
    *flag = found != flags_.end() ? found->second : 0;
    return 0;
  }
  int32_t FW_COMCALL setFlag(int32_t row, const char* column, uint8_t flag) override {
    if (!column || row < 0 || isBroken(column)) return 1;
    flags_[Key(row, column)] = flag;
    // Flags are logged as numbers: flag 1 at row 2, column "on" leaves "2:on=1".
    last_ = std::to_string(row) + ":" + column + "=" + std::to_string(flag);
    return 0;
  }

 private:
  using Key = std::pair<int32_t, std::string>;
  static bool isBroken(const char* column) { return std::strcmp(column, "broken") == 0; }
  ~MatrixSource() = default;

  uint32_t references_ = 1;
  long reads_ = 0;
  std::map<Key, std::string> texts_;
  std::map<Key, uint8_t> flags_;
  std::string scratch_;
  std::string last_;
};

}  // namespace test_component_matrix

FUnknown* makeTestMatrixSource() { return new test_component_matrix::MatrixSource; }
