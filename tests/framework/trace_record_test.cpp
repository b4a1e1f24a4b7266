// The bytes the method trace writes for small calls (time fields matched by pattern), and the
// value texts and type names of the values a record can hold.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <regex>
#include <sstream>

#include "driver/framework/method_trace.h"
#include "platform/com/errorinfo.h"
#include "platform/com/system.h"
#include "tests/framework/test_driver.h"

namespace {

using namespace framework_test;

// Replaces the fields that change from run to run by fixed marks, after checking their form:
// StartTime "h:m:s:ms" without leading zeros, Thread and Timestamp decimal, ExecutionTime "%e".
std::string Normalized(std::string text) {
  // A field whose form differs is left as it stands, so nothing is reported here and the test's
  // own comparison fails with the real text in view. A minute written "05", for example, does not
  // match, because a leading zero fits neither "0" nor [1-9]\d?.
  static const std::regex start(
      R"re(StartTime="(0|[1-9]\d?):(0|[1-9]\d?):(0|[1-9]\d?):(0|[1-9]\d{0,2})")re");
  static const std::regex thread(R"re(Thread="-?\d+")re");
  static const std::regex stamp(R"re(Timestamp="\d+")re");
  // "%e" prints one digit, six decimals and an exponent of at least two digits, as in
  // 1.234560e-05. No minus sign is accepted before the first digit, so a negative time would stay
  // unreplaced.
  static const std::regex execution(R"re(ExecutionTime="\d\.\d{6}e[+-]\d{2,3}")re");
  text = std::regex_replace(text, start, R"(StartTime="T")");
  text = std::regex_replace(text, thread, R"(Thread="N")");
  text = std::regex_replace(text, stamp, R"(Timestamp="C")");
  return std::regex_replace(text, execution, R"(ExecutionTime="E")");
}

// Fits traces with at least one call. A trace without calls has an empty root element instead, so
// that test spells out its whole text.
constexpr char kHead[] = "<?xml version=\"1.0\"?>\r\n<TraceRecords>\r\n";
constexpr char kTail[] = "</TraceRecords>\r\n";

// The start tag of a Method element at one tab, with the time fields as Normalized leaves them.
std::string MethodTag(const char* name, const char* interface_name = "IIviDriver", int depth = 1) {
  // The element stays open after the line end: the caller appends the child elements and the
  // closing tag, indented to the same depth.
  return std::string(static_cast<std::size_t>(depth), '\t') + "<Method Name=\"" + name +
         "\" Interface=\"" + interface_name +
         "\" StartTime=\"T\" Thread=\"N\" Timestamp=\"C\">\r\n";
}

SAFEARRAY* Doubles(LONG lower_bound, ULONG count) {
  SAFEARRAY* array = SafeArrayCreateVector(VT_R8, lower_bound, count);
  for (ULONG i = 0; i < count; ++i) {
    // SafeArrayPutElement takes an index counted from the array's lower bound, not from zero.
    LONG at = lower_bound + static_cast<LONG>(i);
    double value = 0.5 + i;
    SafeArrayPutElement(array, &at, &value);
  }
  return array;
}

// Each test starts with an enabled trace already open on t.xml in a directory of its own. Calls go
// through Traced, and Closed then ends the trace and returns what was written.
class TraceBytesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id and the test name keep tests that run at the same time out of each other's
    // files.
    dir = std::filesystem::temp_directory_path() /
          ("zelk_trace_bytes_" + std::to_string(getpid()) + "_" +
           ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(dir);
    manager.SetTraceName((dir / "t").string());
    manager.SetStylesheet((dir / "none.xslt").string());  // absent: no stylesheet line
    manager.SetEnabled(true);
    // A fatal failure in SetUp makes GoogleTest skip the test body, so no test runs on a trace
    // that did not open.
    ASSERT_EQ(manager.Open(), S_OK);
  }
  // A test may leave the trace open. On POSIX the directory entry can be removed while a
  // descriptor still refers to the file.
  void TearDown() override { std::filesystem::remove_all(dir); }

  // Closes the trace and gives its normalised bytes.
  std::string Closed() {
    // Closing comes before reading, so that the bytes include the end of the root element.
    manager.Close();
    return Normalized(ReadFile(dir / "t.xml"));
  }

