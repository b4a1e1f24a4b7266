// VARIANT and SAFEARRAY: the self-describing values and arrays of COM.
//
//   VARIANT v;
//   VariantInit(&v);
//   v.vt = VT_BSTR;
//   v.bstrVal = BstrFromUtf8(" 12 ");
//   HRESULT hr = VariantChangeType(&v, &v, 0, VT_I4);   // v is now VT_I4 12
//   VariantClear(&v);
//
//   SAFEARRAYBOUND bounds[2] = {{2, 0}, {3, 0}};         // a 2 x 3 array
//   SAFEARRAY* a = SafeArrayCreate(VT_R8, 2, bounds);    // a->rgsabound[0] is the 3, last first
//   LONG at[2] = {2, 1};                                   // indices too run last dimension first
//   double x = 1.5;
//   SafeArrayPutElement(a, at, &x);
//   SafeArrayDestroy(a);
//
// Type numbers are the standard VARTYPE values. A by-reference VARIANT (VT_BYREF) points at a
// variable owned elsewhere: clearing it never touches that variable.
#pragma once

#include <vector>

#include "platform/com/bstr.h"
#include "platform/com/dispatch.h"
#include "platform/com/unknown.h"

using VARTYPE = USHORT;

enum : VARTYPE {
  VT_EMPTY = 0,
  VT_NULL = 1,
  VT_I2 = 2,
  VT_I4 = 3,
  VT_R4 = 4,
  VT_R8 = 5,
  VT_BSTR = 8,
  VT_DISPATCH = 9,
  VT_ERROR = 10,
  VT_BOOL = 11,
  VT_VARIANT = 12,
  VT_UNKNOWN = 13,
  VT_I1 = 16,
  VT_UI1 = 17,
  VT_UI2 = 18,
  VT_UI4 = 19,
  VT_I8 = 20,
  VT_UI8 = 21,
  VT_INT = 22,
  VT_UINT = 23,
  VT_ARRAY = 0x2000,
  VT_BYREF = 0x4000,
  VT_TYPEMASK = 0x0FFF,
};

struct SAFEARRAY;

struct VARIANT {
  VARTYPE vt;
  USHORT wReserved1;
  USHORT wReserved2;
  USHORT wReserved3;
  union {
    LONGLONG llVal;
    LONG lVal;
    BYTE bVal;
    SHORT iVal;
    FLOAT fltVal;
    DOUBLE dblVal;
    VARIANT_BOOL boolVal;
    SCODE scode;
    BSTR bstrVal;
    IUnknown* punkVal;
    IDispatch* pdispVal;
    SAFEARRAY* parray;
    BYTE* pbVal;
    SHORT* piVal;
    LONG* plVal;
    LONGLONG* pllVal;
    FLOAT* pfltVal;
    DOUBLE* pdblVal;
    VARIANT_BOOL* pboolVal;
    SCODE* pscode;
    BSTR* pbstrVal;
    IUnknown** ppunkVal;
    IDispatch** ppdispVal;
    SAFEARRAY** pparray;
    VARIANT* pvarVal;
    void* byref;
    CHAR cVal;
    USHORT uiVal;
    ULONG ulVal;
    ULONGLONG ullVal;
    INT intVal;
    UINT uintVal;
    CHAR* pcVal;
    USHORT* puiVal;
    ULONG* pulVal;
    ULONGLONG* pullVal;
    INT* pintVal;
    UINT* puintVal;
  };
};
using VARIANTARG = VARIANT;

// Sets the type to VT_EMPTY.
void VariantInit(VARIANT* v);
// Frees what the variant owns (string, interface reference, array) and makes it VT_EMPTY; a
// by-reference variant only forgets its target.
HRESULT VariantClear(VARIANT* v);
// A deep copy: strings and arrays duplicated, interfaces referenced. `dest` is cleared first.
HRESULT VariantCopy(VARIANT* dest, const VARIANT* src);

