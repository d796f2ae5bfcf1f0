/*
 * Turns a size text into a rectangle. resolve checks for empty text and depth, evaluate splits at
 * commas, evaluateItem works through one item's operators, and operandValue fetches each operand,
 * asking the Context for whatever is not a number. A failed view lookup travels back up as false
 * and ends the evaluation. No state is kept between calls.
 */
#include "framework/skin/SizeExpression.h"

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

std::string trimmed(const char* start, const char* end) {
  while (start < end && isBlank(*start)) ++start;
  while (end > start && isBlank(end[-1])) --end;
  return std::string(start, size_t(end - start));
}

// Both inputs lie within int32, so even the largest product, 2^62, fits in 64 bits. Division drops
// the fraction toward zero (-7 / 2 gives -3), and a zero divisor leaves the value as it was.
int64_t apply(int64_t value, char op, int64_t operand) {
  switch (op) {
    case '+': return value + operand;
    case '-': return value - operand;
    case '*': return value * operand;
    default: return operand == 0 ? value : value / operand;
  }
}

// The operand must not be empty, as its first character decides between number and name. Names
// that are not found count as 0 and still succeed.
bool operandValue(const std::string& operand, USizeExpression::Context& context, int depth,
                  int32_t& value) {
  value = 0;
  if (!isalpha(static_cast<unsigned char>(operand[0]))) {
    value = USizeExpression::readInteger(operand.c_str());
    return true;
  }
  const size_t dot = operand.find('.');
  if (dot == std::string::npos) {
    int32_t x = 0, y = 0, width = 0, height = 0;
    context.getOwnSize(x, y, width, height);
    value = USizeExpression::fieldOf(operand.c_str(), x, y, width, height);
    return true;
  }
  // Later dots stay part of the name. "scheme" and "def" are tested first and so hide views of
  // those names.
  const std::string head = operand.substr(0, dot);
  const std::string name = operand.substr(dot + 1);
  if (head == "scheme") {
    if (!context.getSchemeMetric(name.c_str(), value)) value = 0;
    return true;
  }
  if (head == "def") {
    if (!context.getDefinition(name.c_str(), value)) value = 0;
    return true;
  }
  switch (context.getViewField(head.c_str(), name.c_str(), depth, value)) {
    case USizeExpression::Context::kFound: return true;
    case USizeExpression::Context::kMissing: value = 0; return true;
    default: return false;
  }
}

}  // namespace

int32_t USizeExpression::saturate(int64_t value) {
  if (value > INT32_MAX) return INT32_MAX;
  if (value < INT32_MIN) return INT32_MIN;
  return int32_t(value);
}

int32_t USizeExpression::readInteger(const char* text) {
  while (isBlank(*text)) ++text;
  const char* digits = text;
  if (*digits == '+' || *digits == '-') ++digits;
  if (!isdigit(static_cast<unsigned char>(*digits))) return 0;
  const bool negative = *text == '-';
  int64_t value = 0;
  for (; isdigit(static_cast<unsigned char>(*digits)); ++digits) {
    value = value * 10 + (*digits - '0');
    // The cap at 2147483648 keeps long digit runs from overflowing yet still lets -2147483648
    // through; without a minus sign saturate brings it down to 2147483647.
    if (value > int64_t(INT32_MAX) + 1) value = int64_t(INT32_MAX) + 1;
  }
  return saturate(negative ? -value : value);
}

int32_t USizeExpression::fieldOf(const char* word, int32_t x, int32_t y, int32_t width,
                                 int32_t height) {
  if (strcmp(word, "left") == 0) return x;
  if (strcmp(word, "top") == 0) return y;
  if (strcmp(word, "right") == 0) return saturate(int64_t(x) + width);
  if (strcmp(word, "bottom") == 0) return saturate(int64_t(y) + height);
  if (strcmp(word, "width") == 0) return width;
  if (strcmp(word, "height") == 0) return height;
  return 0;
}

bool USizeExpression::evaluateItem(const char* item, Context& context, int depth,
                                   int32_t& value) {
  while (isBlank(*item)) ++item;
  if (*item == '-') {
    value = readInteger(item);
    return true;
  }
  // Operators apply in reading order, without precedence: "2+3*4" runs 0+2, 2+3, 5*4 and gives 20.
  // Saturating after each step keeps the next one within the range apply relies on.
  int64_t running = 0;
  char pending = '+';
  const char* start = item;
  for (const char* p = item;; ++p) {
    const bool end = *p == 0;
    if (!end && !strchr("+-*/", *p)) continue;
    const std::string operand = trimmed(start, p);
    if (!operand.empty()) {
      int32_t number = 0;
      if (!operandValue(operand, context, depth, number)) return false;
      running = saturate(apply(running, pending, number));
      if (!end) pending = *p;
    }
    if (end) break;
    start = p + 1;
  }
  value = int32_t(running);
  return true;
}

bool USizeExpression::evaluate(const char* text, Context& context, int depth, int32_t rect[4]) {
  int32_t items[4] = {0, 0, 0, 0};
  int count = 0;
  const char* start = text ? text : "";
  for (const char* p = start; count < 4; ++p) {
    if (*p != ',' && *p != 0) continue;
    const std::string item = trimmed(start, p);
    if (!item.empty() && !evaluateItem(item.c_str(), context, depth, items[count++])) return false;
    if (*p == 0) break;
    start = p + 1;
  }
  rect[0] = items[0];
  rect[1] = items[1];
  // Width and height become edges: "10,20,30,40" gives 10, 20, 40, 60. rect is written only at
  // this point, so a failed evaluation leaves it alone.
  rect[2] = saturate(int64_t(items[0]) + items[2]);
  rect[3] = saturate(int64_t(items[1]) + items[3]);
  return true;
}

bool USizeExpression::resolve(const char* text, Context& context, int depth, int32_t rect[4],
                              bool& resolved) {
  resolved = false;
  if (!text || !*text) return true;
  // Views that refer to each other get one level deeper with each reference, so this test ends the
  // circle. Depth 10 itself is still evaluated.
  if (depth > kMaxDepth) return false;
  resolved = evaluate(text, context, depth, rect);
  return true;
}
