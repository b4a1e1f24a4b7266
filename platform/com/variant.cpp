/*
 * Implements tagged values and multidimensional arrays that own what they hold: strings and nested
 * arrays are duplicated on copy, while interface pointers are shared with one more reference. The
 * two halves call each other, since a variant may hold an array and an array may hold variants.
 * Functions that replace a variant build the new value first and clear the destination last, so a
 * failure leaves the old value in place. Arrays carry a lock count that blocks their destruction,
 * so each SafeArrayAccessData must be paired with SafeArrayUnaccessData before the array, or a
 * variant owning it, can be released.
 */
#include "platform/com/variant.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>
#include <string>

// ---- VARIANT -------------------------------------------------------------------------------

void VariantInit(VARIANT* v) {
  if (v == nullptr) return;
  // Overwrites without releasing anything, so it suits fresh storage; a variant that already owns
  // a value goes through VariantClear.
  std::memset(v, 0, sizeof *v);
  v->vt = VT_EMPTY;
}

HRESULT VariantClear(VARIANT* v) {
  if (v == nullptr) return E_INVALIDARG;
  // A VT_BYREF variant points at storage it does not own, so only the variant itself is reset.
  if ((v->vt & VT_BYREF) == 0) {
    if ((v->vt & VT_ARRAY) != 0) {
      if (v->parray != nullptr) {
        HRESULT hr = SafeArrayDestroy(v->parray);
        // A locked array refuses to be destroyed. Returning before the reset keeps the variant's
        // pointer to it, so the caller can unlock the array and clear again.
        if (FAILED(hr)) return hr;
      }
    } else {
      switch (v->vt) {
        case VT_BSTR: SysFreeString(v->bstrVal); break;
        case VT_UNKNOWN:
          if (v->punkVal != nullptr) v->punkVal->Release();
          break;
        case VT_DISPATCH:
          if (v->pdispVal != nullptr) v->pdispVal->Release();
          break;
        default: break;
      }
    }
  }
  VariantInit(v);
  return S_OK;
}

// Starts from a bitwise copy, which is enough for plain numbers and VT_BYREF, then replaces or
// counts whatever the copy must own itself. Copying a variant onto itself returns early and takes
// no extra reference.
HRESULT VariantCopy(VARIANT* dest, const VARIANT* src) {
  if (dest == nullptr || src == nullptr) return E_INVALIDARG;
  if (dest == src) return S_OK;
  VARIANT copy = *src;
  if ((src->vt & VT_BYREF) == 0) {
    if ((src->vt & VT_ARRAY) != 0) {
      if (src->parray != nullptr) {
        HRESULT hr = SafeArrayCopy(src->parray, &copy.parray);
        if (FAILED(hr)) return hr;
      }
    } else if (src->vt == VT_BSTR) {
      if (src->bstrVal != nullptr) {
        // The length is passed explicitly, so a string with embedded nulls is copied whole.
        copy.bstrVal = SysAllocStringLen(src->bstrVal, SysStringLen(src->bstrVal));
        if (copy.bstrVal == nullptr) return E_OUTOFMEMORY;
      }
    } else if (src->vt == VT_UNKNOWN || src->vt == VT_DISPATCH) {
      if (src->punkVal != nullptr) src->punkVal->AddRef();
    }
  }
  // The destination is cleared only once the copy is complete. If it holds a locked array the
  // clear fails, and the finished copy is released so that it does not leak.
  HRESULT hr = VariantClear(dest);
  if (FAILED(hr)) {
    VariantClear(&copy);
    return hr;
  }
  *dest = copy;
  return S_OK;
}

namespace {

// A number held by a variant, or a boolean read as -1/0.
bool ReadNumber(const VARIANT& v, double* out) {
  switch (v.vt) {
    case VT_I1: *out = v.cVal; return true;
    case VT_UI1: *out = v.bVal; return true;
    case VT_I2: *out = v.iVal; return true;
    case VT_UI2: *out = v.uiVal; return true;
    case VT_I4:
    case VT_INT: *out = v.lVal; return true;
    case VT_UI4:
    case VT_UINT: *out = v.ulVal; return true;
    // A double holds integers exactly only up to 2^53, so larger 64-bit values are rounded here.
    case VT_I8: *out = static_cast<double>(v.llVal); return true;
    case VT_UI8: *out = static_cast<double>(v.ullVal); return true;
    case VT_R4: *out = v.fltVal; return true;
    case VT_R8: *out = v.dblVal; return true;
    case VT_BOOL: *out = v.boolVal != 0 ? -1.0 : 0.0; return true;
    default: return false;
  }
}

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }

std::string Trimmed(const std::string& s) {
  std::size_t begin = 0, end = s.size();
  while (begin < end && IsBlank(s[begin])) ++begin;
  while (end > begin && IsBlank(s[end - 1])) --end;
  return s.substr(begin, end - begin);
}

// `b` must be in lower case: only the letters of `a` are folded, and only ASCII ones.
bool EqualsIgnoringCase(const std::string& a, const char* b) {
  std::size_t n = std::strlen(b);
  if (a.size() != n) return false;
  for (std::size_t i = 0; i < n; ++i) {
    char x = a[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (x != b[i]) return false;
  }
  return true;
}

// A decimal in the C locale, whole text after trimming.
bool ParseDecimal(const std::string& text, double* out) {
  std::string t = Trimmed(text);
  if (t.empty()) return false;
  const char* first = t.data();
  const char* last = t.data() + t.size();
  // std::from_chars takes a leading minus but not a plus, so the plus is skipped here.
  if (*first == '+') ++first;
  if (first == last) return false;
  auto [end, ec] = std::from_chars(first, last, *out, std::chars_format::general);
  // The number must use up the text: "12abc" stops at 'a' and fails. std::from_chars also reads
  // "inf" and "nan", which isfinite turns away.
  return ec == std::errc() && end == last && std::isfinite(*out);
}

}  // namespace

// Converts numbers, booleans and strings to VT_I4, VT_R8 or VT_BOOL, with a double as the common
// middle form. The result is built apart from both arguments, so `dest` and `src` may be the same
// variant, and a failed conversion leaves `dest` as it was.
HRESULT VariantChangeType(VARIANT* dest, const VARIANT* src, USHORT /*flags*/, VARTYPE vt) {
  if (dest == nullptr || src == nullptr) return E_INVALIDARG;
  if (vt != VT_I4 && vt != VT_R8 && vt != VT_BOOL) return DISP_E_TYPEMISMATCH;

  VARIANT result;
  VariantInit(&result);
  result.vt = vt;
  double number = 0;
  bool have_number = ReadNumber(*src, &number);
  if (!have_number && src->vt == VT_BSTR) {
    std::string text = Utf8FromBstr(src->bstrVal);
    // The words count only when a boolean is asked for: "True" becomes VARIANT_TRUE, but as VT_I4
    // it falls through to ParseDecimal and ends as a type mismatch.
    if (vt == VT_BOOL) {
      std::string t = Trimmed(text);
      if (EqualsIgnoringCase(t, "true")) {
        number = -1;
        have_number = true;
      } else if (EqualsIgnoringCase(t, "false")) {
        number = 0;
        have_number = true;
      }
    }
    if (!have_number) have_number = ParseDecimal(text, &number);
  }
  if (!have_number) return DISP_E_TYPEMISMATCH;

  switch (vt) {
    case VT_I4: {
      // NaN compares false with both limits below and would otherwise reach the cast to LONG,
      // which is undefined for it.
      if (std::isnan(number)) return DISP_E_OVERFLOW;
      // So 2.5 gives 2 and 3.5 gives 4.
      double rounded = std::nearbyint(number);  // the default rounding mode: half to even
      // The check follows the rounding because rounding can leave the range: 2147483647.4 fits,
      // while 2147483647.5 rounds to 2147483648 and overflows. Infinities fail here too.
      if (rounded < std::numeric_limits<LONG>::min() || rounded > std::numeric_limits<LONG>::max())
        return DISP_E_OVERFLOW;
      result.lVal = static_cast<LONG>(rounded);
      break;
    }
    case VT_R8: result.dblVal = number; break;
    case VT_BOOL: result.boolVal = number != 0 ? VARIANT_TRUE : VARIANT_FALSE; break;
  }
  HRESULT hr = VariantClear(dest);
  if (FAILED(hr)) return hr;
  *dest = result;
  return S_OK;
}

// ---- SAFEARRAY -----------------------------------------------------------------------------

