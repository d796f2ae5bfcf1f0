// Size texts of view elements: up to four comma-separated items (x, y, width, height), each a
// number or a left-to-right expression over numbers, the element's own fields, scheme metrics,
// definitions and other views' fields. Arithmetic runs in 64 bits and saturates at the int32
// limits, so no item can overflow or trap.
#pragma once

#include <cstdint>

class USizeExpression {
 public:
  // What an expression may refer to; the element being resolved answers.
  class Context {
   public:
    virtual ~Context() = default;
    // The element's own position and size before this resolution.
    virtual void getOwnSize(int32_t& x, int32_t& y, int32_t& width, int32_t& height) = 0;
    // "scheme.<name>": false when there is no such metric.
    virtual bool getSchemeMetric(const char* name, int32_t& value) = 0;
    // "def.<name>": false when there is no such definition.
    virtual bool getDefinition(const char* name, int32_t& value) = 0;
    // "<view>.<field>": resolves the view's own size first at depth + 1 (unless it is the element
    // itself). kFailed ends the whole evaluation; kMissing counts as 0.
    enum Lookup { kFound, kMissing, kFailed };
    virtual Lookup getViewField(const char* view, const char* field, int depth,
                                int32_t& value) = 0;
  };

  static constexpr int kMaxDepth = 10;

  // Items into left, top, right, bottom. False only when a view reference failed.
  static bool evaluate(const char* text, Context& context, int depth, int32_t rect[4]);
  // One item ("-" first: a plain number; else an expression).
  static bool evaluateItem(const char* item, Context& context, int depth, int32_t& value);
  // The resolve step of a size text: an empty text succeeds untouched; above the maximum depth
  // it fails; otherwise resolved tells whether rect was set (an evaluation failure leaves the
  // text for a later step and still succeeds).
  static bool resolve(const char* text, Context& context, int depth, int32_t rect[4],
                      bool& resolved);

  // "left", "top", "right", "bottom", "width", "height" of a position and size; 0 otherwise.
  static int32_t fieldOf(const char* word, int32_t x, int32_t y, int32_t width, int32_t height);
  static int32_t saturate(int64_t value);
  // A decimal number as "%d" reads it, saturated; 0 when none.
  static int32_t readInteger(const char* text);
};