  // One traced call whose body runs inside the record.
  HRESULT Traced(const char* method, std::initializer_list<CTraceParameter> parameters,
                 const std::function<HRESULT()>& body) {
    HRESULT hr = 0;
    {
      // The record holds the address of hr and ends with this inner block. The body's result must
      // be in hr by then: Warn returns 1 and its record shows 0x00000001.
      CMethodTrace trace(&manager, "IIviDriver", method, &hr, parameters);
      // The record's constructor has already been given &hr, so the body is skipped if hr is
      // negative at this point.
      if (hr >= 0) hr = body();
    }
    return hr;
  }

  std::filesystem::path dir;
  CTraceManager manager;
};

TEST_F(TraceBytesTest, OpenedAndClosedWithNoCallClosesTheRootAtOnce) {
  EXPECT_EQ(Closed(), "<?xml version=\"1.0\"?>\r\n<TraceRecords/>\r\n");
}

// An In parameter is written on entry, an Out parameter after the body, and an InOut parameter at
// both times. Adjust therefore lists Name, Empty, Level 1.5 and Count, then Level again with 0.1,
// and after that the result and the time.
TEST_F(TraceBytesTest, SmallCallsByteForByte) {
  // Starts as false, so that "true" in the record shows the value was read after the body ran.
  VARIANT_BOOL initialized = VARIANT_FALSE;
  Traced("get_Initialized", {CTraceParameter::OutBool("val", &initialized)}, [&] {
    initialized = VARIANT_TRUE;
    return S_OK;
  });
  // HRESULT 1 is a success code, and its element carries no Message attribute.
  Traced("Warn", {}, [] { return HRESULT(1); });
  double level = 1.5;
  // Holds the four characters that must be escaped in the attribute. It owns the string whose raw
  // pointer the parameter takes, so it has to outlive the call.
  Bstr quoted(std::string("a\"<&>b"));
  Traced("Adjust",
         {CTraceParameter::InBstr("Name", quoted.Get()), CTraceParameter::InBstr("Empty", nullptr),
          CTraceParameter::InOutDouble("Level", &level), CTraceParameter::InLong("Count", -7)},
         [&] {
           // 0.1 has no exact binary form: 17 significant digits would give 0.10000000000000001,
           // while the record is expected to show 0.1.
           level = 0.1;
           return S_OK;
         });
  EXPECT_EQ(
      Closed(),
      std::string(kHead) + MethodTag("get_Initialized") +
          "\t\t<Parameter Name=\"val\" Direction=\"Out\" Value=\"true\" DataType=\"Boolean\"/>\r\n"
          "\t\t<HRESULT Value=\"0x00000000\"/>\r\n"
          "\t\t<Execution ExecutionTime=\"E\"/>\r\n"
          "\t</Method>\r\n" +
          MethodTag("Warn") +
          "\t\t<HRESULT Value=\"0x00000001\"/>\r\n"
          "\t\t<Execution ExecutionTime=\"E\"/>\r\n"
          "\t</Method>\r\n" +
          MethodTag("Adjust") +
          "\t\t<Parameter Name=\"Name\" Direction=\"In\" Value=\"a&quot;&lt;&amp;&gt;b\" "
          "DataType=\"String\"/>\r\n"
          "\t\t<Parameter Name=\"Empty\" Direction=\"In\" Value=\"\" DataType=\"String\"/>\r\n"
          "\t\t<Parameter Name=\"Level\" Direction=\"InOut\" Value=\"1.5\" "
          "DataType=\"Double\"/>\r\n"
          "\t\t<Parameter Name=\"Count\" Direction=\"In\" Value=\"-7\" DataType=\"Int32\"/>\r\n"
          "\t\t<Parameter Name=\"Level\" Direction=\"InOut\" Value=\"0.1\" "
          "DataType=\"Double\"/>\r\n"
          "\t\t<HRESULT Value=\"0x00000000\"/>\r\n"
          "\t\t<Execution ExecutionTime=\"E\"/>\r\n"
          "\t</Method>\r\n" +
          kTail);
}