namespace {

// Returns 0 for a type that arrays cannot hold, which SafeArrayCreate takes as a refusal.
ULONG ElementSize(VARTYPE vt) {
  switch (vt) {
    case VT_I1:
    case VT_UI1: return 1;
    case VT_I2:
    case VT_UI2:
    case VT_BOOL: return 2;
    case VT_I4:
    case VT_UI4:
    case VT_INT:
    case VT_UINT:
    case VT_R4:
    case VT_ERROR: return 4;
    case VT_I8:
    case VT_UI8:
    case VT_R8: return 8;
    case VT_BSTR: return sizeof(BSTR);
    case VT_UNKNOWN:
    case VT_DISPATCH: return sizeof(IUnknown*);
    case VT_VARIANT: return sizeof(VARIANT);
    default: return 0;
  }
}

std::size_t ElementCount(const SAFEARRAY& a) {
  std::size_t n = 1;
  for (const SAFEARRAYBOUND& b : a.rgsabound) n *= b.cElements;
  return n;
}

// Byte offset of an element; false outside the bounds. Indices run last dimension first, like
// rgsabound; the first dimension varies fastest in memory.
bool ElementOffset(const SAFEARRAY& a, const LONG* indices, std::size_t* offset) {
  // For a first dimension of 2 elements from 1 and a second of 3 from 0, rgsabound is {3 from 0, 2
  // from 1}. Indices {2, 2} give k = 1 with stride 1, then k = 2 with stride 2: element 1 + 4 = 5,
  // the last of six.
  std::size_t index = 0;
  std::size_t stride = 1;
  for (int d = static_cast<int>(a.cDims) - 1; d >= 0; --d) {
    const SAFEARRAYBOUND& b = a.rgsabound[d];
    // Widened to 64 bits, since the difference of two LONGs can overflow a LONG.
    long long k = static_cast<long long>(indices[d]) - b.lLbound;
    if (k < 0 || k >= static_cast<long long>(b.cElements)) return false;
    index += static_cast<std::size_t>(k) * stride;
    stride *= b.cElements;
  }
  *offset = index * a.cbElements;
  return true;
}

// Releases what the elements own but leaves their stale pointers in the memory, so the caller must
// free or refill it next.
void ClearElements(SAFEARRAY& a) {
  // Numbers, dates and flags hold nothing to release: no walk over them.
  if (a.vt != VT_BSTR && a.vt != VT_UNKNOWN && a.vt != VT_DISPATCH && a.vt != VT_VARIANT) return;
  std::size_t n = ElementCount(a);
  auto* p = static_cast<unsigned char*>(a.pvData);
  for (std::size_t i = 0; i < n; ++i, p += a.cbElements) {
    switch (a.vt) {
      case VT_BSTR: SysFreeString(*reinterpret_cast<BSTR*>(p)); break;
      case VT_UNKNOWN:
      case VT_DISPATCH:
        if (IUnknown* u = *reinterpret_cast<IUnknown**>(p)) u->Release();
        break;
      case VT_VARIANT: VariantClear(reinterpret_cast<VARIANT*>(p)); break;
      default: break;
    }
  }
}

}  // namespace

// Takes the bounds first dimension first. Null stands for both a bad argument and a lack of
// memory.
SAFEARRAY* SafeArrayCreate(VARTYPE vt, UINT dims, const SAFEARRAYBOUND* bounds) {
  ULONG size = ElementSize(vt);
  // The dimension count has to fit the 16-bit cDims.
  if (size == 0 || dims == 0 || dims > 0xFFFF || bounds == nullptr) return nullptr;
  auto* a = new (std::nothrow) SAFEARRAY;
  if (a == nullptr) return nullptr;
  a->cDims = static_cast<USHORT>(dims);
  a->cbElements = size;
  a->vt = vt;
  try {
    a->rgsabound.assign(bounds, bounds + dims);
  } catch (const std::bad_alloc&) {
    delete a;
    return nullptr;
  }
  // Stored last dimension first, the order that ElementOffset and GetBound rely on.
  std::reverse(a->rgsabound.begin(), a->rgsabound.end());
  std::size_t n = 1;
  for (const SAFEARRAYBOUND& b : a->rgsabound) {
    // Dividing the limit avoids computing a product that could itself wrap; a dimension without
    // elements is left out because it would divide by zero.
    if (b.cElements != 0 && n > std::numeric_limits<std::size_t>::max() / size / b.cElements) {
      delete a;
      return nullptr;
    }
    n *= b.cElements;
  }
  // With no elements calloc may return null, which would be mistaken for a lack of memory.
  if (n != 0) {
    // Zeroed memory makes the elements null strings, null pointers or VT_EMPTY variants, so a
    // partly filled array can be destroyed at any moment.
    a->pvData = std::calloc(n, size);
    if (a->pvData == nullptr) {
      delete a;
      return nullptr;
    }
  }
  return a;
}

