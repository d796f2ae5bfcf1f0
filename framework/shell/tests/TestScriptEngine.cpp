// A stand-in "ScriptEngine" component for the binding tests: a line language with calls and
// properties on globals and new objects, number (integer, decimal) and text literals, variables,
// named functions ("function name(a, b)" ... "end") and "return". "host.command(category, name, execute)" asks
// the host context. Errors go to the sink with their line and the offending token.
// Exports testScriptCount(what) for the tests: "compile" calls, "length" of the last compile.
#include <windows.h>

#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "framework/base/Allocators.h"  // FMemoryInterface, as the result names it
#include "framework/io/ComponentRecords.h"
#include "framework/shell/HostServices.h"
#include "framework/shell/ScriptRecords.h"

namespace test_script_engine {

// Compiles a small line-based script language to syntax trees and runs the trees directly. Control
// enters at the exported factory, which makes a component, which makes engines. An engine's
// compile turns each line into tokens and lets a Parser build one Statement; run and callFunction
// then walk these through execute, evaluate and call. Errors reach the sink through raise, which
// takes the place from source_ and line_, and a failure while running unwinds as RunFailure to the
// nearest execute. Variables, globals and functions belong to the engine and outlast a single run.
constexpr FUID kClassId{0x5C81D0A4, 0x0E2B4C11, 0x9F3A6E27, 0xB4D10C55};
constexpr FUID kUnknownIid{0, 0, 0xC0000000, 0x00000046};
constexpr int32_t kSyntaxError = 1;
constexpr int32_t kRunError = 2;
constexpr int32_t kRaisedError = 3;

// Both counters are shared by the engines of this module. compile updates them before it checks
// its arguments, so refused calls count too.
int32_t gCompileCalls = 0;
int32_t gLastLength = -1;

bool sameId(const FUID& a, const FUID& b) { return std::memcmp(a.bytes(), b.bytes(), 16) == 0; }

// --- tokens and syntax ---

struct Token {
  enum Kind { kName, kNumber, kText, kPunct } kind;
  std::string text;
  // A decimal keeps its whole part here as well: 3.5 has number 3 and real 3.5, and isReal tells
  // which one counts.
  int64_t number = 0;
  bool isReal = false;
  double real = 0;
};

struct Expr;
using ExprPtr = std::shared_ptr<Expr>;
// A node of the syntax tree, whose kind decides which fields are filled: a.b(1) is a kCall named b
// with object a and one argument, while f(1) is a kCall with a null object.
struct Expr {
  enum Kind { kLiteral, kName, kNew, kMember, kCall } kind;
  Token literal{Token::kNumber, "", 0};
  std::string name;      // variable, class, member or function name
  ExprPtr object;        // member owner; null for a plain name call
  std::vector<ExprPtr> args;
};

// A statement never spans lines, and its line number is kept so that a failure while running can
// be reported at its place.
struct Statement {
  enum Kind { kExpression, kAssign, kReturn } kind;
  int line = 0;
  ExprPtr target;  // assignment target: a name or a member
  ExprPtr value;   // may be null for a bare "return"
};

struct Function {
  std::string name;
  std::vector<std::string> params;
  std::vector<Statement> body;
  std::string source;
};

struct Script {
  std::vector<Statement> body;
  std::string source;
};

struct SyntaxFailure {
  std::string detail;
  std::string message;
};

// Appends the tokens of one line to out. A "//" inside quotes starts no comment, since the text
// branch consumes the whole literal at once. On failure out keeps the tokens before the bad place,
// and failure says what stopped the scan.
bool tokenize(const std::string& line, std::vector<Token>& out, SyntaxFailure& failure) {
  size_t i = 0;
  while (i < line.size()) {
    const char c = line[i];
    if (c == ' ' || c == '\t' || c == '\r') {
      ++i;
    } else if (c == '/' && i + 1 < line.size() && line[i + 1] == '/') {
      break;
    } else if (std::isalpha(uint8_t(c)) || c == '_') {
      size_t end = i;
      while (end < line.size() && (std::isalnum(uint8_t(line[end])) || line[end] == '_')) ++end;
      out.push_back({Token::kName, line.substr(i, end - i)});
      i = end;
    } else if (std::isdigit(uint8_t(c))) {
      // Integers saturate at the int64 range; digits with a '.' make a double.
      size_t end = i;
      int64_t value = 0;
      while (end < line.size() && std::isdigit(uint8_t(line[end]))) {
        const int digit = line[end] - '0';
        // The limit is tested before the multiplication, so the product cannot overflow. After
        // 922337203685477580 a digit 7 still fits and gives INT64_MAX exactly; a digit 8 lowers
        // the limit to 922337203685477579, so the value saturates.
        value = value > (INT64_MAX - digit) / 10 ? INT64_MAX : value * 10 + digit;
        ++end;
      }
      Token token{Token::kNumber, "", value};
      // A dot is a decimal point only when a digit follows, so "1.x" gives the number 1, a dot and
      // a name.
      if (end + 1 < line.size() && line[end] == '.' && std::isdigit(uint8_t(line[end + 1]))) {
        ++end;
        while (end < line.size() && std::isdigit(uint8_t(line[end]))) ++end;
        token.isReal = true;
        token.real = std::strtod(line.substr(i, end - i).c_str(), nullptr);
      }
      token.text = line.substr(i, end - i);
      out.push_back(token);
      i = end;
    } else if (c == '"') {
      const size_t end = line.find('"', i + 1);
      if (end == std::string::npos) {
        failure = {line.substr(i), "unterminated text"};
        return false;
      }
      // The quotes are dropped and there are no escapes, so a text cannot contain a quote.
      out.push_back({Token::kText, line.substr(i + 1, end - i - 1)});
      i = end + 1;
    } else if (std::strchr("().,=-", c)) {
      out.push_back({Token::kPunct, std::string(1, c)});
      ++i;
    } else {
      failure = {std::string(1, c), "unexpected character"};
      return false;
    }
  }
  return true;
}

// Recursive descent over the tokens of a single line. pos_ only moves forward, and a false or null
// result means that failure_ has been filled. Both references are borrowed, so the tokens and the
// failure must outlive the parser.
class Parser {
 public:
  Parser(const std::vector<Token>& tokens, SyntaxFailure& failure)
      : tokens_(tokens), failure_(failure) {}

