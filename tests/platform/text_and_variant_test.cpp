// BSTR texts, VARIANT conversion and copying, and SAFEARRAY layout.
#include <gtest/gtest.h>

#include <limits>
#include <string>

#include "platform/com/variant.h"
#include "tests/platform/probe.h"

namespace {

// The expected length counts UTF-16 units, neither bytes nor characters. The third-last kind of
// trap is the embedded NUL, which needs an explicit length of 3 to survive. The seven bytes of the
// two-byte and three-byte case become 4 units, and the four bytes outside the BMP become a
// surrogate pair, 2 units.
TEST(BstrTest, RoundTrips) {
  struct Case {
    const char* what;
    std::string utf8;
    UINT length;  // UTF-16 units
  };
  const Case cases[] = {
      {"empty", "", 0},
      {"ascii", "TCPIP::127.0.0.2::INSTR", 23},
      {"embedded NUL", std::string("a\0b", 3), 3},
      {"two-byte and three-byte", "\xCE\xA9 k\xE2\x84\xA6", 4},
      {"outside the BMP", "\xF0\x9F\x98\x80", 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Bstr s(c.utf8);
    // An empty text still gets an allocated BSTR, distinct from the null one checked after the
    // loop.
    ASSERT_NE(s.Get(), nullptr);
    EXPECT_EQ(SysStringLen(s.Get()), c.length);
    EXPECT_EQ(s.Get()[c.length], u'\0') << "NUL-ended";
    EXPECT_EQ(s.Utf8(), c.utf8);
  }
  // A null BSTR counts as an empty string: its length is 0, it converts to "" and freeing it does
  // nothing.
  EXPECT_EQ(SysStringLen(nullptr), 0u);
  EXPECT_EQ(Utf8FromBstr(nullptr), "");
  EXPECT_EQ(SysAllocString(nullptr), nullptr);
  SysFreeString(nullptr);
}

TEST(BstrTest, IllFormedUtf8BecomesReplacementCharacters) {
  struct Case {
    const char* what;
    std::string in;
    std::u16string out;
  };
  // Each rejected byte gives one U+FFFD of its own: the cut-off E2 84 gives two, the encoded
  // surrogate ED A0 80 three. Decoding resumes at the next byte, so the z after the lone 80 is
  // kept.
  const Case cases[] = {
      {"lone continuation byte", "a\x80z", u"a\uFFFDz"},
      {"cut-off sequence at the end", "a\xE2\x84", u"a\uFFFD\uFFFD"},
      {"overlong encoding", "\xC0\xAF", u"\uFFFD\uFFFD"},
      {"encoded surrogate", "\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"},
      {"beyond U+10FFFF", "\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(Utf16FromUtf8(c.in), c.out);
  }
  // EF BF BD is U+FFFD in UTF-8, so a lone surrogate is replaced in this direction too.
  EXPECT_EQ(Utf8FromUtf16(u"x\xD800y"), "x\xEF\xBF\xBDy") << "an unpaired surrogate";
}

// Sets only the type. The caller must store the matching union member before the variant is
// converted, copied or cleared.
VARIANT Make(VARTYPE vt) {
  VARIANT v;
  VariantInit(&v);
  v.vt = vt;
  return v;
}

// The variant owns the new BSTR, so it must be cleared by whoever ends up with it.
VARIANT Text(const char* s) {
  VARIANT v = Make(VT_BSTR);
  v.bstrVal = BstrFromUtf8(s);
  return v;
}

// Lets the case table give each number as a double. `x` must fit the target type, because an
// out-of-range cast from floating point is undefined. A type not listed here leaves the value
// unset.
VARIANT Number(VARTYPE vt, double x) {
  VARIANT v = Make(vt);
  switch (vt) {
    case VT_I2: v.iVal = static_cast<SHORT>(x); break;
    case VT_I4: v.lVal = static_cast<LONG>(x); break;
    case VT_UI4: v.ulVal = static_cast<ULONG>(x); break;
    case VT_I8: v.llVal = static_cast<LONGLONG>(x); break;
    case VT_R4: v.fltVal = static_cast<float>(x); break;
    case VT_R8: v.dblVal = x; break;
    case VT_BOOL: v.boolVal = x != 0 ? VARIANT_TRUE : VARIANT_FALSE; break;
    case VT_UI1: v.bVal = static_cast<BYTE>(x); break;
  }
  return v;
}

// Source and destination are the same variant in every case, so the function must finish with the
// old contents before it overwrites them, and must keep them if it fails.
TEST(VariantChangeTypeTest, ConvertsInPlace) {
  struct Case {
    const char* what;
    VARIANT in;
    VARTYPE to;
    HRESULT result;
    double value;  // the converted number (BOOL as -1/0)
  };
  // Halves go to the even neighbour: 2.5 gives 2, 3.5 gives 4 and the text "0.5" gives 0. The
  // range checks sit on the edge, where -2147483648 still fits and 2147483648 is one too many.
  const Case cases[] = {
      {"R8 to I4 rounds half to even (down)", Number(VT_R8, 2.5), VT_I4, S_OK, 2},
      {"R8 to I4 rounds half to even (up)", Number(VT_R8, 3.5), VT_I4, S_OK, 4},
      {"R8 to I4 negative half", Number(VT_R8, -2.5), VT_I4, S_OK, -2},
      {"R8 to I4 ordinary rounding", Number(VT_R8, 2.6), VT_I4, S_OK, 3},
      {"R8 above int32", Number(VT_R8, 2147483648.0), VT_I4, DISP_E_OVERFLOW, 0},
      {"R8 at int32 minimum", Number(VT_R8, -2147483648.0), VT_I4, S_OK, -2147483648.0},
      {"UI4 above int32", Number(VT_UI4, 4000000000.0), VT_I4, DISP_E_OVERFLOW, 0},
      {"I8 below int32", Number(VT_I8, -3000000000.0), VT_I4, DISP_E_OVERFLOW, 0},
      {"I2 to R8", Number(VT_I2, -7), VT_R8, S_OK, -7},
      {"R4 to R8 widens", Number(VT_R4, 0.5), VT_R8, S_OK, 0.5},
      {"BOOL true to I4", Number(VT_BOOL, 1), VT_I4, S_OK, -1},
      {"BOOL false to R8", Number(VT_BOOL, 0), VT_R8, S_OK, 0},
      {"any non-zero number to BOOL", Number(VT_UI1, 2), VT_BOOL, S_OK, -1},
      {"zero to BOOL", Number(VT_R8, 0), VT_BOOL, S_OK, 0},
      {"text with blanks to I4", Text("  12 "), VT_I4, S_OK, 12},
      {"decimal text to R8", Text("-1.25e2"), VT_R8, S_OK, -125},
      {"decimal text to I4 rounds", Text("0.5"), VT_I4, S_OK, 0},
      {"text 'True' to BOOL", Text("True"), VT_BOOL, S_OK, -1},
      {"text 'FALSE' to BOOL", Text(" FALSE "), VT_BOOL, S_OK, 0},
      {"numeric text to BOOL", Text("7"), VT_BOOL, S_OK, -1},
      {"'true' is no number", Text("true"), VT_I4, DISP_E_TYPEMISMATCH, 0},
      {"comma decimal is not read", Text("1,5"), VT_R8, DISP_E_TYPEMISMATCH, 0},
      {"trailing garbage", Text("12abc"), VT_I4, DISP_E_TYPEMISMATCH, 0},
      {"empty text", Text(""), VT_R8, DISP_E_TYPEMISMATCH, 0},
      {"huge text to I4", Text("1e10"), VT_I4, DISP_E_OVERFLOW, 0},
      {"empty variant", Make(VT_EMPTY), VT_I4, DISP_E_TYPEMISMATCH, 0},
      {"unsupported target", Number(VT_I4, 1), VT_BSTR, DISP_E_TYPEMISMATCH, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A plain struct copy that shares the BSTR with the table. The table never clears its entries,
    // so `v` acts as the owner and the text is freed once.
    VARIANT v = c.in;
    HRESULT hr = VariantChangeType(&v, &v, 0, c.to);
    EXPECT_EQ(hr, c.result);
    if (SUCCEEDED(hr)) {
      ASSERT_EQ(v.vt, c.to);
      // A BOOL is compared as it is stored, where true is -1 and not 1.
      double got = c.to == VT_I4 ? v.lVal : c.to == VT_R8 ? v.dblVal : v.boolVal;
      EXPECT_EQ(got, c.value);
    } else {
      EXPECT_EQ(v.vt, c.in.vt) << "a failed conversion leaves the variant alone";
      if (v.vt == VT_BSTR) {
        // Compares the pointers, not the texts: a failure must not even reallocate the string.
        // This is valid only here, since a successful conversion has freed the table's BSTR.
        EXPECT_EQ(v.bstrVal, c.in.bstrVal);
      }
    }
    VariantClear(&v);
  }
}

TEST(VariantTest, ClearAndCopyBringCountsBackToTheirBaseline) {
  ComPtr<ComObject<Probe>> probe;
  ASSERT_EQ(ComObject<Probe>::CreateInstance(probe.Put()), S_OK);
  VARIANT held = Make(VT_UNKNOWN);
  // The assignment takes no reference, so the AddRef below gives the variant one of its own, which
  // VariantClear returns at the end.
  held.punkVal = static_cast<IProbeA*>(probe.Get());
  probe->AddRef();
  EXPECT_EQ(probe->RefCount(), 2u);

  // Starts out with a string so that VariantCopy has old contents to free before it takes its
  // reference.
  VARIANT copy = Text("replaced by the copy");
  ASSERT_EQ(VariantCopy(&copy, &held), S_OK);
  EXPECT_EQ(probe->RefCount(), 3u);

  // A by-reference variant points at someone else's value and owns nothing, so clearing it must
  // leave the count at 3.
  VARIANT by_reference = Make(VT_UNKNOWN | VT_BYREF);
  by_reference.ppunkVal = &held.punkVal;
  EXPECT_EQ(VariantClear(&by_reference), S_OK) << "never touches the target";
  EXPECT_EQ(probe->RefCount(), 3u);

  // An array of variants holding the object and a string: copied deep, freed whole.
  SAFEARRAY* array = SafeArrayCreateVector(VT_VARIANT, 0, 2);
  LONG at = 0;
  // The array takes its own copy of the element, which brings the count to 4; `held` keeps its
  // reference.
  ASSERT_EQ(SafeArrayPutElement(array, &at, &held), S_OK);
  VARIANT s = Text("x");
  at = 1;
  ASSERT_EQ(SafeArrayPutElement(array, &at, &s), S_OK);
  // The array has its own copy of the string as well, so the original can go.
  VariantClear(&s);
  VARIANT in_array = Make(VT_ARRAY | VT_VARIANT);
  in_array.parray = array;
  VARIANT array_copy = Make(VT_EMPTY);
  ASSERT_EQ(VariantCopy(&array_copy, &in_array), S_OK);
  EXPECT_NE(array_copy.parray, array);
  // The five are `probe`, `held`, `copy`, the array's element and the element of the array's copy.
  EXPECT_EQ(probe->RefCount(), 5u);
  VARIANT element;
  // `at` is still 1, so this reads the string. The element handed out is a copy that the caller
  // has to clear.
  ASSERT_EQ(SafeArrayGetElement(array_copy.parray, &at, &element), S_OK);
  EXPECT_EQ(Utf8FromBstr(element.bstrVal), "x");
  VariantClear(&element);

  // Each of the four clears gives back one reference, from 5 down to the one in `probe`.
  VariantClear(&array_copy);
  VariantClear(&in_array);
  VariantClear(&copy);
  VariantClear(&held);
  EXPECT_EQ(probe->RefCount(), 1u);
}

TEST(SafeArrayTest, TwoByThreeKeepsItsBoundsLastDimensionFirst) {
  SAFEARRAYBOUND bounds[2] = {{2, 1}, {3, 0}};  // first dimension 1..2, second 0..2
  SAFEARRAY* a = SafeArrayCreate(VT_R8, 2, bounds);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(SafeArrayGetDim(a), 2u);
  EXPECT_EQ(a->rgsabound[0].cElements, 3u) << "stored last dimension first";
  EXPECT_EQ(a->rgsabound[1].cElements, 2u);
  LONG low = 0, high = 0;
  // Dimensions are numbered from 1 in the order they were given to SafeArrayCreate, unlike the
  // reversed order of rgsabound. That is why 3 is a bad index for this array.
  ASSERT_EQ(SafeArrayGetLBound(a, 1, &low), S_OK);
  ASSERT_EQ(SafeArrayGetUBound(a, 1, &high), S_OK);
  EXPECT_EQ(low, 1);
  EXPECT_EQ(high, 2);
  ASSERT_EQ(SafeArrayGetUBound(a, 2, &high), S_OK);
  EXPECT_EQ(high, 2);
  EXPECT_EQ(SafeArrayGetLBound(a, 3, &low), DISP_E_BADINDEX);
  VARTYPE vt = VT_EMPTY;
  ASSERT_EQ(SafeArrayGetVartype(a, &vt), S_OK);
  EXPECT_EQ(vt, VT_R8);

  // Indices run last dimension first; the first dimension varies fastest in memory.
  for (LONG second = 0; second < 3; ++second) {
    for (LONG first = 1; first <= 2; ++first) {
      LONG at[2] = {second, first};
      // The value encodes its position, so first 2 and second 1 give 21 and a swapped index would
      // show.
      double value = first * 10 + second;
      ASSERT_EQ(SafeArrayPutElement(a, at, &value), S_OK);
    }
  }
  void* data = nullptr;
  // The call also locks the array, and SafeArrayDestroy is refused until SafeArrayUnaccessData
  // releases it.
  ASSERT_EQ(SafeArrayAccessData(a, &data), S_OK);
  const double* d = static_cast<const double*>(data);
  // The offset is (first - 1) + 2 * second. Offset 2 is therefore first 1, second 1, which is 11,
  // and offset 5 is first 2, second 2, which is 22.
  EXPECT_EQ(d[0], 10);
  EXPECT_EQ(d[1], 20);
  EXPECT_EQ(d[2], 11);
  EXPECT_EQ(d[5], 22);
  EXPECT_EQ(SafeArrayDestroy(a), DISP_E_ARRAYISLOCKED);
  ASSERT_EQ(SafeArrayUnaccessData(a), S_OK);

  // Here the second dimension is 3, one past its end. `below` has 0 for the first dimension, which
  // starts at 1.
  LONG outside[2] = {3, 1};
  double value = 0;
  EXPECT_EQ(SafeArrayGetElement(a, outside, &value), DISP_E_BADINDEX);
  LONG below[2] = {0, 0};
  EXPECT_EQ(SafeArrayPutElement(a, below, &value), DISP_E_BADINDEX);
  EXPECT_EQ(SafeArrayDestroy(a), S_OK);
}

TEST(SafeArrayTest, EmptyVectorIsValidAndStringsAreCopied) {
  SAFEARRAY* empty = SafeArrayCreateVector(VT_R8, 0, 0);
  ASSERT_NE(empty, nullptr);
  LONG high = 0;
  ASSERT_EQ(SafeArrayGetUBound(empty, 1, &high), S_OK);
  // With no elements the upper bound is one below the lower bound, 0 - 1, so even index 0 is
  // outside.
  EXPECT_EQ(high, -1);
  LONG at = 0;
  double x = 0;
  EXPECT_EQ(SafeArrayGetElement(empty, &at, &x), DISP_E_BADINDEX);
  EXPECT_EQ(SafeArrayDestroy(empty), S_OK);

  EXPECT_EQ(SafeArrayCreateVector(VT_EMPTY, 0, 1), nullptr) << "no such element type";

  // A lower bound of 5 with one element makes 5 the only valid index.
  SAFEARRAY* texts = SafeArrayCreateVector(VT_BSTR, 5, 1);
  Bstr text(std::string("kept"));
  at = 5;
  // A BSTR is passed as the pointer itself, not by its address as the doubles above are. The array
  // stores a copy.
  ASSERT_EQ(SafeArrayPutElement(texts, &at, text.Get()), S_OK);
  Bstr back;
  // Reading makes another copy, which `back` owns and frees, so it stays independent of both the
  // array and `text`.
  ASSERT_EQ(SafeArrayGetElement(texts, &at, back.Put()), S_OK);
  EXPECT_NE(back.Get(), text.Get());
  EXPECT_EQ(back.Utf8(), "kept");
  EXPECT_EQ(SafeArrayDestroy(texts), S_OK);
}

}  // namespace
