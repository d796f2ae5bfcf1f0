// Entry points of the shell's test component library, and the host-service probes: each probe
// reaches the host only through the context pointer and the interfaces it hands out.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "framework/io/ComponentRecords.h"
#include "framework/shell/HostServices.h"
#include "framework/shell/tests/TestComponent.h"

// A new object of the named role ("controller", "plugview", "matrix") with one reference the
// caller releases; null for an unknown role.
extern "C" __declspec(dllexport) FUnknown* testComponentObject(const char* role) {
  // strcmp may not be given null, so a null role is answered before the comparisons.
  if (role == nullptr) return nullptr;
  if (std::strcmp(role, "controller") == 0) return makeTestController();
  if (std::strcmp(role, "plugview") == 0) return makeTestPlugView();
  if (std::strcmp(role, "matrix") == 0) return makeTestMatrixSource();
  return nullptr;
}

namespace test_component_host {

// The identifier of COM's IUnknown, written as four 32-bit words. Asking one object for it through
// different interfaces should give one and the same pointer, which several probes test.
constexpr FUID kBasicId{0x00000000, 0x00000000, 0xC0000000, 0x00000046};
constexpr FUID kUnknownId{0x12345678, 0x9ABCDEF0, 0x0FEDCBA9, 0x87654321};
constexpr FUID kComparerId{0x0407EB04, 0x37134E28, 0x9A8234AB, 0x4877B109};
constexpr FUID kMenuBarId{0x231C02C4, 0x81A04725, 0x9C48705D, 0x5EDC66B3};
constexpr FUID kListId{0x8E8562D8, 0x67F54576, 0x817561CF, 0xC2B134E3};
constexpr FUID kFileSystem1{0xE75C4FCC, 0x3E32494D, 0x85F22763, 0x851CEED4};
constexpr FUID kFileSystem2{0xA1EBF758, 0x29F542BB, 0x8C3F6165, 0xA2284D4B};

// Lets a test name an identifier by a short text, since a probe's argument is only a string.
struct NamedId {
  const char* name;
  FUID id;
};
const NamedId kIds[] = {
    {"app", IHostApplicationServices::kIid},
    {"app2", IHostApplicationServices::kSecondIid},
    {"file", IHostFileOpening::kIid},
    {"progress", IHostStartupProgress::kIid},
    {"factory", IHostClassFactory::kIid},
    {"basic", kBasicId},
    {"null", FUID()},
    {"unknown", kUnknownId},
    {"comparer", kComparerId},
    {"menubar", kMenuBarId},
    {"list", kListId},
    {"fs1", kFileSystem1},
    {"fs2", kFileSystem2},
};

// Exact, case-sensitive match. The pointer leads into the constant table, so it stays valid and
// needs no freeing. "null" has an entry of its own and gives a pointer to FUID(), while a null
// pointer comes back just for a null or unlisted name.
const FUID* idNamed(const char* name) {
  for (const NamedId& entry : kIds)
    if (name && std::strcmp(entry.name, name) == 0) return &entry.id;
  return nullptr;
}

// Cuts the text to size - 1 characters and always ends it: with size 4, "object" arrives as "obj".
// A null buffer or a size below 1 is left alone.
void write(char* out, int32_t size, const std::string& text) {
  if (!out || size < 1) return;
  std::snprintf(out, size_t(size), "%s", text.c_str());
}

// Null is spelled "0" here because the text of %p for it differs between C libraries and tests
// compare the answer.
std::string pointerText(const void* pointer) {
  char text[32];
  std::snprintf(text, sizeof text, "%p", pointer);
  return pointer ? text : "0";
}

// Cuts at each "|" and keeps empty parts: "a||b" gives "a", "" and "b". Null or empty text gives
// one empty part, so parts[0] exists for every argument.
std::vector<std::string> split(const char* text) {
  std::vector<std::string> parts(1);
  for (const char* c = text ? text : ""; *c; ++c) {
    if (*c == '|') {
      parts.emplace_back();
    } else {
      parts.back().push_back(*c);
    }
  }
  return parts;
}

// On success the caller owns the reference that queryInterface added and must release it. The cast
// goes through void*, so Interface has to be the type that belongs to id; the compiler cannot
// check it.
template <class Interface>
Interface* ask(FUnknown* context, const FUID& id) {
  void* object = nullptr;
  if (!context || context->queryInterface(id, &object) != kResultOk) return nullptr;
  return static_cast<Interface*>(object);
}

// A host class made through the context's factory (one reference), or null.
FUnknown* make(FUnknown* context, const FUID& classId) {
  auto* factory = ask<IHostClassFactory>(context, IHostClassFactory::kIid);
  if (!factory) return nullptr;
  void* object = nullptr;
  // The result code is not looked at: object starts as null, so it stays null when the host writes
  // nothing. The factory can be released before the object is used, as the object carries its own
  // reference.
  factory->createInstance(classId, &object);
  factory->releaseThunk();
  return static_cast<FUnknown*>(object);
}

// The reference count of a counted object, read by adding and dropping one.
uint32_t countOf(FUnknown* object) {
  // addRefThunk returns the count after adding, so a count of 2 reads as 3 - 1. The number is only
  // steady while no other thread holds or drops references.
  const uint32_t count = object->addRefThunk() - 1;
  object->releaseThunk();
  return count;
}

// Carries the arguments to the thread and the result back. It lives on the caller's stack, so the
// caller must wait for the thread before it leaves the scope.
struct WorkerCall {
  IHostApplicationServices* services;
  std::string category;
  std::string name;
  int32_t execute;
  FResult result;
};

// Has the form of a thread procedure, but "command" also calls it directly, so both probes make
// the same host call and differ only in the thread.
DWORD WINAPI runCommandOnWorker(void* argument) {
  auto* call = static_cast<WorkerCall*>(argument);
  call->result = call->services->command(call->category.c_str(), call->name.c_str(), call->execute);
  return 0;
}

// The counterpart of WorkerCall for opening a path object. It adds no references, so the caller
// keeps opening and path alive until the thread has ended.
struct OpenCall {
  IHostFileOpening* opening;
  FUnknown* path;
  FResult result;
};

DWORD WINAPI runOpenOnWorker(void* argument) {
  auto* call = static_cast<OpenCall*>(argument);
  call->result = call->opening->openFile(call->path, nullptr);
  return 0;
}

// Lets a text argument stand for a null pointer. The result otherwise points into the given string
// and is valid only as long as that string is.
const char* nullable(const std::string& text) { return text == "(null)" ? nullptr : text.c_str(); }

// Runs the probe called name: the return value is mostly the host's own result code, and out gets
// whatever else the test wants to compare. What argument, number and object mean depends on the
// probe. The application services are fetched first, so a context without them answers
// kNoInterface to every probe.
FResult probe(FUnknown* context, const std::string& name, const char* argument, int32_t number,
              FUnknown* object, char* out, int32_t size) {
  auto* services = ask<IHostApplicationServices>(context, IHostApplicationServices::kIid);
  if (!services) return kNoInterface;
  services->releaseThunk();  // the context lives for the run
  const std::vector<std::string> parts = split(argument);
  if (name == "query") {
    const FUID* id = idNamed(argument);
    if (!id) return kNoInterface;
    // A non-null start value shows whether the host clears the pointer when it refuses: "0" in the
    // answer means it did. It is no object, so the release below also requires a successful
    // result.
    void* found = reinterpret_cast<void*>(uintptr_t(1));
    const FResult result = context->queryInterface(*id, &found);
    write(out, size, pointerText(found));
    if (found && result == kResultOk) static_cast<FUnknown*>(found)->releaseThunk();
    return result;
  }
  if (name == "basic-via") {
    // The basic interface asked of an interface of the context or of a made host object:
    // "result/same as the context's basic/same as the interface itself".
    const FUID* id = idNamed(argument);
    if (!id) return kNoInterface;
    // The context is asked first; only when it lacks the interface is the identifier taken as a
    // class and an object made. Either way start holds one reference to release.
    FUnknown* start = ask<FUnknown>(context, *id);
    const bool made = start == nullptr;
    if (made) start = make(context, *id);
    if (!start) return kHostFailed;
    void* basic = nullptr;
    const FResult result = start->queryInterface(kBasicId, &basic);
    void* contextBasic = nullptr;
    context->queryInterface(kBasicId, &contextBasic);
    // The two comparisons are written as 1 or 0. For an interface of the context, 1 in the second
    // place shows that it leads back to the same basic pointer as the context itself.
    write(out, size, std::to_string(result) + "/" + std::to_string(basic == contextBasic) + "/" +
                         std::to_string(basic == static_cast<void*>(start)));
    if (basic) static_cast<FUnknown*>(basic)->releaseThunk();
    start->releaseThunk();
    return result;
  }
  if (name == "texts") {
    write(out, size, std::string(services->getApplicationName()) + "|" + services->getVersionText() +
                         "|" + services->getBuildText());
    return kResultOk;
  }
  if (name == "auxiliary") {
    // Guard bytes show how much the host wrote.
    char buffer[400];
    std::memset(buffer, 'x', sizeof buffer);
    char* pointer = buffer;
    const FResult result = services->getAuxiliaryFolder(&pointer);
    int written = 0;
    // Counts the bytes that are no longer the filler, the ending zero included: "C:\ab" gives 6.
    for (char c : buffer) written += c != 'x';
    write(out, size, std::string(buffer, strnlen(buffer, sizeof buffer)).substr(0, 300) + "/" +
                         std::to_string(written));
    return result;
  }
  if (name == "folder" || name == "language") {
    // Guard bytes show how much the host wrote.
    char buffer[400];
    std::memset(buffer, 'x', sizeof buffer);
    char* pointer = buffer;
    // For "folder" a nonzero number passes null instead of the buffer. The buffer then keeps its
    // filler and strnlen stops at its end, so the text is 400 times "x" followed by "/0".
    const FResult result = name == "folder" ? services->getProgramFolder(number ? nullptr : &pointer)
                                            : services->getLanguageCode(buffer);
    int written = 0;
    for (char c : buffer) written += c != 'x';
    write(out, size, std::string(buffer, strnlen(buffer, sizeof buffer)) + "/" + std::to_string(written));
    return result;
  }
  if (name == "window") {
    void* window = reinterpret_cast<void*>(uintptr_t(1));
    // With a nonzero number the host gets null, and the answer shows the untouched start value.
    const FResult result = services->getMainWindow(number ? nullptr : &window);
    write(out, size, pointerText(window));
    return result;
  }
  if (name == "translate") {
    // argument: the text or "(null)"; number: the size; a negative number passes a null buffer.
    char buffer[256];
    std::memset(buffer, 'x', sizeof buffer);
    // Ends the filler, so the buffer can be read as text even when the host writes nothing into
    // it.
    buffer[sizeof buffer - 1] = 0;
    const int32_t bufferSize = number < 0 ? 16 : number;
    // The temporary string made for nullable lives until this whole statement ends, so its pointer
    // is good for the call but must not be stored for later use.
    const FResult result = services->translate(nullable(argument ? argument : ""),
                                               number < 0 ? nullptr : buffer, bufferSize);
    write(out, size, buffer);
    return result;
  }
  if (name == "command" || name == "command-worker") {
    // The argument is "category|name"; an empty half still counts as a part, but a missing or
    // extra "|" is refused before the host is called.
    if (parts.size() != 2) return kHostInvalidArgument;
    WorkerCall call{services, parts[0], parts[1], number, kHostFailed};
    if (name == "command") {
      runCommandOnWorker(&call);
    } else {
      HANDLE thread = CreateThread(nullptr, 0, &runCommandOnWorker, &call, 0, nullptr);
      if (!thread) return kHostFailed;
      // This thread waits without handling messages, so the host must answer on the worker itself;
      // a host that sent the call over to this thread and waited for it would hang here. The wait
      // also keeps call alive for the worker.
      WaitForSingleObject(thread, INFINITE);
      CloseHandle(thread);
    }
    return call.result;
  }
  if (name == "open-text") {
    // "a.txt" and "a.txt|(null)" both pass null as the second text, while "a.txt|" passes an empty
    // one.
    return services->openFile(nullable(parts[0]), parts.size() > 1 ? nullable(parts[1]) : nullptr);
  }
  if (name == "open-path" || name == "open-path-worker") {
    auto* opening = ask<IHostFileOpening>(context, IHostFileOpening::kIid);
    if (!opening) return kNoInterface;
    FResult result = kHostFailed;
    if (name == "open-path") {
      result = opening->openFile(object, nullptr);
    } else {
      // The result starts as a failure and is replaced by the worker; it is read only after the
      // wait.
      OpenCall call{opening, object, kHostFailed};
      HANDLE thread = CreateThread(nullptr, 0, &runOpenOnWorker, &call, 0, nullptr);
      if (!thread) return kHostFailed;
      WaitForSingleObject(thread, INFINITE);
      CloseHandle(thread);
      result = call.result;
    }
    opening->releaseThunk();
    return result;
  }
  if (name == "progress") {
    auto* progress = ask<IHostStartupProgress>(context, IHostStartupProgress::kIid);
    if (!progress) return kNoInterface;
    const FResult result = progress->showProgress(argument);
    progress->releaseThunk();
    return result;
  }
  if (name == "factory") {
    // number 1 passes a null out pointer.
    const FUID* id = idNamed(argument);
    auto* factory = ask<IHostClassFactory>(context, IHostClassFactory::kIid);
    if (!id || !factory) return kNoInterface;
    void* made = reinterpret_cast<void*>(uintptr_t(1));
    // Any nonzero number passes null as the out pointer; made then keeps its start value, which is
    // why the later steps test number before they touch it.
    const FResult result = factory->createInstance(*id, number ? nullptr : &made);
    factory->releaseThunk();
    void* framework = nullptr;
    // The answer is "-" when no out pointer was passed, "null" when the host cleared it, and
    // "object" otherwise, with "+framework" added when the object accepts a query for FUID().
    std::string text = number ? "-" : made ? "object" : "null";
    if (made && !number && static_cast<FUnknown*>(made)->queryInterface(FUID(), &framework) == kResultOk)
      text += "+framework";
    write(out, size, text);
    if (made && !number && result == kResultOk) static_cast<FUnknown*>(made)->releaseThunk();
    return result;
  }
  if (name == "same") {
    // Two interfaces of one list and of two lists through the comparer: "one/two/compare".
    auto* comparer = static_cast<IHostObjectComparer*>(make(context, kComparerId));
    FUnknown* list = make(context, kListId);
    FUnknown* other = make(context, kListId);
    if (!comparer || !list || !other) return kHostFailed;
    void* basic = nullptr;
    list->queryInterface(kBasicId, &basic);
    auto* basicInterface = static_cast<FUnknown*>(basic);
    int32_t order = 99;
    const FResult compared = comparer->compare(&order, list, basicInterface);
    // The first field tells whether the list's basic interface is a different pointer from the
    // list. Only then does the second field, the comparer on those two, test more than plain
    // pointer equality.
    write(out, size, std::to_string(basic != static_cast<void*>(list)) + "/" +
                         std::to_string(comparer->isSameObject(list, basicInterface)) + "/" +
                         std::to_string(comparer->isSameObject(list, other)) + "/" +
                         std::to_string(comparer->isSameObject(context, context)) + "/" +
                         std::to_string(compared) + ":" + std::to_string(order) + "/" +
                         std::to_string(comparer->compare(nullptr, list, other)) + "/" +
                         std::to_string(comparer->compare(&order, list, context)));
    basicInterface->releaseThunk();
    other->releaseThunk();
    list->releaseThunk();
    comparer->releaseThunk();
    return kResultOk;
  }
  if (name == "list") {
    // "count/at(-1)/at(count)/null id result/count before and after it/after removal".
    FUnknown* made = make(context, kListId);
    if (!made) return kHostFailed;
    auto* list = static_cast<IHostList*>(made);
    // A second list serves as the element, simply because it is a counted object the factory can
    // make.
    FUnknown* element = make(context, kListId);
    list->add(element);
    list->add(nullptr);
    // The probe holds one reference to the element, so a count of 2 here means the list took one
    // of its own. The count of the list itself is read before and after the FUID() query to show
    // whether that query adds a reference.
    const uint32_t elementCount = countOf(element);
    const uint32_t before = countOf(made);
    void* framework = nullptr;
    const FResult nullId = made->queryInterface(FUID(), &framework);
    const uint32_t after = countOf(made);
    std::string text = std::to_string(list->getCount()) + "/" + pointerText(list->at(-1)) + "/" +
                       pointerText(list->at(list->getCount())) + "/" +
                       std::to_string(list->at(0) == element) + "/" + std::to_string(nullId) +
                       "/" + std::to_string(before) + "-" + std::to_string(after) + "/" +
                       std::to_string(elementCount);
    list->remove(element);
    // The second removal asks for an element that should already be gone; the counts that follow
    // show whether it changed anything.
    list->remove(element);
    text += "/" + std::to_string(list->getCount()) + ":" + std::to_string(countOf(element));
    write(out, size, text);
    element->releaseThunk();
    made->releaseThunk();
    return kResultOk;
  }
  if (name == "menu-add" || name == "menu-remove") {
    // menu-add: "tag|menu|title|position|category|name" ("(null)" for a null title);
    // menu-remove: number = the tag.
    auto* bar = static_cast<IHostMenuBar*>(make(context, kMenuBarId));
    if (!bar) return kHostFailed;
    // Stays the answer of "menu-add" when the argument does not split into exactly six parts; the
    // bar is then not called, but still released.
    FResult result = kHostInvalidArgument;
    if (name == "menu-remove") {
      result = bar->removeItems(number);
    } else if (parts.size() == 6) {
      // strtol reads a tag or position that is no number as 0, and "-1" as -1.
      result = bar->addItem(int32_t(std::strtol(parts[0].c_str(), nullptr, 10)), parts[1].c_str(),
                            nullable(parts[2]), int32_t(std::strtol(parts[3].c_str(), nullptr, 10)),
                            parts[4].c_str(), parts[5].c_str());
    }
    bar->releaseThunk();
    return result;
  }
  // An unknown probe name ends here with the same code as a missing interface, so a misspelt name
  // looks like a refusal by the host.
  return kNoInterface;
}

}  // namespace test_component_host