  bool statement(Statement& out) {
    if (at("return")) {
      ++pos_;
      out.kind = Statement::kReturn;
      if (pos_ < tokens_.size() && !(out.value = expression())) return false;
      return done();
    }
    const bool declared = at("var");
    if (declared) ++pos_;
    ExprPtr first = expression();
    if (!first) return false;
    if (punct("=")) {
      // An assignment needs a place to write to: x = 1 and a.b = 1 pass, f() = 1 is refused.
      if (first->kind != Expr::kName && first->kind != Expr::kMember) return fail("=", "not assignable");
      out.kind = Statement::kAssign;
      out.target = first;
      if (!(out.value = expression())) return false;
      return done();
    }
    // "var" demands an assignment but opens no scope of its own: var x = 1 and x = 1 give the same
    // statement.
    if (declared) return fail("var", "missing '='");
    out.kind = Statement::kExpression;
    out.value = first;
    return done();
  }

 private:
  bool at(const char* word) const {
    return pos_ < tokens_.size() && tokens_[pos_].kind == Token::kName && tokens_[pos_].text == word;
  }
  bool punct(const char* p) {
    if (pos_ < tokens_.size() && tokens_[pos_].kind == Token::kPunct && tokens_[pos_].text == p) {
      ++pos_;
      return true;
    }
    return false;
  }
  bool fail(const std::string& detail, const char* message) {
    failure_ = {detail, message};
    return false;
  }
  // A statement must use up its line. There are no binary operators, so in a - 1 the minus is left
  // over and reported here.
  bool done() {
    if (pos_ == tokens_.size()) return true;
    return fail(tokens_[pos_].text, "unexpected token");
  }
  // Starts behind the opening bracket and consumes the closing one. A comma must be followed by
  // another expression, so f(1,) fails on the bracket.
  bool arguments(std::vector<ExprPtr>& args) {
    if (punct(")")) return true;
    for (;;) {
      ExprPtr arg = expression();
      if (!arg) return false;
      args.push_back(arg);
      if (punct(")")) return true;
      if (!punct(",")) return fail(pos_ < tokens_.size() ? tokens_[pos_].text : "", "expected ','");
    }
  }
  ExprPtr primary() {
    if (pos_ >= tokens_.size()) {
      fail("", "expression expected");
      return nullptr;
    }
    const Token token = tokens_[pos_++];
    auto expr = std::make_shared<Expr>();
    if (token.kind == Token::kNumber || token.kind == Token::kText) {
      expr->kind = Expr::kLiteral;
      expr->literal = token;
      return expr;
    }
    // A minus is accepted just in front of a number literal. Both number fields are negated, so
    // -3.5 becomes number -3 and real -3.5. As the digits saturate first, the lowest integer that
    // can be written is -INT64_MAX.
    if (token.kind == Token::kPunct && token.text == "-" && pos_ < tokens_.size() &&
        tokens_[pos_].kind == Token::kNumber) {
      expr->kind = Expr::kLiteral;
      expr->literal = tokens_[pos_++];
      expr->literal.number = -expr->literal.number;
      expr->literal.real = -expr->literal.real;
      return expr;
    }
    if (token.kind == Token::kPunct && token.text == "(") {
      ExprPtr inner = expression();
      // The comma operator records the failure and then yields the null pointer. A failure inside
      // the brackets is replaced by this message.
      if (!inner || !punct(")")) return fail(token.text, "unbalanced '('"), nullptr;
      return inner;
    }
    if (token.kind != Token::kName) return fail(token.text, "unexpected token"), nullptr;
    if (token.text == "new") {
      if (pos_ >= tokens_.size() || tokens_[pos_].kind != Token::kName)
        return fail("new", "class name expected"), nullptr;
      expr->kind = Expr::kNew;
      expr->name = tokens_[pos_++].text;
      // The brackets are optional: new Item and new Item() give the same node.
      if (punct("(") && !arguments(expr->args)) return nullptr;
      return expr;
    }
    expr->name = token.text;
    if (punct("(")) {
      expr->kind = Expr::kCall;
      if (!arguments(expr->args)) return nullptr;
    } else {
      expr->kind = Expr::kName;
    }
    return expr;
  }
  // Wraps the node built so far in a new one for each dot, so a.b(1).c becomes member c of the
  // call b on a, and evaluation works outwards from the innermost owner.
  ExprPtr expression() {
    ExprPtr expr = primary();
    while (expr && punct(".")) {
      if (pos_ >= tokens_.size() || tokens_[pos_].kind != Token::kName)
        return fail(".", "member name expected"), nullptr;
      auto member = std::make_shared<Expr>();
      member->object = expr;
      member->name = tokens_[pos_++].text;
      member->kind = Expr::kMember;
      if (punct("(")) {
        member->kind = Expr::kCall;
        if (!arguments(member->args)) return nullptr;
      }
      expr = member;
    }
    return expr;
  }