// Inner runs inside Outer's body, so its element stands one tab deeper, between Outer's entry
// parameters and its Out parameter. Reading COM error info normally clears it for the thread, so
// the record has to leave the object in place for the caller after taking the message from it.
TEST_F(TraceBytesTest, NestedCallAndAFailureWhoseErrorInfoTheCallerStillFinds) {
  LONG count = 0;
  HRESULT hr = Traced(
      "Outer", {CTraceParameter::InLong("In", 3), CTraceParameter::OutLong("Out", &count)}, [&] {
        Traced("Inner", {}, [] { return S_OK; });
        count = 4;
        ComPtr<ICreateErrorInfo> create;
        CreateErrorInfo(create.Put());
        create->SetDescription(u"ZELKScanner: Bad \"thing\".");
        ComPtr<IErrorInfo> info;
        // CreateErrorInfo hands out the interface that fills the object in, while SetErrorInfo
        // takes IErrorInfo, so the same object is asked for its other interface.
        create.As(&info);
        SetErrorInfo(0, info.Get());
        return MakeHresult(0x80047011);
      });
  EXPECT_EQ(hr, MakeHresult(0x80047011));
  EXPECT_EQ(TakeDescription(), "ZELKScanner: Bad \"thing\".")
      << "the record leaves the error object";
  EXPECT_EQ(
      Closed(),
      std::string(kHead) + MethodTag("Outer") +
          "\t\t<Parameter Name=\"In\" Direction=\"In\" Value=\"3\" DataType=\"Int32\"/>\r\n" +
          MethodTag("Inner", "IIviDriver", 2) +
          "\t\t\t<HRESULT Value=\"0x00000000\"/>\r\n"
          "\t\t\t<Execution ExecutionTime=\"E\"/>\r\n"
          "\t\t</Method>\r\n"
          "\t\t<Parameter Name=\"Out\" Direction=\"Out\" Value=\"4\" DataType=\"Int32\"/>\r\n"
          "\t\t<HRESULT Value=\"0x80047011\" Message=\"ZELKScanner: Bad &quot;thing&quot;.\"/>\r\n"
          "\t\t<Execution ExecutionTime=\"E\"/>\r\n"
          "\t</Method>\r\n" +
          kTail);
}

TEST_F(TraceBytesTest, ArraysWithTraceArrayOffAndOn) {
  struct Case {
    const char* what;
    bool trace_arrays;
    std::int32_t limit;
    std::function<SAFEARRAY*()> make;
    std::string attributes;  // of the Parameter element, after Name and Direction
    int elements;            // Element children, valued 0.5, 1.5, ...
  };
  // Each pair is an element count and a lower bound, so this is a 3 by 2 array counted from zero,
  // and DimSizes is expected as "2,3".
  const SAFEARRAYBOUND bounds[2] = {{3, 0}, {2, 0}};
  const Case cases[] = {
      {"off: shape only", false, 10, [] { return Doubles(0, 12); },
       " NumDims=\"1\" DimSizes=\"12\" DataType=\"Double[]\"", 0},
      {"on: the default limit of 10", true, 10, [] { return Doubles(0, 12); },
       " NumDims=\"1\" DimSizes=\"12\" DataType=\"Double[]\"", 10},
      {"on: fewer elements than the limit, from a lower bound of 1", true, 10,
       [] { return Doubles(1, 2); }, " NumDims=\"1\" DimSizes=\"2\" DataType=\"Double[]\"", 2},
      {"on: limit 0", true, 0, [] { return Doubles(0, 2); },
       " NumDims=\"1\" DimSizes=\"2\" DataType=\"Double[]\"", 0},
      {"on: two dimensions show no elements, last dimension first", true, 10,
       [&] { return SafeArrayCreate(VT_R8, 2, bounds); },
       " NumDims=\"2\" DimSizes=\"2,3\" DataType=\"Double[]\"", 0},
      {"a null array", true, 10, [] { return static_cast<SAFEARRAY*>(nullptr); }, " NumDims=\"0\"",
       0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CTraceManager m;
    // The fixture's own trace stays open on t.xml and takes no part. The cases share this file, so
    // each Open must start it afresh for the comparison from the first byte to hold. A name that
    // already ends in .xml is used as it is, while the fixture's "t" becomes t.xml.
    std::filesystem::path file = dir / "arrays.xml";
    m.SetTraceName(file.string());
    m.SetStylesheet((dir / "none.xslt").string());
    m.SetEnabled(true);
    m.SetTraceArrays(c.trace_arrays);
    // The limit cuts the elements but not the shape: 12 elements under a limit of 10 give 0.5 to
    // 9.5, with DimSizes still 12.
    m.SetArrayElementLimit(c.limit);
    ASSERT_EQ(m.Open(), S_OK);
    SAFEARRAY* array = c.make();
    HRESULT hr = 0;
    {
      // No body runs, so the array is the same on entry and exit, and the expected text holds the
      // same Parameter element twice.
      CMethodTrace trace(&m, "IIviDriver", "Fetch", &hr,
                         {CTraceParameter::InOutArray("Data", &array)});
    }
    m.Close();
    std::string parameter = "\t\t<Parameter Name=\"Data\" Direction=\"InOut\"" + c.attributes;
    if (c.elements == 0) {
      parameter += "/>\r\n";
    } else {
      parameter += ">\r\n";
      for (int i = 0; i < c.elements; ++i) {
        parameter += FormatC("\t\t\t<Element Value=\"%.15g\" DataType=\"Double\"/>\r\n", 0.5 + i);
      }
      parameter += "\t\t</Parameter>\r\n";
    }
    EXPECT_EQ(Normalized(ReadFile(file)), std::string(kHead) + MethodTag("Fetch") + parameter +
                                              parameter +
                                              "\t\t<HRESULT Value=\"0x00000000\"/>\r\n"
                                              "\t\t<Execution ExecutionTime=\"E\"/>\r\n"
                                              "\t</Method>\r\n" +
                                              kTail);
    SafeArrayDestroy(array);
  }
}

// The descriptor flags of the process's open descriptors that name `path` (-1 for none).
int DescriptorFlagsOf(const std::filesystem::path& path) {
  // Linux lists each open descriptor here as a link named by its number. The path must be written
  // as the kernel shows it, absolute and with links resolved. A link that cannot be read gives an
  // empty path and is passed over.
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
    std::error_code error;
    if (std::filesystem::read_symlink(entry.path(), error) == path) {
      return fcntl(std::stoi(entry.path().filename().string()), F_GETFD);
    }
  }
  return -1;
}