// Runs one host-service probe through the context; the answer is the probe's result code and
// out receives its text. See the probe names in the tests.
extern "C" __declspec(dllexport) int32_t testHostProbe(FUnknown* context, const char* probe,
                                                       const char* argument, int32_t number,
                                                       FUnknown* object, char* out, int32_t size) {
  // Cleared first, so probes that write no text, such as "command" or "progress", leave an empty
  // string and not the text of an earlier call.
  if (out && size > 0) out[0] = 0;
  return test_component_host::probe(context, probe ? probe : "", argument, number, object, out, size);
}

// A service component: its initialise keeps the context and answers what the test set.
namespace test_component_host {

// Begins with one reference, owned by whoever asked for it. The private destructor keeps it off
// the stack and leaves releaseThunk as the one place that deletes it.
class Service final : public FServiceInterface {
 public:
  FResult FW_COMCALL queryInterface(const FUID& id, void** object) override {
    if (!object) return kNoInterface;
    if (std::memcmp(id.bytes(), FServiceInterface::kInterfaceId.bytes(), 16) == 0 ||
        std::memcmp(id.bytes(), kBasicId.bytes(), 16) == 0) {
      // The caller gets a reference of its own, so it is added before the pointer is handed out.
      // Both identifiers lead to the same pointer.
      addRefThunk();
      *object = this;
      return kResultOk;
    }
    *object = nullptr;
    return kNoInterface;
  }
  uint32_t FW_COMCALL addRefThunk() override { return uint32_t(InterlockedIncrement(&count_)); }
  uint32_t FW_COMCALL releaseThunk() override {
    const LONG left = InterlockedDecrement(&count_);
    // After the delete only the local left may be used, as count_ is gone with the object.
    if (left == 0) delete this;
    return uint32_t(left);
  }
  FResult FW_COMCALL initialize(FUnknown* context) override;
  FResult FW_COMCALL terminate() override { return kResultOk; }

 private:
  ~Service() = default;
  LONG count_ = 1;
};

// Borrowed: no reference is added, so it is good only while the host keeps its context. It is null
// before the first initialise, is replaced by each later one and is not cleared by terminate.
FUnknown* gLastContext = nullptr;
// One answer shared by all service objects. Making a second component with another answer also
// changes what the first one returns if it has not been initialised yet.
FResult gInitializeAnswer = kResultOk;

FResult FW_COMCALL Service::initialize(FUnknown* context) {
  gLastContext = context;
  return gInitializeAnswer;
}

}  // namespace test_component_host

// A new service component (one reference); its initialise answers `answer`.
extern "C" __declspec(dllexport) FUnknown* testServiceComponent(int32_t answer) {
  test_component_host::gInitializeAnswer = answer;
  return new test_component_host::Service;
}

// The context the last service component was initialised with.
extern "C" __declspec(dllexport) FUnknown* testServiceContext() { return test_component_host::gLastContext; }