  const std::vector<Token>& tokens_;
  SyntaxFailure& failure_;
  size_t pos_ = 0;
};

// --- the engine ---

struct RunFailure {};

// Reference counting and a query that answers IUnknown and the interface's own id (when given).
template <class Derived, class Interface>
class Counted : public Interface {
 public:
  FResult FW_COMCALL queryInterface(const FUID& id, void** object) override {
    if (!object) return kNoInterface;
    *object = nullptr;
    // kOwnIid is a pointer so that a derived class can go without an id: Engine leaves it null and
    // answers just the basic one.
    if (!sameId(id, kUnknownIid) && !(Derived::kOwnIid && sameId(id, *Derived::kOwnIid)))
      return kNoInterface;
    addRefThunk();
    *object = this;
    return kResultOk;
  }
  uint32_t FW_COMCALL addRefThunk() override { return uint32_t(++count_); }
  uint32_t FW_COMCALL releaseThunk() override {
    const long left = --count_;
    // Counted has no virtual destructor, so the delete must go through the derived type for the
    // derived members to be destroyed.
    if (left == 0) delete static_cast<Derived*>(this);
    return uint32_t(left);
  }

 protected:
  ~Counted() = default;

 private:
  long count_ = 1;
};

// Holds the state that scripts share. host_, context_ and sink_ are plain pointers without a
// reference, so whoever sets them must keep the objects alive while the engine uses them.
class Engine final : public Counted<Engine, FScriptEngine> {
 public:
  static constexpr const FUID* kOwnIid = nullptr;
  explicit Engine(FUnknown* host) : host_(host) {}