SAFEARRAY* SafeArrayCreateVector(VARTYPE vt, LONG lower_bound, ULONG elements) {
  SAFEARRAYBOUND bound{elements, lower_bound};
  return SafeArrayCreate(vt, 1, &bound);
}

// A null array counts as already destroyed. A locked one is left whole, as somebody may still hold
// the pointer from SafeArrayAccessData.
HRESULT SafeArrayDestroy(SAFEARRAY* array) {
  if (array == nullptr) return S_OK;
  if (array->cLocks != 0) return DISP_E_ARRAYISLOCKED;
  if (array->pvData != nullptr) ClearElements(*array);
  std::free(array->pvData);
  delete array;
  return S_OK;
}

HRESULT SafeArrayCopy(SAFEARRAY* array, SAFEARRAY** out) {
  if (out == nullptr) return E_INVALIDARG;
  *out = nullptr;
  if (array == nullptr) return S_OK;
  // Reversed back to first dimension first, because SafeArrayCreate reverses the bounds again.
  std::vector<SAFEARRAYBOUND> bounds(array->rgsabound.rbegin(), array->rgsabound.rend());
  SAFEARRAY* copy = SafeArrayCreate(array->vt, array->cDims, bounds.data());
  if (copy == nullptr) return E_OUTOFMEMORY;
  std::size_t n = ElementCount(*array);
  auto* from = static_cast<unsigned char*>(array->pvData);
  auto* to = static_cast<unsigned char*>(copy->pvData);
  for (std::size_t i = 0; i < n; ++i, from += array->cbElements, to += array->cbElements) {
    switch (array->vt) {
      case VT_BSTR: {
        BSTR s = *reinterpret_cast<BSTR*>(from);
        if (s != nullptr) {
          BSTR c = SysAllocStringLen(s, SysStringLen(s));
          if (c == nullptr) {
            // Destroying the partial copy releases the elements done so far; the rest are still
            // zero and hold nothing.
            SafeArrayDestroy(copy);
            return E_OUTOFMEMORY;
          }
          *reinterpret_cast<BSTR*>(to) = c;
        }
        break;
      }
      case VT_VARIANT: {
        HRESULT hr = VariantCopy(reinterpret_cast<VARIANT*>(to), reinterpret_cast<VARIANT*>(from));
        if (FAILED(hr)) {
          SafeArrayDestroy(copy);
          return hr;
        }
        break;
      }
      case VT_UNKNOWN:
      case VT_DISPATCH:
        // Both arrays now point at the same object, so the copy needs a reference of its own.
        if (IUnknown* u = *reinterpret_cast<IUnknown**>(from)) u->AddRef();
        std::memcpy(to, from, array->cbElements);
        break;
      default: std::memcpy(to, from, array->cbElements); break;
    }
  }
  *out = copy;
  return S_OK;
}

UINT SafeArrayGetDim(SAFEARRAY* array) { return array == nullptr ? 0 : array->cDims; }

UINT SafeArrayGetElemsize(SAFEARRAY* array) { return array == nullptr ? 0 : array->cbElements; }

// Dimensions are numbered from 1. With two of them, dimension 1 is rgsabound[1] and dimension 2 is
// rgsabound[0].
static HRESULT GetBound(SAFEARRAY* array, UINT dim, const SAFEARRAYBOUND** out) {
  if (array == nullptr) return E_INVALIDARG;
  if (dim < 1 || dim > array->cDims) return DISP_E_BADINDEX;
  *out = &array->rgsabound[array->cDims - dim];
  return S_OK;
}

HRESULT SafeArrayGetLBound(SAFEARRAY* array, UINT dim, LONG* out) {
  if (out == nullptr) return E_INVALIDARG;
  const SAFEARRAYBOUND* b = nullptr;
  HRESULT hr = GetBound(array, dim, &b);
  if (SUCCEEDED(hr)) *out = b->lLbound;
  return hr;
}

HRESULT SafeArrayGetUBound(SAFEARRAY* array, UINT dim, LONG* out) {
  if (out == nullptr) return E_INVALIDARG;
  const SAFEARRAYBOUND* b = nullptr;
  HRESULT hr = GetBound(array, dim, &b);
  // The upper bound is inclusive: 3 elements from 1 give 3, and an empty dimension from 0 gives
  // -1. The sum runs in 64 bits so that the step before the -1 cannot overflow.
  if (SUCCEEDED(hr)) *out = static_cast<LONG>(static_cast<long long>(b->lLbound) + b->cElements - 1);
  return hr;
}

