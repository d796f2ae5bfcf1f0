// COM plumbing of the filter classes: CCritSec and CAutoLock, CUnknown (non-delegating
// unknown with aggregation), the module's object and lock counts, CFactoryTemplate with
// its class factory, and the DllGetClassObject / DllCanUnloadNow workers.
#pragma once

#include <windows.h>
#include <unknwn.h>
#include <vfwmsgs.h>

struct AMOVIESETUP_FILTER;

class CCritSec {
 public:
  CCritSec() { InitializeCriticalSection(&section_); }
  ~CCritSec() { DeleteCriticalSection(&section_); }
  CCritSec(const CCritSec&) = delete;
  CCritSec& operator=(const CCritSec&) = delete;
  void Lock() { EnterCriticalSection(&section_); }
  void Unlock() { LeaveCriticalSection(&section_); }

 private:
  CRITICAL_SECTION section_;
};

class CAutoLock {
 public:
  explicit CAutoLock(CCritSec* lock) : lock_(lock) { lock_->Lock(); }
  ~CAutoLock() { lock_->Unlock(); }
  CAutoLock(const CAutoLock&) = delete;
  CAutoLock& operator=(const CAutoLock&) = delete;

 private:
  CCritSec* lock_;
};

// The object's own IUnknown; laid out like IUnknown so it can be handed out as one.
struct INonDelegatingUnknown {
  virtual HRESULT STDMETHODCALLTYPE NonDelegatingQueryInterface(REFIID iid, void** out) = 0;
  virtual ULONG STDMETHODCALLTYPE NonDelegatingAddRef() = 0;
  virtual ULONG STDMETHODCALLTYPE NonDelegatingRelease() = 0;
};

// Every object counts in the module's object count while it lives. When an outer
// object is given, the public IUnknown of the interfaces forwards to it.
class CUnknown : public INonDelegatingUnknown {
 public:
  CUnknown(const wchar_t* name, IUnknown* outer);
  virtual ~CUnknown();
  CUnknown(const CUnknown&) = delete;
  CUnknown& operator=(const CUnknown&) = delete;

  HRESULT STDMETHODCALLTYPE NonDelegatingQueryInterface(REFIID iid, void** out) override;
  ULONG STDMETHODCALLTYPE NonDelegatingAddRef() override;
  ULONG STDMETHODCALLTYPE NonDelegatingRelease() override;

  IUnknown* GetOwner() const { return owner_; }
  IUnknown* nonDelegating() { return reinterpret_cast<IUnknown*>(static_cast<INonDelegatingUnknown*>(this)); }
  const wchar_t* objectName() const { return name_; }

 protected:
  volatile LONG ref_ = 0;

 private:
  const wchar_t* name_;
  IUnknown* owner_;
};

// Hands out one interface of an object, referenced.
HRESULT GetInterface(IUnknown* unknown, void** out);

// The public IUnknown of a class that derives from CUnknown and from interfaces.
#define DECLARE_IUNKNOWN                                                                          \
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {                     \
    return GetOwner()->QueryInterface(iid, out);                                                  \
  }                                                                                               \
  ULONG STDMETHODCALLTYPE AddRef() override { return GetOwner()->AddRef(); }                      \
  ULONG STDMETHODCALLTYPE Release() override { return GetOwner()->Release(); }

using LPFNNewCOMObject = CUnknown* (*)(IUnknown* outer, HRESULT* result);
using LPFNInitRoutine = void (*)(BOOL loading, const CLSID* clsid);

struct CFactoryTemplate {
  const wchar_t* m_Name;
  const CLSID* m_ClsID;
  LPFNNewCOMObject m_lpfnNew;
  LPFNInitRoutine m_lpfnInit;
  const AMOVIESETUP_FILTER* m_pAMovieSetup_Filter;

  bool IsClassID(REFCLSID clsid) const { return IsEqualCLSID(*m_ClsID, clsid) != 0; }
  CUnknown* CreateInstance(IUnknown* outer, HRESULT* result) const { return m_lpfnNew(outer, result); }
};

// The module's table of classes; the library that exports the workers below sets it
// once (its DllMain, or a test).
void setFactoryTemplates(const CFactoryTemplate* templates, int count);
const CFactoryTemplate* factoryTemplates(int& count);

// The lock count of IClassFactory::LockServer.
LONG serverLockCount();

HRESULT getClassObject(REFCLSID clsid, REFIID iid, void** out);
// S_OK when no object lives and no lock is held, else S_FALSE.
HRESULT canUnloadNow();

// Copies a wide text into a buffer of size characters, cut to size - 1.
void copyWide(wchar_t* buffer, size_t size, const wchar_t* text);