  FResult FW_COMCALL setContext(FUnknown* context) override {
    context_ = context;
    return kResultOk;
  }
  FUnknown* FW_COMCALL getContext() override { return context_; }
  FResult FW_COMCALL setErrorSink(FScriptErrorSink* sink) override {
    sink_ = sink;
    return kResultOk;
  }
  // Meant to be called by native code during a run. It reports at the current line and sets
  // raised_, which execute and call check once the native code has returned.
  FResult FW_COMCALL reportError(const char* text, int32_t) override {
    raise(kRaisedError, nullptr, text ? text : "");
    raised_ = true;
    return kResultOk;
  }
  FResult FW_COMCALL registerClass(const FScriptClassInfo* info) override {
    if (!info) return kResultFalse;
    // The name is read with a bound, since a full array may have no terminator. The map keeps the
    // info pointer, not a copy, so the record must outlive its use by the engine.
    classes_[std::string(info->name, strnlen(info->name, sizeof info->name))] = info;
    return kResultOk;
  }
  // Takes over the caller's reference to object, even when a null name makes it refuse the call. A
  // null object leaves a cleared slot under the name, which still counts as defined.
  FResult FW_COMCALL setGlobalObject(const char* name, FScriptInterface* object) override {
    if (!name) {
      if (object) object->releaseThunk();
      return kResultFalse;
    }
    FVariantValue& slot = globals_[name];
    slot.clear();
    if (object) {
      slot.setInterface(object, true);
      object->releaseThunk();  // the slot's reference replaces the caller's
    }
    return kResultOk;
  }
  FResult FW_COMCALL registerFunction(const char* name, FScriptFunction function, int32_t,
                                      int32_t) override {
    if (!name || !function) return kResultFalse;
    natives_[name] = function;
    return kResultOk;
  }
  FResult FW_COMCALL reserved1() override { return kResultFalse; }
  FResult FW_COMCALL reserved2() override { return kResultFalse; }

  // No function or script is stored until the whole text has parsed. Functions gather in made and
  // statements in script, so a syntax error on the last line leaves earlier definitions as they
  // were.
  FResult FW_COMCALL compile(int32_t* handle, const char* text, int32_t length, int32_t,
                             const FScriptSourceInfo* source) override {
    ++gCompileCalls;
    gLastLength = length;
    if (!handle || !text || length < 0) return kResultFalse;
    *handle = 0;
    const std::string sourceName = source && source->sourceName ? source->sourceName : "";
    Script script;
    script.source = sourceName;
    std::unique_ptr<Function> open;
    std::vector<std::unique_ptr<Function>> made;
    const std::string all(text, size_t(length));
    int line = 0;
    size_t start = 0;
    // The step past the end finishes the loop: for two one-letter lines the size is 3, and start
    // goes 0, 2, 4. Empty text still passes once and yields a valid script without statements.
    while (start <= all.size()) {
      size_t end = all.find('\n', start);
      if (end == std::string::npos) end = all.size();
      const std::string current = all.substr(start, end - start);
      start = end + 1;
      ++line;
      std::vector<Token> tokens;
      SyntaxFailure failure;
      if (!tokenize(current, tokens, failure)) return syntax(sourceName, line, failure);
      if (tokens.empty()) continue;
      if (tokens[0].kind == Token::kName && tokens[0].text == "function") {
        // The shortest header, function f(), has four tokens. A header inside an open function is
        // refused, so functions cannot nest.
        if (open || tokens.size() < 4 || tokens[1].kind != Token::kName || tokens[2].text != "(")
          return syntax(sourceName, line, {tokens[0].text, "bad function"});
        open.reset(new Function{tokens[1].text, {}, {}, sourceName});
        for (size_t i = 3; i < tokens.size(); ++i) {
          if (tokens[i].text == ")") break;
          if (tokens[i].kind == Token::kName) open->params.push_back(tokens[i].text);
        }
        continue;
      }
      // Only a line made of "end" alone closes a function; end = 1 remains an ordinary statement.
      if (tokens.size() == 1 && tokens[0].kind == Token::kName && tokens[0].text == "end") {
        if (!open) return syntax(sourceName, line, {"end", "end without function"});
        made.push_back(std::move(open));
        continue;
      }
      Statement statement;
      statement.line = line;
      if (!Parser(tokens, failure).statement(statement)) return syntax(sourceName, line, failure);
      (open ? open->body : script.body).push_back(statement);
    }
    if (open) return syntax(sourceName, line, {open->name, "function without end"});
    for (auto& function : made) {
      // Function numbers start at 1, so functions_[0] has number 1. A redefinition points the name
      // to a new number, while the older function keeps its own and can still be called by it.
      functionsByName_[function->name] = int32_t(functions_.size() + 1);
      functions_.push_back(std::move(function));
    }
    *handle = nextHandle_++;
    // Handles count up from 1 and are not reused after free, so the 0 stored at the start marks a
    // text that did not compile.
    scripts_[*handle] = std::move(script);
    return kResultOk;
  }