HRESULT SafeArrayGetVartype(SAFEARRAY* array, VARTYPE* out) {
  if (array == nullptr || out == nullptr) return E_INVALIDARG;
  *out = array->vt;
  return S_OK;
}

// Hands out a value the caller owns and must release: a new string, a copied variant or a counted
// interface pointer. `out` is treated as raw storage, and what it held before is not released.
HRESULT SafeArrayGetElement(SAFEARRAY* array, const LONG* indices, void* out) {
  if (array == nullptr || indices == nullptr || out == nullptr) return E_INVALIDARG;
  std::size_t offset = 0;
  if (!ElementOffset(*array, indices, &offset)) return DISP_E_BADINDEX;
  auto* p = static_cast<unsigned char*>(array->pvData) + offset;
  switch (array->vt) {
    case VT_BSTR: {
      BSTR s = *reinterpret_cast<BSTR*>(p);
      BSTR c = s == nullptr ? nullptr : SysAllocStringLen(s, SysStringLen(s));
      if (s != nullptr && c == nullptr) return E_OUTOFMEMORY;
      *static_cast<BSTR*>(out) = c;
      return S_OK;
    }
    case VT_VARIANT:
      VariantInit(static_cast<VARIANT*>(out));
      return VariantCopy(static_cast<VARIANT*>(out), reinterpret_cast<VARIANT*>(p));
    case VT_UNKNOWN:
    case VT_DISPATCH:
      if (IUnknown* u = *reinterpret_cast<IUnknown**>(p)) u->AddRef();
      break;
    default: break;
  }
  std::memcpy(out, p, array->cbElements);
  return S_OK;
}

// For strings and interfaces `value` is the BSTR or pointer itself, not its address as in
// SafeArrayGetElement; null is allowed and empties the element. For the other types it points at
// the data to copy.
HRESULT SafeArrayPutElement(SAFEARRAY* array, const LONG* indices, void* value) {
  if (array == nullptr || indices == nullptr) return E_INVALIDARG;
  std::size_t offset = 0;
  if (!ElementOffset(*array, indices, &offset)) return DISP_E_BADINDEX;
  auto* p = static_cast<unsigned char*>(array->pvData) + offset;
  switch (array->vt) {
    case VT_BSTR: {
      BSTR s = static_cast<BSTR>(value);
      // Copied before the old string is freed, so a failed allocation keeps the element and
      // `value` may even be the string stored there.
      BSTR c = s == nullptr ? nullptr : SysAllocStringLen(s, SysStringLen(s));
      if (s != nullptr && c == nullptr) return E_OUTOFMEMORY;
      SysFreeString(*reinterpret_cast<BSTR*>(p));
      *reinterpret_cast<BSTR*>(p) = c;
      return S_OK;
    }
    case VT_VARIANT:
      if (value == nullptr) return E_INVALIDARG;
      return VariantCopy(reinterpret_cast<VARIANT*>(p), static_cast<VARIANT*>(value));
    case VT_UNKNOWN:
    case VT_DISPATCH: {
      auto* u = static_cast<IUnknown*>(value);
      // AddRef comes before Release: if the same object is stored again and the array holds its
      // last reference, the other order would delete it first.
      if (u != nullptr) u->AddRef();
      if (IUnknown* old = *reinterpret_cast<IUnknown**>(p)) old->Release();
      *reinterpret_cast<IUnknown**>(p) = u;
      return S_OK;
    }
    default:
      if (value == nullptr) return E_INVALIDARG;
      std::memcpy(p, value, array->cbElements);
      return S_OK;
  }
}

// Gives direct access to the elements without copying or counting them. Locks nest, one
// SafeArrayUnaccessData for each call.
HRESULT SafeArrayAccessData(SAFEARRAY* array, void** data) {
  if (array == nullptr || data == nullptr) return E_INVALIDARG;
  ++array->cLocks;
  *data = array->pvData;
  return S_OK;
}

HRESULT SafeArrayUnaccessData(SAFEARRAY* array) {
  if (array == nullptr) return E_INVALIDARG;
  // An unmatched call is refused, as the decrement must not go below zero.
  if (array->cLocks == 0) return E_UNEXPECTED;
  --array->cLocks;
  return S_OK;
}