// Converts `src` into `dest` (which may be `src` itself) as VT_I4, VT_R8 or VT_BOOL:
// - numbers convert; to VT_I4 rounding half to even, outside the 32-bit range DISP_E_OVERFLOW;
// - VT_BOOL gives -1/0 as a number; any non-zero number gives VT_BOOL -1;
// - a VT_BSTR is a decimal in the C locale with blanks around it allowed, or, to VT_BOOL, also
//   "true"/"false" in any letter case.
// Anything else is DISP_E_TYPEMISMATCH. On failure `dest` is left as it was. `flags` is unused.
HRESULT VariantChangeType(VARIANT* dest, const VARIANT* src, USHORT flags, VARTYPE vt);

// An owned VARIANT, cleared when it goes.
class Variant {
 public:
  Variant() { VariantInit(&v_); }
  Variant(const Variant& other) : Variant() { VariantCopy(&v_, &other.v_); }
  Variant& operator=(const Variant& other) {
    if (this != &other) VariantCopy(&v_, &other.v_);
    return *this;
  }
  ~Variant() { VariantClear(&v_); }

  VARIANT* Get() { return &v_; }
  const VARIANT* Get() const { return &v_; }

 private:
  VARIANT v_;
};

// ---- SAFEARRAY -----------------------------------------------------------------------------

struct SAFEARRAYBOUND {
  ULONG cElements;
  LONG lLbound;
};

struct SAFEARRAY {
  USHORT cDims = 0;
  USHORT fFeatures = 0;
  ULONG cbElements = 0;
  ULONG cLocks = 0;
  void* pvData = nullptr;
  VARTYPE vt = VT_EMPTY;
  // One bound per dimension, stored last dimension first.
  std::vector<SAFEARRAYBOUND> rgsabound;
};

// An array of `dims` dimensions with `bounds` given first dimension first; null for an element
// type that arrays cannot hold, no dimensions, or no memory. Elements start zeroed.
SAFEARRAY* SafeArrayCreate(VARTYPE vt, UINT dims, const SAFEARRAYBOUND* bounds);
// A one-dimensional array; zero elements is a valid, empty array.
SAFEARRAY* SafeArrayCreateVector(VARTYPE vt, LONG lower_bound, ULONG elements);
// Frees the array and what its elements own; DISP_E_ARRAYISLOCKED while its data is accessed.
HRESULT SafeArrayDestroy(SAFEARRAY* array);
// A deep copy.
HRESULT SafeArrayCopy(SAFEARRAY* array, SAFEARRAY** out);
UINT SafeArrayGetDim(SAFEARRAY* array);
UINT SafeArrayGetElemsize(SAFEARRAY* array);
// Bounds of dimension `dim` (1 = the first dimension); DISP_E_BADINDEX outside 1..dims.
HRESULT SafeArrayGetLBound(SAFEARRAY* array, UINT dim, LONG* out);
HRESULT SafeArrayGetUBound(SAFEARRAY* array, UINT dim, LONG* out);
HRESULT SafeArrayGetVartype(SAFEARRAY* array, VARTYPE* out);
// One element by its indices (last dimension first, as the bounds are stored); DISP_E_BADINDEX
// outside the bounds. Strings, variants and interfaces are copied or referenced: a VT_BSTR put
// takes the BSTR itself, a VT_VARIANT put a VARIANT*, an interface put the interface pointer;
// gets write a new BSTR, a copied VARIANT or a referenced pointer through `out`.
HRESULT SafeArrayGetElement(SAFEARRAY* array, const LONG* indices, void* out);
HRESULT SafeArrayPutElement(SAFEARRAY* array, const LONG* indices, void* value);
// The element block, locked until the matching unaccess.
HRESULT SafeArrayAccessData(SAFEARRAY* array, void** data);
HRESULT SafeArrayUnaccessData(SAFEARRAY* array);