  FResult FW_COMCALL run(int32_t handle, FScriptResult* result) override {
    auto found = scripts_.find(handle);
    if (found == scripts_.end()) return kResultFalse;
    const Script script = found->second;  // the script may be freed while it runs
    FVariantValue value;
    // Top-level code gets an empty set of locals, so its assignments to names go to variables_ and
    // are still there at the next run.
    if (!execute(script.body, script.source, {}, value)) return kResultFalse;
    if (result) store(value, *result);
    return kResultOk;
  }

  // Drops the script's own statements; functions it defined stay in functions_ and can still be
  // called. Freeing the same handle twice answers kResultFalse.
  FResult FW_COMCALL free(int32_t handle) override {
    return scripts_.erase(handle) ? kResultOk : kResultFalse;
  }

  // The first argument is ignored, since function numbers are unique across the engine.
  FResult FW_COMCALL callFunction(int32_t, int32_t function, FScriptArgs* args,
                                  FScriptResult* result) override {
    FVariantValue value;
    if (!callNamed(function, args, value)) return kResultFalse;
    if (result) store(value, *result);
    return kResultOk;
  }

 private:
  bool callNamed(int32_t function, FScriptArgs* args, FVariantValue& value) {
    if (function < 1 || size_t(function) > functions_.size()) return false;
    // The vector holds pointers, so this reference stays valid even if a nested compile makes
    // functions_ grow.
    const Function& called = *functions_[size_t(function) - 1];
    std::map<std::string, FVariantValue> locals;
    // Arguments are bound by position and surplus ones are ignored; a parameter without an
    // argument gets no local entry.
    for (size_t i = 0; i < called.params.size(); ++i)
      if (args && args->items && int32_t(i) < args->count) locals[called.params[i]] = args->items[i];
    return execute(called.body, called.source, locals, value);
  }

  FResult syntax(const std::string& source, int line, const SyntaxFailure& failure) {
    line_ = line;
    source_ = source;
    raise(kSyntaxError, failure.detail.c_str(), failure.message.c_str());
    return kResultFalse;
  }

  // Without a sink the error is dropped and the caller sees just the failed result. The record
  // lives only for this call, so a sink must copy what it wants to keep.
  void raise(int32_t code, const char* detail, const char* message) {
    if (!sink_) return;
    FScriptError error{};
    error.code = code;
    error.detail = detail;
    error.sourceName = source_.c_str();
    error.line = line_;
    error.message = message;
    sink_->report(nullptr, &error);
  }

  // The report comes before the throw, because execute puts back the caller's source_ and line_
  // once it has caught the failure.
  [[noreturn]] void failRun(const std::string& detail, const char* message) {
    raise(kRunError, detail.c_str(), message);
    throw RunFailure{};
  }

  // A run result into a zeroed record: texts through the record's memory interface.
  static void store(const FVariantValue& value, FScriptResult& result) {
    const uint16_t flags = value.getFlags();
    if ((flags & FVariantValue::kText) && value.getText()) {
      // The text is copied because value ends with the calling method while the result lives on;
      // "abc" takes 4 bytes with its terminator. Without a memory interface, or when the
      // allocation fails, the result's value is left as it was.
      if (!result.memory) return;
      const size_t size = std::strlen(value.getText()) + 1;
      auto* copy = static_cast<char*>(result.memory->allocate(uint32_t(size)));
      if (!copy) return;
      std::memcpy(copy, value.getText(), size);
      result.value.setMemoryText(copy);
    } else {
      result.value = value;
    }
  }

