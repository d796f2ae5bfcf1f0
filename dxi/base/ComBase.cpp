/*
 * Gives COM objects their reference counting and creates them on request by class id.
 * getClassObject looks up the class in the table set by setFactoryTemplates and returns a factory,
 * whose CreateInstance builds the object. Objects and factories start with a count of zero, so
 * whoever creates one must take the first reference. The counters of live objects and server locks
 * decide whether canUnloadNow lets the module go.
 */
#include "dxi/base/ComBase.h"

#include <cwchar>
#include <new>

namespace {

volatile LONG liveObjects = 0;
volatile LONG serverLocks = 0;
const CFactoryTemplate* moduleTemplates = nullptr;
int moduleTemplateCount = 0;

class ClassFactory : public IClassFactory {
 public:
  explicit ClassFactory(const CFactoryTemplate* entry) : entry_(entry) {}
  virtual ~ClassFactory() = default;

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
    if (!out) return E_POINTER;
    if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IClassFactory)) return GetInterface(this, out);
    *out = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return static_cast<ULONG>(InterlockedIncrement(&ref_)); }
  ULONG STDMETHODCALLTYPE Release() override {
    LONG left = InterlockedDecrement(&ref_);
    if (left == 0) delete this;
    // Returns the local copy, as the member may be gone by now.
    return static_cast<ULONG>(left);
  }

  HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* outer, REFIID iid, void** out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    // An aggregated object can only hand its own IUnknown to the outer one.
    if (outer && !IsEqualIID(iid, IID_IUnknown)) return E_NOINTERFACE;
    HRESULT result = S_OK;
    CUnknown* object = entry_->CreateInstance(outer, &result);
    if (!object) return FAILED(result) ? result : E_OUTOFMEMORY;
    // The object exists but reported a failure while being built. Taking the count from 0 to 1 and
    // back to 0 deletes it in the usual way.
    if (FAILED(result)) {
      object->NonDelegatingAddRef();
      object->NonDelegatingRelease();
      return result;
    }
    // Holds the object during the query. On success the count goes 1, 2, 1 and the caller keeps
    // the last reference; on failure it goes 1, 0 and the object is deleted.
    object->NonDelegatingAddRef();
    result = object->NonDelegatingQueryInterface(iid, out);
    object->NonDelegatingRelease();
    return result;
  }

  HRESULT STDMETHODCALLTYPE LockServer(BOOL lock) override {
    if (lock)
      InterlockedIncrement(&serverLocks);
    else
      InterlockedDecrement(&serverLocks);
    return S_OK;
  }

 private:
  const CFactoryTemplate* entry_;
  volatile LONG ref_ = 0;
};

}  // namespace

CUnknown::CUnknown(const wchar_t* name, IUnknown* outer)
    : name_(name), owner_(outer ? outer : reinterpret_cast<IUnknown*>(static_cast<INonDelegatingUnknown*>(this))) {
  InterlockedIncrement(&liveObjects);
}

CUnknown::~CUnknown() { InterlockedDecrement(&liveObjects); }

HRESULT STDMETHODCALLTYPE CUnknown::NonDelegatingQueryInterface(REFIID iid, void** out) {
  if (!out) return E_POINTER;
  // Hands out the non-delegating interface, so that an outer object can control this object's own
  // lifetime.
  if (IsEqualIID(iid, IID_IUnknown)) return GetInterface(nonDelegating(), out);
  *out = nullptr;
  return E_NOINTERFACE;
}

ULONG STDMETHODCALLTYPE CUnknown::NonDelegatingAddRef() { return static_cast<ULONG>(InterlockedIncrement(&ref_)); }

ULONG STDMETHODCALLTYPE CUnknown::NonDelegatingRelease() {
  LONG left = InterlockedDecrement(&ref_);
  if (left == 0) {
    // A destructor that takes and drops references must not delete twice.
    ref_ = 1;
    delete this;
    return 0;
  }
  return static_cast<ULONG>(left);
}

// The reference is taken through the pointer handed out, so it is counted wherever that interface
// sends AddRef.
HRESULT GetInterface(IUnknown* unknown, void** out) {
  if (!out) return E_POINTER;
  *out = unknown;
  unknown->AddRef();
  return S_OK;
}

void setFactoryTemplates(const CFactoryTemplate* templates, int count) {
  // The table is not copied and factories point into it, so it must stay in place while the module
  // is in use.
  moduleTemplates = templates;
  moduleTemplateCount = count;
}

const CFactoryTemplate* factoryTemplates(int& count) {
  count = moduleTemplateCount;
  return moduleTemplates;
}

LONG serverLockCount() { return serverLocks; }

HRESULT getClassObject(REFCLSID clsid, REFIID iid, void** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  if (!IsEqualIID(iid, IID_IUnknown) && !IsEqualIID(iid, IID_IClassFactory)) return E_NOINTERFACE;
  // Until a table is set the count is 0, and every class is reported as not available.
  for (int i = 0; i < moduleTemplateCount; ++i) {
    if (!moduleTemplates[i].IsClassID(clsid)) continue;
    ClassFactory* factory = new (std::nothrow) ClassFactory(&moduleTemplates[i]);
    if (!factory) return E_OUTOFMEMORY;
    factory->AddRef();
    *out = factory;
    return S_OK;
  }
  return CLASS_E_CLASSNOTAVAILABLE;
}

HRESULT canUnloadNow() { return liveObjects == 0 && serverLocks == 0 ? S_OK : S_FALSE; }

// Cuts text that is too long and always ends it with a null. With size 4, "abcdef" becomes "abc"
// plus the terminator; null text gives an empty string.
void copyWide(wchar_t* buffer, size_t size, const wchar_t* text) {
  if (!buffer || size == 0) return;
  if (!text) text = L"";
  size_t n = std::wcslen(text);
  if (n >= size) n = size - 1;
  std::wmemcpy(buffer, text, n);
  buffer[n] = L'\0';
}