TEST_F(TraceBytesTest, TheFileIsClosedOnExec) {
  int flags = DescriptorFlagsOf(dir / "t.xml");
  ASSERT_NE(flags, -1) << "the trace file is open";
  EXPECT_NE(flags & FD_CLOEXEC, 0);
}

TEST_F(TraceBytesTest, OnlyARegularFileIsWritten) {
  manager.Close();
  // The .xml ending is part of the name on disk because the manager adds it to the bare names in
  // the cases.
  ASSERT_EQ(mkfifo((dir / "fifo.xml").c_str(), 0600), 0);
  std::filesystem::create_directory(dir / "folder.xml");
  struct Case {
    const char* what;
    const char* name;
    bool reader;  // a reader holds the FIFO open, so that opening it for writing would succeed
  };
  const Case cases[] = {
      {"a FIFO without a reader", "fifo", false},
      {"a FIFO with a reader", "fifo", true},
      {"a directory", "folder", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Without O_NONBLOCK this open would wait for a writer. With the reader in place, a refusal
    // can no longer come from the FIFO lacking one, so the manager must check the kind of file.
    int reader = c.reader ? open((dir / "fifo.xml").c_str(), O_RDONLY | O_NONBLOCK) : -1;
    CTraceManager m;
    m.SetTraceName((dir / c.name).string());
    m.SetEnabled(true);
    EXPECT_TRUE(FAILED(m.Open()));
    EXPECT_EQ(m.GetState(), CTraceManager::kClosed);
    if (reader >= 0) {
      char byte;
      // On an empty non-blocking FIFO, read gives 0 without a writer and -1 with one; 1 would mean
      // that a byte had arrived.
      EXPECT_LE(read(reader, &byte, 1), 0) << "nothing written into the FIFO";
      close(reader);
    }
  }
  EXPECT_TRUE(std::filesystem::is_directory(dir / "folder.xml"));
}

// The fill function must set the union member that belongs to vt. Nothing clears the result, so it
// must not own a string or an interface.
VARIANT Of(VARTYPE vt, const std::function<void(VARIANT&)>& fill) {
  VARIANT v;
  VariantInit(&v);
  v.vt = vt;
  fill(v);
  return v;
}

// The variant stores just the address, so the target must outlive it and have the type that vt
// names. For VT_BSTR that is the address of a BSTR variable, not the string itself.
VARIANT Ref(VARTYPE vt, void* target) {
  VARIANT v;
  VariantInit(&v);
  v.vt = static_cast<VARTYPE>(vt | VT_BYREF);
  v.byref = target;
  return v;
}

TEST(TraceValueTextTest, ByTypeByValueAndByReference) {
  SHORT i2 = -2;
  LONG i4 = -4;
  double r8 = 2.0 / 3.0;
  VARIANT_BOOL yes = VARIANT_TRUE;
  BSTR no_text = nullptr;
  Bstr text(std::string("Grüße"));
  BSTR text_pointer = text.Get();
  unsigned long long big = 18446744073709551615ull;
  struct Case {
    const char* what;
    VARIANT value;
    std::string text;
    std::string type;
  };
  // The expected digits follow from 15 significant places: the float nearest 0.1 is
  // 0.10000000149011612 when widened and is cut to 0.100000001490116. VT_ERROR has no text or type
  // name, although its value sits in a 32-bit integer just as VT_I4 does.
  const Case cases[] = {
      {"empty", Of(VT_EMPTY, [](VARIANT&) {}), "(empty)", "(unknown)"},
      {"null", Of(VT_NULL, [](VARIANT&) {}), "(null)", "(unknown)"},
      {"i2", Of(VT_I2, [](VARIANT& v) { v.iVal = -32768; }), "-32768", "Int16"},
      {"i4", Of(VT_I4, [](VARIANT& v) { v.lVal = -2147483647 - 1; }), "-2147483648", "Int32"},
      {"int", Of(VT_INT, [](VARIANT& v) { v.lVal = 12; }), "12", "Int32"},
      {"ui4 as a signed 32-bit value", Of(VT_UI4, [](VARIANT& v) { v.ulVal = 0xFFFFFFFFu; }), "-1",
       "UInt32"},
      {"r4 widened", Of(VT_R4, [](VARIANT& v) { v.fltVal = 0.1f; }), "0.100000001490116", "Single"},
      {"r8 to 15 digits", Of(VT_R8, [](VARIANT& v) { v.dblVal = 1e300; }), "1e+300", "Double"},
      {"bool false", Of(VT_BOOL, [](VARIANT& v) { v.boolVal = VARIANT_FALSE; }), "false",
       "Boolean"},
      {"bool non-zero", Of(VT_BOOL, [](VARIANT& v) { v.boolVal = 1; }), "true", "Boolean"},
      {"dispatch", Of(VT_DISPATCH, [](VARIANT& v) { v.pdispVal = nullptr; }), "(interface)",
       "IDispatch"},
      {"unknown", Of(VT_UNKNOWN, [](VARIANT& v) { v.punkVal = nullptr; }), "(interface)",
       "IUnknown"},
      {"i1 as an unsigned byte", Of(VT_I1, [](VARIANT& v) { v.cVal = -1; }), "255", "Char"},
      {"ui1", Of(VT_UI1, [](VARIANT& v) { v.bVal = 200; }), "200", "Byte"},
      {"ui2", Of(VT_UI2, [](VARIANT& v) { v.uiVal = 65535; }), "65535", "UInt16"},
      {"i8", Of(VT_I8, [](VARIANT& v) { v.llVal = -9223372036854775807ll - 1; }),
       "-9223372036854775808", "Int64"},
      {"ui8", Of(VT_UI8, [](VARIANT& v) { v.ullVal = 18446744073709551615ull; }),
       "18446744073709551615", "UInt64"},
      {"error code", Of(VT_ERROR, [](VARIANT& v) { v.lVal = 5; }), "(unknown)", "(unknown)"},
      {"by reference: i2", Ref(VT_I2, &i2), "-2", "Int16"},
      {"by reference: i4", Ref(VT_I4, &i4), "-4", "Int32"},
      {"by reference: r8", Ref(VT_R8, &r8), "0.666666666666667", "Double"},
      {"by reference: bool", Ref(VT_BOOL, &yes), "true", "Boolean"},
      {"by reference: text", Ref(VT_BSTR, &text_pointer), "Grüße", "String"},
      {"by reference: null text", Ref(VT_BSTR, &no_text), "", "String"},
      {"by reference: ui8", Ref(VT_UI8, &big), "18446744073709551615", "UInt64"},
      {"by reference: error code", Ref(VT_ERROR, &i4), "(unknown)", "(unknown)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(TraceValueText(c.value), c.text);
    // The type still carries the VT_BYREF bit in the by-reference cases, so the name must come out
    // the same with and without it.
    EXPECT_EQ(TraceTypeName(c.value.vt), c.type);
  }
}

}  // namespace