  // Runs one body and catches RunFailure, so a script failure leaves as false and not as an
  // exception. Locals come by value, which gives each call its own copy. Source and line are put
  // back at the end, so a later error in the caller is reported at the caller's place.
  bool execute(const std::vector<Statement>& body, const std::string& source,
               std::map<std::string, FVariantValue> locals, FVariantValue& returned) {
    const std::string savedSource = source_;
    const int savedLine = line_;
    source_ = source;
    bool ok = true;
    try {
      for (const Statement& statement : body) {
        line_ = statement.line;
        raised_ = false;
        if (statement.kind == Statement::kReturn) {
          if (statement.value) returned = evaluate(*statement.value, locals);
          break;
        }
        if (statement.kind == Statement::kAssign) {
          FVariantValue value = evaluate(*statement.value, locals);
          assign(*statement.target, value, locals);
        } else {
          evaluate(*statement.value, locals);
        }
        // Ends the script after an expression or assignment during which native code called
        // reportError, even if that code answered kResultOk.
        if (raised_) throw RunFailure{};
      }
    } catch (const RunFailure&) {
      ok = false;
    }
    source_ = savedSource;
    line_ = savedLine;
    return ok;
  }

  // The script interface of an object value (checked by its id, a new reference), or a failure.
  FScriptInterface* objectOf(const FVariantValue& value, const std::string& name) {
    void* found = nullptr;
    if (!(value.getFlags() & FVariantValue::kInterface) || !value.getInterface() ||
        value.getInterface()->queryInterface(FScriptInterface::kIid, &found) != kResultOk || !found)
      failRun(name, "not an object");
    return static_cast<FScriptInterface*>(found);
  }

  template <class Entry>
  static int32_t indexIn(const Entry* entries, int32_t count, const std::string& name) {
    // Names are matched by content and the first match wins; a null table counts as empty. The
    // result -1000 means not found, and callers test for it before they use the index.
    for (int32_t i = 0; entries && i < count; ++i)
      if (entries[i].name && name == entries[i].name) return entries[i].index;
    return -1000;
  }

  void assign(const Expr& target, const FVariantValue& value,
              std::map<std::string, FVariantValue>& locals) {
    if (target.kind == Expr::kName) {
      // locals holds just the parameters that got an argument. Any other name is written to the
      // engine-wide variables, also from inside a function.
      if (locals.count(target.name))
        locals[target.name] = value;
      else
        variables_[target.name] = value;
      return;
    }
    FVariantValue owner = evaluate(*target.object, locals);
    FScriptInterface* object = objectOf(owner, target.object->name);
    const FScriptClassInfo* info = object->getClassInfo();
    const int32_t index =
        info ? indexIn(info->properties, info->propertyCount, target.name) : -1000;
    const FResult set = index == -1000 ? kResultFalse : object->setProperty(index, &value);
    // objectOf added a reference, which must be given back before failRun, because the throw would
    // skip the release.
    object->releaseThunk();
    if (set != kResultOk) failRun(target.name, "property not set");
  }

  std::vector<FVariantValue> evaluateAll(const std::vector<ExprPtr>& args,
                                         std::map<std::string, FVariantValue>& locals) {
    std::vector<FVariantValue> values;
    values.reserve(args.size());
    for (const ExprPtr& arg : args) values.push_back(evaluate(*arg, locals));
    return values;
  }

  FVariantValue hostCommand(std::vector<FVariantValue>& args) {
    void* found = nullptr;
    if (!host_ || host_->queryInterface(IHostApplicationServices::kIid, &found) != kResultOk)
      failRun("host", "no host");
    auto* services = static_cast<IHostApplicationServices*>(found);
    // A missing or non-text argument is passed as null: host.command("Edit") gives the host the
    // category, a null name and 0 for execute.
    auto text = [&](size_t i) {
      return i < args.size() && (args[i].getFlags() & FVariantValue::kText) ? args[i].getText()
                                                                            : nullptr;
    };
    const int32_t execute =
        args.size() > 2 && (args[2].getFlags() & FVariantValue::kInt) ? int32_t(args[2].getInt()) : 0;
    const FResult answer = services->command(text(0), text(1), execute);
    services->releaseThunk();
    FVariantValue value;
    // The host's answer becomes an ordinary integer value, so a refused command does not stop the
    // script.
    value.setInt(answer);
    return value;
  }

  FVariantValue evaluate(const Expr& expr, std::map<std::string, FVariantValue>& locals) {
    FVariantValue value;
    switch (expr.kind) {
      case Expr::kLiteral:
        if (expr.literal.kind == Token::kText)
          value.setText(expr.literal.text.c_str(), true);
        else if (expr.literal.isReal)
          value.setFloat(expr.literal.real);
        else
          value.setInt(expr.literal.number);
        return value;
      case Expr::kName: {
        // The lookup goes from the narrowest scope outwards: locals, variables, globals, then
        // functions. "null" comes last, so a variable of that name hides it.
        if (locals.count(expr.name)) return locals[expr.name];
        if (variables_.count(expr.name)) return variables_[expr.name];
        if (globals_.count(expr.name)) return globals_[expr.name];
        auto function = functionsByName_.find(expr.name);
        if (function != functionsByName_.end()) {
          value.setFunction(uint32_t(function->second));
          return value;
        }
        if (expr.name == "null") return value;
        // failRun does not return, so control cannot run on into the next case.
        failRun(expr.name, "unknown name");
      }
      case Expr::kNew: {
        auto found = classes_.find(expr.name);
        if (found == classes_.end() || !found->second->factory) failRun(expr.name, "unknown class");
        std::vector<FVariantValue> args = evaluateAll(expr.args, locals);
        // The list points into args, so args must live until the factory returns. Without
        // arguments it carries a count of 0 and a null pointer.
        FScriptArgs list{int32_t(args.size()), args.empty() ? nullptr : args.data(), this};
        FScriptInterface* made = found->second->factory(&list);
        if (!made) failRun(expr.name, "not created");
        value.setInterface(made, true);
        made->releaseThunk();
        return value;
      }
      case Expr::kMember: {
        FVariantValue owner = evaluate(*expr.object, locals);
        FScriptInterface* object = objectOf(owner, expr.object->name);
        const FScriptClassInfo* info = object->getClassInfo();
        const int32_t index =
            info ? indexIn(info->properties, info->propertyCount, expr.name) : -1000;
        const FResult got = index == -1000 ? kResultFalse : object->getProperty(index, &value);
        object->releaseThunk();
        if (got != kResultOk) failRun(expr.name, "unknown property");
        return value;
      }
      case Expr::kCall:
        return call(expr, locals);
    }
    return value;
  }

  FVariantValue call(const Expr& expr, std::map<std::string, FVariantValue>& locals) {
    FVariantValue value;
    // Arguments are evaluated before the owner: in a.b().c(d()), d runs ahead of b.
    std::vector<FVariantValue> args = evaluateAll(expr.args, locals);
    FScriptArgs list{int32_t(args.size()), args.empty() ? nullptr : args.data(), this};
    if (!expr.object) {
      // A registered native function hides a script function of the same name.
      auto native = natives_.find(expr.name);
      if (native != natives_.end()) {
        if (native->second(&list, &value) != kResultOk) failRun(expr.name, "function failed");
        return value;
      }
      auto function = functionsByName_.find(expr.name);
      if (function == functionsByName_.end()) failRun(expr.name, "unknown function");
      // The inner execute failed on an error that was already reported, so this throws without a
      // second report.
      if (!callNamed(function->second, &list, value)) throw RunFailure{};
      return value;
    }
    // The built-in host.command applies only while no global named "host" is set; once there is
    // one, the call goes to that object.
    if (expr.object->kind == Expr::kName && expr.object->name == "host" && expr.name == "command" &&
        !globals_.count("host"))
      return hostCommand(args);
    FVariantValue owner = evaluate(*expr.object, locals);
    FScriptInterface* object = objectOf(owner, expr.object->name);
    const FScriptClassInfo* info = object->getClassInfo();
    const int32_t index = info ? indexIn(info->methods, info->methodCount, expr.name) : -1000;
    const FResult done = index == -1000 ? kResultFalse : object->invoke(index, &list, &value);
    object->releaseThunk();
    // Tested before the result, so that an object which reported its own error does not get a
    // second one as "method not handled".
    if (raised_) throw RunFailure{};
    if (done != kResultOk) failRun(expr.name, "method not handled");
    return value;
  }

  FUnknown* host_;
  FUnknown* context_ = nullptr;
  FScriptErrorSink* sink_ = nullptr;
  std::map<std::string, const FScriptClassInfo*> classes_;
  std::map<std::string, FVariantValue> globals_;
  std::map<std::string, FVariantValue> variables_;
  std::map<std::string, FScriptFunction> natives_;
  std::map<std::string, int32_t> functionsByName_;
  std::vector<std::unique_ptr<Function>> functions_;
  std::map<int32_t, Script> scripts_;
  int32_t nextHandle_ = 1;
  std::string source_;
  int line_ = 0;
  bool raised_ = false;
};

// The component: its factory interface makes engines.
class Component final : public Counted<Component, FScriptEngineFactory> {
 public:
  static constexpr const FUID* kOwnIid = &FScriptEngineFactory::kIid;
  FResult FW_COMCALL initialise(FUnknown* hostContext) override {
    // Must run before createEngine, which passes host_ on. An engine made earlier keeps a null
    // host, and its host.command fails with "no host".
    host_ = hostContext;
    return kResultOk;
  }
  FResult FW_COMCALL reserved() override { return kResultFalse; }
  FResult FW_COMCALL createEngine(FScriptEngine** engine, int32_t) override {
    if (!engine) return kResultFalse;
    *engine = new Engine(host_);
    return kResultOk;
  }

 private:
  FUnknown* host_ = nullptr;
};

// Has no real reference count: addRefThunk and releaseThunk both answer 1 and nothing is deleted,
// as the one instance is static.
class Factory final : public FComponentFactory {
 public:
  FResult FW_COMCALL queryInterface(const FUID&, void** object) override {
    *object = nullptr;
    return kNoInterface;
  }
  uint32_t FW_COMCALL addRefThunk() override { return 1; }
  uint32_t FW_COMCALL releaseThunk() override { return 1; }
  FResult FW_COMCALL getFactoryInfo(FFactoryInfo* info) override {
    std::memset(info, 0, sizeof *info);
    std::strcpy(info->vendor, "Test Vendor");
    return kResultOk;
  }
  int32_t FW_COMCALL countClasses() override { return 1; }
  FResult FW_COMCALL getClassInfo(int32_t index, FClassInfo* info) override {
    if (index != 0) return kResultFalse;
    std::memcpy(info->classId, kClassId.bytes(), 16);
    info->cardinality = FComponentDescriptionMany;
    std::strcpy(info->category, "ScriptEngine");
    std::strcpy(info->name, "Test Script Engine");
    return kResultOk;
  }
  // The requested interface id is ignored. The caller gets the component as FUnknown with one
  // reference and has to query it for the engine factory interface.
  FResult FW_COMCALL createInstance(const uint8_t* classId, const uint8_t*, void** object) override {
    *object = nullptr;
    if (std::memcmp(classId, kClassId.bytes(), 16) != 0) return kResultFalse;
    *object = static_cast<FUnknown*>(new Component);
    return kResultOk;
  }

 private:
  static constexpr int32_t FComponentDescriptionMany = 2147483647;
};

Factory gFactory;

}  // namespace test_script_engine

// The pointer stays valid as long as the module is loaded, and the caller must not delete it.
extern "C" __declspec(dllexport) FComponentFactory* GetPluginFactory() {
  return &test_script_engine::gFactory;
}

// "compile": compile calls so far; "length": the length the last compile was given.
extern "C" __declspec(dllexport) int32_t testScriptCount(const char* what) {
  if (what && std::strcmp(what, "compile") == 0) return test_script_engine::gCompileCalls;
  if (what && std::strcmp(what, "length") == 0) return test_script_engine::gLastLength;
  // "length" also gives -1 before the first compile, so this value alone does not show that the
  // name was unknown.
  return -1;
}
