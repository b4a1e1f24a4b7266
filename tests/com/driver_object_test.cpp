// The driver COM object over a scripted library object: error translation, the conversions of
// the bridge, the interface map, aggregation and counts, Initialize with the option text the
// library receives, Initialize failures, and the inherent bodies that do more than one call.
#include <gtest/gtest.h>
#include <malloc.h>
#include <tinyxml2.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "driver/com/readings_into.h"
#include "driver/com/server.h"
#include "driver/com/zelk_scanner.h"
#include "platform/com/errorinfo.h"
#include "tests/com/com_error.h"
#include "tests/com/fake_scanner.h"

namespace {

using com_test::ErrorSeen;
using com_test::FakeLibrary;
using com_test::FakeScanner;
using com_test::TakeError;

// The factory is a plain function and cannot carry state, so the running test's library reaches it
// through this global. Null makes the factory answer null, which one test uses to let creation
// fail.
FakeLibrary* current_library = nullptr;
LibScanner* MakeFake() { return current_library == nullptr ? nullptr : new FakeScanner(current_library); }

// Compared with the resource text the fake library received.
constexpr char kResource[] = "TCPIP::127.0.31.1::INSTR";

// Takes the code unsigned so that the tables can write it as 0x8004701D; the cast keeps the bits
// and gives the negative status the library uses for errors.
ZELKException Thrown(std::uint32_t code, std::string message = {}, ErrorParameters p = {}) {
  return ZELKException(static_cast<std::int32_t>(code), std::move(message), std::move(p));
}

// Holds a driver whose library object is a fake steered through `lib`: its maps set what each
// operation returns or throws, and its records show what the driver called. The driver is held as
// its C++ class, so tests can also look at the framework's flags and the reference count.
class DriverObject : public ::testing::Test {
 protected:
  void SetUp() override {
    com::EnterServerClasses();  // the driver's ProgID names the source of error information
    // Must be set before CreateInstance, which calls the factory.
    current_library = &lib;
    previous_ = com::SetLibraryFactory(&MakeFake);
    // Created directly instead of through CoCreateInstance, because that would give a bare
    // interface without the C++ members used below.
    ASSERT_EQ(ComObject<ZELKScanner>::CreateInstance(driver.Put()), S_OK);
  }
  // Releases the driver while `lib` still exists, then removes the factory and the pointer to a
  // library that is about to be destroyed.
  void TearDown() override {
    driver.Reset();
    com::SetLibraryFactory(previous_);
    current_library = nullptr;
  }

  template <class I>
  ComPtr<I> As() {
    // The reference taken here is given back with the returned pointer, normally at the end of the
    // calling expression. The checks for a count of 1 depend on that.
    ComPtr<I> p;
    EXPECT_EQ(driver->QueryInterface(I::kIid, p.PutVoid()), S_OK);
    return p;
  }

  // Always asks for the identity query. The As temporary and both Bstr objects last through the
  // call.
  HRESULT Init(const std::string& options = "", VARIANT_BOOL reset = VARIANT_FALSE) {
    Bstr resource(kResource), text(options);
    return As<IIviDriver>()->Initialize(resource.Get(), VARIANT_TRUE, reset, text.Get());
  }

  // Declared before the driver so that it outlives it.
  FakeLibrary lib;
  ComPtr<ComObject<ZELKScanner>> driver;

 private:
  com::LibraryFactory previous_ = nullptr;
};

// ---- Translation ----

TEST_F(DriverObject, LibraryExceptionsBecomeTheListedMessageOrTheLibrarysOwnText) {
  // More parameters than any listed message has inserts: "four" and "five" must not turn up in a
  // description.
  const ErrorParameters five = {"one", "two", "three", "four", "five"};
  // Listed codes keep their value and get the framework's message; the rest turn into 0x80044001
  // with the library's text. The last row is 0x80047165, which is 0x100 past a listed code, so the
  // lookup has to match the whole code.
  struct Case {
    std::uint32_t code;
    std::string message;
    ErrorParameters parameters;
    HRESULT hr;
    std::string description;  // empty: no error information at all
  } cases[] = {
      {0x80047058, "", {"ImpInherentCapabilityIdentity::get_InstrumentFirmwareRevision", "val"},
       MakeHresult(0x80047058),
       "ZELKScanner: Null pointer passed for method "
       "'ImpInherentCapabilityIdentity::get_InstrumentFirmwareRevision', parameter 'val'."},
      // Only as many inserts as the row names; the library's own text is not shown.
      {0x80047010, "library text", five, MakeHresult(0x80047010),
       "ZELKScanner: Invalid value 'one' for method 'two', parameter 'three'."},
      {0x80047064, "", five, MakeHresult(0x80047064),
       "ZELKScanner: The range 'one' is not valid for the repeated capability 'two'."},
      {0x80047011, "", five, MakeHresult(0x80047011),
       "ZELKScanner: Does not support this class-compliant feature: method 'one'."},
      {0x80047061, "", five, MakeHresult(0x80047061), "ZELKScanner: The driver is already initialized."},
      {0x80047004, "", {}, MakeHresult(0x80047004), "ZELKScanner: Error writing file."},
      // Unlisted: the library's text under message 0x31, with no line end after it.
      {0x80010004, "Channel is not a configuration channel.", five, MakeHresult(0x80044001),
       "ZELKScanner: Channel is not a configuration channel."},
      {0xFFFF401B, "Simulation is not supported.", {}, MakeHresult(0x80044001),
       "ZELKScanner: Simulation is not supported."},
      {0x80047065 + 0x100, "Near a listed code.", {}, MakeHresult(0x80044001),
       "ZELKScanner: Near a listed code."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.description);
    // get_Initialized can be called without Initialize, which makes it a handy carrier for any
    // exception.
    lib.failures["get_Initialized"] = Thrown(c.code, c.message, c.parameters);
    // Starts as true so that the false written by the wrapper before the library call can be seen.
    VARIANT_BOOL on = VARIANT_TRUE;
    EXPECT_EQ(As<IIviDriver>()->get_Initialized(&on), c.hr);
    EXPECT_EQ(on, VARIANT_FALSE) << "the output stays as the wrapper set it";
    // Reads all three parts at once, because taking the information clears it.
    ErrorSeen seen = TakeError();
    ASSERT_TRUE(seen.present);
    EXPECT_EQ(seen.description, c.description);
    // The version-dependent ProgID, available because SetUp entered the server's classes.
    EXPECT_EQ(seen.source, "ZELKScanner.ZELKScanner.1");
    // Names the interface that was called, not the object's default one.
    EXPECT_EQ(seen.guid, IIviDriver::kIid);
  }
}

TEST_F(DriverObject, WarningsAndSuccessGiveSokWithoutErrorInformation) {
  // The sign decides: 0x00047065 shares its low digits with error codes but is positive, and
  // 0x7FFFFFFF is the largest positive status. All four count as success.
  for (std::int32_t warning : {0, 0x00047065, 0x00047069, 0x7FFFFFFF}) {
    lib.warnings["get_Initialized"] = warning;
    VARIANT_BOOL on = VARIANT_TRUE;
    EXPECT_EQ(As<IIviDriver>()->get_Initialized(&on), S_OK) << warning;
    // A client that looks for error information after a warning finds none.
    EXPECT_FALSE(TakeError().present) << warning;
  }
}

TEST(LibraryErrorTable, EveryRowsMessageHasTheRowsCodeAsHresult) {
  for (const com::LibraryErrorRow& row : com::LibraryErrorTable()) {
    // A row holds a message identifier and a code separately; this keeps the two from drifting
    // apart when a row is added or edited.
    EXPECT_EQ(MessageHresult(row.message), row.code) << row.message;
    // The longest listed messages take three inserts: value, method and parameter.
    EXPECT_LE(row.inserts, 3);
  }
  // Fixes the number of rows, so adding or dropping one has to be repeated here.
  EXPECT_EQ(com::LibraryErrorTable().size(), 37u);
}

// ---- Conversions ----

TEST_F(DriverObject, TextsCrossAsUtf8CutAtTheFirstNul) {
  ASSERT_EQ(Init(), S_OK);
  ComPtr<IZELKScanner> scanner = As<IZELKScanner>();
  // `in` is borrowed: the Bstr objects below own the texts and outlive the table.
  struct Case {
    BSTR in;
    std::string reaches;
  };
  // 12 characters with the NUL inside: five, the NUL, a slash and five more. The slash also ends
  // the octal escape; with the digit 3 directly after it, the escape would read as \03.
  const char16_t embedded[] = u"3!CH1\0/3!CH2";
  // The length is passed explicitly because a NUL-terminated copy would stop after "3!CH1" and
  // leave nothing to cut. The second text has characters that take more than one byte in UTF-8.
  Bstr with_nul(SysAllocStringLen(embedded, 12)), wide(BstrFromUtf8("10 kΩ ±5 µV")),
      empty(BstrFromUtf8(""));
  const Case cases[] = {{nullptr, ""}, {empty.Get(), ""}, {with_nul.Get(), "3!CH1"},
                        {wide.Get(), "10 kΩ ±5 µV"}};
  for (const Case& c : cases) {
    // Tells a call that passed an empty text from one that did not reach the library.
    lib.last_text = "untouched";
    EXPECT_EQ(scanner->put_List(c.in), S_OK);
    EXPECT_EQ(lib.last_text, c.reaches);
  }

  // The way back: the library's text becomes a new BSTR, the empty one included.
  for (std::string text : {"", "3!CH1,3!CH2", "Ω"}) {
    lib.texts["get_List"] = text;
    Bstr out;
    ASSERT_EQ(scanner->get_List(out.Put()), S_OK);
    ASSERT_NE(out.Get(), nullptr) << "an empty text is an empty BSTR, not null";
    EXPECT_EQ(out.Utf8(), text);
  }
}

TEST_F(DriverObject, FlagsNumbersAndHandedOutputs) {
  ASSERT_EQ(Init(), S_OK);
  ComPtr<IIviDriverOperation> operation = As<IIviDriverOperation>();
  // Any non-zero VARIANT_BOOL is true; results are -1 and 0.
  for (VARIANT_BOOL in : {VARIANT_BOOL{1}, VARIANT_BOOL{-1}, VARIANT_BOOL{0x100}}) {
    // Cleared in each round, so a true left by the round before cannot pass for this one.
    lib.flags["get_RangeCheck"] = false;
    ASSERT_EQ(operation->put_RangeCheck(in), S_OK);
    VARIANT_BOOL out = 0;
    ASSERT_EQ(operation->get_RangeCheck(&out), S_OK);
    EXPECT_EQ(out, VARIANT_TRUE) << in;
  }
  ComPtr<IZELKScanner> scanner = As<IZELKScanner>();
  // The library gives a plain number, which arrives as the enumeration.
  lib.numbers["get_ScanState"] = ZELKScannerScanStateScanning;
  ZELKScannerScanStateEnum state{};
  ASSERT_EQ(scanner->get_ScanState(&state), S_OK);
  EXPECT_EQ(state, ZELKScannerScanStateScanning);

  // A handed output is the library's to write, also when the exchange then fails.
  double delay = 0;
  ASSERT_EQ(scanner->get_Delay(&delay), S_OK);
  // What the fake answers on success; 0.25 below is what it writes before it throws, so the two
  // numbers tell the paths apart.
  EXPECT_EQ(delay, 0.5);
  lib.failures["get_Delay"] = Thrown(0xBAAD002C, "Reply without its fields.");
  EXPECT_EQ(scanner->get_Delay(&delay), MakeHresult(0x80044001));
  // Neither the old 0.5 nor 0: the library wrote to the caller's variable itself, and the driver
  // left it there.
  EXPECT_EQ(delay, 0.25);
  // A local output is written only after a normal return.
  lib.numbers["get_FIFOCount"] = 17;
  // The number 17 is ready in the fake, so a result of 0 shows that it was not copied out after
  // the exception.
  lib.failures["get_FIFOCount"] = Thrown(0x8004701D);
  // Goes from 5 to 0, because the wrapper clears the output before the library runs.
  LONG count = 5;
  EXPECT_EQ(scanner->get_FIFOCount(&count), MakeHresult(0x8004701D));
  EXPECT_EQ(count, 0);
}

TEST_F(DriverObject, ReadGivesThreeNewArraysOrNone) {
  ASSERT_EQ(Init(), S_OK);
  ComPtr<IZELKScanner> scanner = As<IZELKScanner>();
  // Equal lengths, all empty, and one time stamp too few. In the last case the library succeeds
  // and the driver refuses the lengths.
  struct Case {
    std::vector<double> readings, seconds, fractions;
    HRESULT hr;
  } cases[] = {
      {{1.5, -2.0}, {10, 11}, {0.25, 0.5}, S_OK},
      {{}, {}, {}, S_OK},
      {{1.5, -2.0}, {10}, {0.25, 0.5}, MakeHresult(0x80044001)},
  };
  for (const Case& c : cases) {
    lib.readings = c.readings;
    lib.seconds = c.seconds;
    lib.fractions = c.fractions;
    // Null on entry, as a caller without old arrays would pass them.
    SAFEARRAY* arrays[3] = {};
    ASSERT_EQ(scanner->Read(1000, -1, &arrays[0], &arrays[1], &arrays[2]), c.hr);
    if (FAILED(c.hr)) {
      // The text is raised on the driver's side but takes the same road as a library text, under
      // 0x80044001.
      EXPECT_EQ(TakeError().description,
                "ZELKScanner: Time stamp arrays and sample arrays have different sizes");
      // All or nothing: not even the readings, whose length was fine, are handed out.
      for (SAFEARRAY* a : arrays) EXPECT_EQ(a, nullptr);
      continue;
    }
    const std::vector<double>* expected[] = {&c.readings, &c.seconds, &c.fractions};
    for (int i = 0; i < 3; ++i) {
      // Empty readings still give an array, one with no elements, rather than null.
      ASSERT_NE(arrays[i], nullptr);
      LONG lower = -1, upper = -2;
      SafeArrayGetLBound(arrays[i], 1, &lower);
      SafeArrayGetUBound(arrays[i], 1, &upper);
      EXPECT_EQ(lower, 0);
      // Two elements give bounds 0 and 1; an empty array has upper bound -1.
      EXPECT_EQ(upper, static_cast<LONG>(expected[i]->size()) - 1);
      const auto* data = static_cast<const double*>(arrays[i]->pvData);
      EXPECT_EQ(std::vector<double>(data, data + expected[i]->size()), *expected[i]);
      // The arrays belong to the caller once Read has returned.
      SafeArrayDestroy(arrays[i]);
    }
  }
  lib.failures["Read"] = Thrown(0x8004701D);
  // One variable can stand for all three outputs here because the failing call puts nothing into
  // it.
  SAFEARRAY* untouched = nullptr;
  EXPECT_EQ(scanner->Read(1000, -1, &untouched, &untouched, &untouched), MakeHresult(0x8004701D));
  EXPECT_EQ(untouched, nullptr);
}

// The arrays a caller passes into Read are replaced: each distinct one is freed once, and only
// when the new ones are ready. A second free of the shared array would be caught by the allocator
// (and by the sanitizer build), a leak by the heap count below (and by the leak checker).
TEST_F(DriverObject, ReadFreesTheCallersArraysOnceAndOnlyWhenItReplacesThem) {
  ASSERT_EQ(Init(), S_OK);
  ComPtr<IZELKScanner> scanner = As<IZELKScanner>();
  lib.readings = {1.5};
  lib.seconds = {10};
  lib.fractions = {0.25};
  // Four elements long where the new arrays get one, and passed in twice with a null beside it.
  // That covers a repeated array and a missing one in a single call.
  SAFEARRAY* shared = SafeArrayCreateVector(VT_R8, 0, 4);
  SAFEARRAY* arrays[3] = {shared, shared, nullptr};
  ASSERT_EQ(scanner->Read(0, -1, &arrays[0], &arrays[1], &arrays[2]), S_OK);
  // The new arrays were made while the old one still lived: none can have its address.
  for (SAFEARRAY*& a : arrays) {
    ASSERT_NE(a, nullptr);
    EXPECT_NE(a, shared);
  }
  // The first output holds the readings; the other two carry seconds and fractions.
  EXPECT_EQ(static_cast<const double*>(arrays[0]->pvData)[0], 1.5);
  for (SAFEARRAY* a : arrays) SafeArrayDestroy(a);

  // A failed Read, library or size mismatch, leaves the caller's arrays in place and intact.
  struct Failure {
    const char* name;
    bool library_fails;
  } failures[] = {{"library failure", true}, {"unequal lengths", false}};
  for (const Failure& f : failures) {
    SCOPED_TRACE(f.name);
    // Clears what the round before left; the second round needs a library call that succeeds.
    lib.failures.erase("Read");
    if (f.library_fails) lib.failures["Read"] = Thrown(0x8004701D);
    // No time stamps against one reading makes the lengths unequal without an exception.
    lib.seconds = f.library_fails ? std::vector<double>{10} : std::vector<double>{};
    SAFEARRAY* mine[3];
    for (int i = 0; i < 3; ++i) {
      mine[i] = SafeArrayCreateVector(VT_R8, 0, 1);
      // Marks the arrays with 0.5, 1.5 and 2.5, so an exchange between them would show as well.
      static_cast<double*>(mine[i]->pvData)[0] = i + 0.5;
    }
    // Read gets copies of the pointers; `mine` keeps the originals for comparison and for freeing.
    SAFEARRAY* passed[3] = {mine[0], mine[1], mine[2]};
    EXPECT_TRUE(FAILED(scanner->Read(0, -1, &passed[0], &passed[1], &passed[2])));
    for (int i = 0; i < 3; ++i) {
      // ASSERT, because the next lines read and free the original, which would be wrong if Read
      // had replaced it.
      ASSERT_EQ(passed[i], mine[i]);
      EXPECT_EQ(static_cast<const double*>(mine[i]->pvData)[0], i + 0.5);
      SafeArrayDestroy(mine[i]);
    }
  }
  lib.failures.erase("Read");

#if !defined(__SANITIZE_ADDRESS__)
  // Reading again and again into the same variables keeps the heap where it was.
  lib.readings = lib.seconds = lib.fractions = std::vector<double>(1000, 2.0);
  // Compiled out under the address sanitizer, whose own allocator the mallinfo2 figures do not
  // describe.
  SAFEARRAY* kept[3] = {};
  ASSERT_EQ(scanner->Read(0, -1, &kept[0], &kept[1], &kept[2]), S_OK);
  // Taken after a first Read, so three arrays are held at both measurements and the difference is
  // what the rounds in between added.
  const std::size_t before = mallinfo2().uordblks;
  for (int round = 0; round < 200; ++round) {
    ASSERT_EQ(scanner->Read(0, -1, &kept[0], &kept[1], &kept[2]), S_OK);
  }
  const std::size_t after = mallinfo2().uordblks;
  // 1000 doubles are 8000 bytes, so a Read makes about 24 kB and 200 of them 4.8 MB. The limit of
  // 256 KiB lets small changes of the heap pass and still catches one leaked array per round, 1.6
  // MB.
  EXPECT_LT(after, before + 256 * 1024) << "200 reads of 3 x 8 kB arrays leave them behind";
  for (SAFEARRAY* a : kept) SafeArrayDestroy(a);
#endif
}

// The Method records of a trace file, each printed without what tells when it ran, and without
// its records of the arrays at the end of the call when `arrays_out` is false.
std::vector<std::string> UntimedRecords(const std::filesystem::path& file, bool arrays_out) {
  // Loads the file and reduces each Method element to text with start time, time stamp and
  // execution time taken out, so that two runs can be compared as strings.
  tinyxml2::XMLDocument document;
  EXPECT_EQ(document.LoadFile(file.c_str()), tinyxml2::XML_SUCCESS);
  std::vector<std::string> records;
  const tinyxml2::XMLElement* root = document.FirstChildElement("TraceRecords");
  // A file without the root element gives no records, and the caller's check of the count then
  // fails.
  for (auto* e = root != nullptr ? root->FirstChildElement("Method") : nullptr; e != nullptr;
       e = e->NextSiblingElement("Method")) {
    // The walk is const, but the document is a local of this function and may be changed.
    auto* method = const_cast<tinyxml2::XMLElement*>(e);
    method->DeleteAttribute("StartTime");
    method->DeleteAttribute("Timestamp");
    if (auto* execution = method->FirstChildElement("Execution")) {
      execution->DeleteAttribute("ExecutionTime");
    }
    int parameters = 0;
    for (auto* p = method->FirstChildElement("Parameter"); p != nullptr;) {
      auto* next = p->NextSiblingElement("Parameter");
      // The next element is fetched before this one may be deleted. The first five parameters are
      // the arguments of Read, timeout, count and three arrays; what follows them records the
      // arrays at the end.
      if (++parameters > 5 && !arrays_out) method->DeleteChild(p);
      p = next;
    }
    tinyxml2::XMLPrinter printer;
    // Prints this element with its children, not the whole document.
    method->Accept(&printer);
    records.push_back(printer.CStr());
  }
  return records;
}

// The Read into the caller's arrays runs as the COM Read given empty arrays: to the trace it is
// that Read, record for record, whether the library fails or hands out readings (which only the
// COM Read's records of its new arrays at the end tell apart).
TEST_F(DriverObject, ReadIntoIsTracedAsTheComRead) {
  ASSERT_EQ(Init(), S_OK);
  ComPtr<IZELKScanner> scanner = As<IZELKScanner>();
  ComPtr<IZELKScannerReadingsInto> direct = As<IZELKScannerReadingsInto>();
  // The process id keeps test processes that run at the same time out of each other's files.
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("zelk_com_read_into_" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  struct Case {
    const char* name;
    bool fails;
    HRESULT hr;
    // The count ReadInto must report: 0 after a failure, although `actual` enters as -1.
    LONG actual;
  } cases[] = {
      {"the library fails", true, MakeHresult(0x8004701D), 0},
      {"two readings", false, S_OK, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    lib.failures.erase("Read");
    if (c.fails) lib.failures["Read"] = Thrown(0x8004701D);
    lib.readings = lib.seconds = lib.fractions = {1.5, -2.0};
    // Index 0 is the COM Read, index 1 the ReadInto.
    std::vector<std::string> traced[2];
    for (int form = 0; form < 2; ++form) {
      CTraceManager* manager = driver->GetTraceManager();
      // Both forms write to the same file name, so each trace is read before the next one is
      // opened.
      manager->SetTraceName((dir / "t").string());
      manager->SetStylesheet((dir / "none.xslt").string());
      manager->SetEnabled(true);
      ASSERT_EQ(manager->Open(), S_OK);
      if (form == 0) {
        SAFEARRAY* arrays[3] = {};
        EXPECT_EQ(scanner->Read(1000, -1, &arrays[0], &arrays[1], &arrays[2]), c.hr);
        for (SAFEARRAY* a : arrays) SafeArrayDestroy(a);
      } else {
        double data[4] = {};
        // Room for four readings where two arrive. The time stamps are given no room at all, null
        // with length 0, and the call still succeeds.
        const ReadingArray into[3] = {{data, 4}, {nullptr, 0}, {nullptr, 0}};
        LONG actual = -1;
        EXPECT_EQ(direct->ReadInto(1000, -1, into, &actual), c.hr);
        EXPECT_EQ(actual, c.actual);
      }
      // Closed before the file is read, so that the trace is complete on disk.
      manager->Close();
      // After a failure all records are kept, so the two traces must agree in full. After success
      // the COM Read alone has records of new arrays, and those are cut from both.
      traced[form] = UntimedRecords(dir / "t.xml", c.fails);
    }
    // One call, one record: a ReadInto that traced a second, inner call would fail the comparison
    // below.
    ASSERT_EQ(traced[0].size(), 1u);
    EXPECT_EQ(traced[1], traced[0]);
  }
  std::filesystem::remove_all(dir);
}

// A getter that hands the caller's variable to the library shows what the library wrote there
// before its exchange failed; the others write only after a normal return, so the wrapper's
// zero stays.
TEST_F(DriverObject, HandedOutputsShowWhatTheLibraryWroteOthersStayZero) {
  ASSERT_EQ(Init(), S_OK);
  using Get = std::function<HRESULT(double*)>;
  // A generic lambda that asks for the interface once and keeps a reference to it in the returned
  // function. The table goes out of scope before TearDown releases the driver.
  auto getter = [&]<class I, class V>(HRESULT (I::*get)(V*)) -> Get {
    ComPtr<I> i = As<I>();
    return [i, get](double* out) {
      V v{};
      HRESULT hr = (i.Get()->*get)(&v);
      *out = static_cast<double>(v);
      return hr;
    };
  };
  // `op` is the key under which the fake looks up its behaviour. The prefixes keep operations of
  // the same name apart, such as the delay of the trigger and that of the scanner.
  struct Case {
    std::string op;
    Get get;
    // 7 where the library writes straight into the caller's variable, 0 where the driver copies a
    // local after success. Moving a getter from one way to the other changes what a client sees
    // after a failure.
    double after_failure;
  } cases[] = {
      {"get_ScanState", getter(&IZELKScanner::get_ScanState), 7},
      {"get_FIFOCount", getter(&IZELKScanner::get_FIFOCount), 0},
      {"Dmm.get_RangeChangeDelay", getter(&IZELKScannerDmm::get_RangeChangeDelay), 7},
      {"Dmm.get_FunctionOption", getter(&IZELKScannerDmm::get_FunctionOption), 7},
      {"Dmm.get_Range", getter(&IZELKScannerDmm::get_Range), 0},
      {"Dmm.get_Function", getter(&IZELKScannerDmm::get_Function), 0},
      {"Trigger.get_Delay", getter(&IZELKScannerDmmTrigger::get_Delay), 7},
      {"Math.get_Offset", getter(&IZELKScannerDmmMath::get_Offset), 7},
      {"Math.get_Factor", getter(&IZELKScannerDmmMath::get_Factor), 0},
      {"RTD.get_Type", getter(&IZELKScannerDmmTemperatureRTD::get_Type), 7},
      {"RTD.get_Alpha", getter(&IZELKScannerDmmTemperatureRTD::get_Alpha), 0},
      {"Temperature.get_TransducerType", getter(&IZELKScannerDmmTemperature::get_TransducerType),
       0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.op);
    // What the fake writes to its output before it throws.
    lib.early[c.op] = 7;
    lib.failures[c.op] = Thrown(0xBAAD002C, "Reply without its fields.");
    double value = -1;
    EXPECT_EQ(c.get(&value), MakeHresult(0x80044001));
    EXPECT_EQ(value, c.after_failure);
    // A warning is success, also where the status is kept.
    lib.failures.erase(c.op);
    lib.warnings[c.op] = 0x3FFA0069;
    // Set in both maps because a row may read a double or a whole number; the operation picks the
    // one it uses.
    lib.values[c.op] = 3;
    lib.numbers[c.op] = 3;
    EXPECT_EQ(c.get(&value), S_OK);
    // The same 3 for both kinds of getter, since after a success the way the output travelled
    // makes no difference.
    EXPECT_EQ(value, 3);
  }
}

// ---- Interface map, aggregation, counts ----

TEST_F(DriverObject, InterfaceMapAnswersSharedEntriesAndRefusesOthers) {
  // The IID of IDispatch, which this object does not serve.
  constexpr IID kDispatch = MakeGuid("{00020400-0000-0000-C000-000000000046}");
  // A row with two different IIDs says that they share one interface pointer; a row with the same
  // IID twice says that asking again gives the same pointer.
  struct Case {
    IID asked;
    IID same_as;  // GUID_NULL: refused
  } cases[] = {
      {IIviDriver::kIid, IZELKScanner::kIid},
      {IIviComponentIdentity::kIid, IIviDriverIdentity::kIid},
      {IProvideClassInfo::kIid, IProvideClassInfo2::kIid},
      {IZELKScannerDmmLimit::kIid, IZELKScannerDmmLimit::kIid},
      {IZELKScannerSystemTime::kIid, IZELKScannerSystemTime::kIid},
      {kDispatch, GUID_NULL},
      {IZELKScannerSwitchChannel::kIid, GUID_NULL},
      {IZELKScannerEvent::kIid, GUID_NULL},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(GuidToString(c.asked));
    // Declared inside the loop, so both references are back before the count is checked at the
    // end.
    ComPtr<IUnknown> got, expected;
    HRESULT hr = driver->QueryInterface(c.asked, got.PutVoid());
    if (c.same_as == GUID_NULL) {
      EXPECT_EQ(hr, E_NOINTERFACE);
      // A refused query must also clear the output, as COM requires.
      EXPECT_EQ(got.Get(), nullptr);
      continue;
    }
    ASSERT_EQ(hr, S_OK);
    ASSERT_EQ(driver->QueryInterface(c.same_as, expected.PutVoid()), S_OK);
    // Compares the raw interface pointers, not the identity of the object behind them.
    EXPECT_EQ(got.Get(), expected.Get());
  }
  EXPECT_EQ(driver->RefCount(), 1u) << "every reference handed out came back";
}

TEST_F(DriverObject, ErrorInformationIsSupportedForTheServedInterfacesOnly) {
  // The object answers S_OK for interfaces in its map. IUnknown and ISupportErrorInfo get S_FALSE
  // although it can be queried for both.
  ComPtr<ISupportErrorInfo> support = As<ISupportErrorInfo>();
  const std::pair<IID, HRESULT> cases[] = {
      {IZELKScannerDmmLimit::kIid, S_OK},      {IProvideClassInfo::kIid, S_OK},
      {IIviComponentIdentity::kIid, S_OK},     {IZELKScanner::kIid, S_OK},
      {ISupportErrorInfo::kIid, S_FALSE},      {IZELKScannerSwitchChannel::kIid, S_FALSE},
      {IUnknown::kIid, S_FALSE},
  };
  for (const auto& [iid, expected] : cases) {
    EXPECT_EQ(support->InterfaceSupportsErrorInfo(iid), expected) << GuidToString(iid);
  }
}

TEST_F(DriverObject, NavigationGettersNeedNoInitializeAndReturnTheObjectsOwnInterfaces) {
  ComPtr<IZELKScannerEvents> events;
  ComPtr<IZELKScannerSystem> system;
  ASSERT_EQ(As<IZELKScanner>()->get_System(system.Put()), S_OK);
  ASSERT_EQ(system->get_Events(events.Put()), S_OK);
  // The getter returns the very interface QueryInterface gives, so there is no separate object for
  // events.
  EXPECT_EQ(events.Get(), As<IZELKScannerEvents>().Get());
  // The getters hand out counted references; both must be back before the count can be 1.
  events.Reset();
  system.Reset();
  EXPECT_EQ(driver->RefCount(), 1u);
}

// An outer object that aggregates the driver: it answers IUnknown itself and passes everything
// else to the driver's inner IUnknown.
class Outer final : public IUnknown {
 public:
  // Keeps COM's rules for an outer object: a null output is E_POINTER, the output is cleared
  // first, and IUnknown is answered here so that the aggregate has one identity.
  HRESULT QueryInterface(REFIID iid, void** out) override {
    if (out == nullptr) return E_POINTER;
    *out = nullptr;
    if (iid == IUnknown::kIid) {
      *out = static_cast<IUnknown*>(this);
      AddRef();
      return S_OK;
    }
    // The inner IUnknown does not delegate, so this query ends in the driver instead of coming
    // back here.
    return inner == nullptr ? E_NOINTERFACE : inner->QueryInterface(iid, out);
  }
  ULONG AddRef() override { return ++refs; }
  // Counts but does not delete, since the object lives on the test's stack.
  ULONG Release() override { return --refs; }

  // Starts with the test's own reference.
  ULONG refs = 1;
  // The one reference that keeps the aggregated driver alive; the test releases it by hand.
  IUnknown* inner = nullptr;
};

TEST_F(DriverObject, AggregatedDriverDelegatesIdentityAndCountsToTheOuterObject) {
  Outer outer;
  ComPtr<IIviDriver> not_unknown;
  // With an outer object, creation has to ask for IUnknown, because the creator needs the inner
  // one. Any other interface is refused.
  EXPECT_EQ(CoCreateInstance(CLSID_ZELKScanner, &outer, CLSCTX_ALL, IIviDriver::kIid,
                             not_unknown.PutVoid()),
            CLASS_E_NOAGGREGATION);
  // Taken with the fixture's driver alive, so the aggregated one adds exactly 1.
  const long locks = com::ModuleLockCount();
  // The pointer goes straight into `inner`, and with it the reference.
  ASSERT_EQ(CoCreateInstance(CLSID_ZELKScanner, &outer, CLSCTX_ALL, IUnknown::kIid,
                             reinterpret_cast<void**>(&outer.inner)),
            S_OK);
  EXPECT_EQ(com::ModuleLockCount(), locks + 1);
  {
    // The block ends before the count of the outer object is checked, so every interface pointer
    // taken inside is back by then.
    ComPtr<IZELKScanner> scanner;
    ASSERT_EQ(outer.QueryInterface(IZELKScanner::kIid, scanner.PutVoid()), S_OK);
    EXPECT_EQ(outer.refs, 2u) << "the interface counts on the outer object";
    ComPtr<IUnknown> identity;
    ASSERT_EQ(scanner->QueryInterface(IUnknown::kIid, identity.PutVoid()), S_OK);
    // Asked through an interface of the driver, IUnknown is still the outer object.
    EXPECT_EQ(identity.Get(), static_cast<IUnknown*>(&outer));
    Bstr revision;
    ComPtr<IIviComponentIdentity> component;
    ASSERT_EQ(scanner->QueryInterface(IIviComponentIdentity::kIid, component.PutVoid()), S_OK);
    ASSERT_EQ(component->get_Revision(revision.Put()), S_OK);
    EXPECT_EQ(revision.Utf8(), "3.13.0.0");
  }
  EXPECT_EQ(outer.refs, 1u);
  EXPECT_EQ(lib.alive, 2) << "the fixture's driver and the aggregated one";
  // exchange empties `inner` before the release, so the outer object does not keep a pointer to a
  // driver that is gone.
  std::exchange(outer.inner, nullptr)->Release();
  EXPECT_EQ(lib.alive, 1) << "the library object goes with the driver";
  EXPECT_EQ(com::ModuleLockCount(), locks);
}

TEST_F(DriverObject, CountsComeBackAcrossInitializeCloseAndRelease) {
  // Includes the lock of the fixture's own driver, hence one less after it is released.
  const long locks = com::ModuleLockCount();
  EXPECT_EQ(DllCanUnloadNow(), S_FALSE) << "a live driver keeps the server";
  // Two rounds, so that a reference lost in one Initialize and Close would show.
  for (int round = 0; round < 2; ++round) {
    ASSERT_EQ(Init(), S_OK);
    ASSERT_EQ(As<IIviDriver>()->Close(), S_OK);
    EXPECT_EQ(driver->RefCount(), 1u) << round;
  }
  EXPECT_EQ(lib.alive, 1);
  // The library object must go with the driver; TearDown resets an empty pointer afterwards.
  driver.Reset();
  EXPECT_EQ(lib.alive, 0);
  EXPECT_EQ(com::ModuleLockCount(), locks - 1);
}

TEST_F(DriverObject, CreationWithoutLibraryObjectFailsWithMessage14) {
  // The fixture's driver already has its library object and is not touched by this.
  current_library = nullptr;  // the factory answers null
  ComPtr<IIviDriver> other;
  EXPECT_EQ(CoCreateInstance(CLSID_ZELKScanner, nullptr, CLSCTX_ALL, IIviDriver::kIid,
                             other.PutVoid()),
            MakeHresult(0x80047056));
  // A half-made driver must not be handed out.
  EXPECT_EQ(other.Get(), nullptr);
  EXPECT_EQ(TakeError().description, "ZELKScanner: Could not allocate necessary memory.");
}

// ---- Initialize ----

TEST(LibraryOptionText, FlagsAndDriverSetupWithoutTheFrameworksKeys) {
  // Pairs a DriverSetup text with what is left for the library. Framework keys are dropped
  // whatever their case and with blanks around the equals sign. The comma inside parentheses does
  // not split an entry, so "Slots=(101,102=kq5417-7713)" stays whole. When nothing is left, the "
  // DriverSetup = " part is missing too.
  struct Case {
    bool simulate, query, cache;
    std::string setup, text;
  } cases[] = {
      {false, false, true, "", "Simulate=False,QueryInstrStatus=False,Cache=True"},
      {true, true, false, "", "Simulate=True,QueryInstrStatus=True,Cache=False"},
      {false, false, true, "Slots=(101,102=kq5417-7713), LogMode=off",
       "Simulate=False,QueryInstrStatus=False,Cache=True, DriverSetup = "
       "Slots=(101,102=kq5417-7713), LogMode=off"},
      {false, true, true, "Trace=true, TraceName=t.xml, Slots=(101)",
       "Simulate=False,QueryInstrStatus=True,Cache=True, DriverSetup = Slots=(101)"},
      {false, false, true, "Model=kq5417-dmm, TRACEARRAY = true",
       "Simulate=False,QueryInstrStatus=False,Cache=True"},
      {false, false, true,
       "tracesizemax=10,tracearraysizemax=5,tracesaveinterval=1,tracetransform=x",
       "Simulate=False,QueryInstrStatus=False,Cache=True"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(com::LibraryOptionText(c.simulate, c.query, c.cache, c.setup), c.text) << c.setup;
  }
}

TEST_F(DriverObject, InitializeHandsTheLibraryResourceFlagsAndOptionText) {
  // The last row covers three things at once: RangeCheck stays with the framework, Trace is cut
  // from the setup, and the flag 1 counts as a request for reset.
  struct Case {
    std::string options;
    VARIANT_BOOL reset;
    std::string library_options;
  } cases[] = {
      {"", VARIANT_FALSE, "Simulate=False,QueryInstrStatus=False,Cache=True"},
      {"QueryInstrStatus=true, Cache=false", VARIANT_TRUE,
       "Simulate=False,QueryInstrStatus=True,Cache=False"},
      {"RangeCheck=0, DriverSetup=Trace=false, LogMode=off", VARIANT_BOOL{1},
       "Simulate=False,QueryInstrStatus=False,Cache=True, DriverSetup = LogMode=off"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.options);
    // The lookups below are about the calls of this round alone.
    lib.calls.clear();
    ASSERT_EQ(Init(c.options, c.reset), S_OK);
    EXPECT_EQ(lib.resource, kResource);
    EXPECT_TRUE(lib.id_query);
    // The library gets a bool, so any non-zero VARIANT_BOOL becomes true.
    EXPECT_EQ(lib.reset, c.reset != 0);
    EXPECT_EQ(lib.options, c.library_options);
    // A reset of its own by the driver would come on top of the one it asked for in Initialize.
    EXPECT_FALSE(lib.Called("Reset")) << "the library resets during its Initialize";
    ASSERT_EQ(As<IIviDriver>()->Close(), S_OK);
    EXPECT_TRUE(lib.Called("Close"));
  }
}

TEST_F(DriverObject, InitializeFailuresLeaveTheObjectUninitializedAndReusable) {
  struct Case {
    const char* name;
    std::string options;
    // Null in the last row, where the value "maybe" is turned down without any library failure.
    const char* failing;  // the library operation that throws, or null
    HRESULT hr;
    // True where the library was connected before the failure and must be closed again. If its own
    // Initialize failed, there is nothing to close.
    bool disconnects;
  } cases[] = {
      {"the library refuses simulation", "Simulate=true", "Initialize", MakeHresult(0x80044001), false},
      {"the connection fails", "", "Initialize", MakeHresult(0x80044001), false},
      {"identification fails", "", "get_InstrumentModel", MakeHresult(0x8004701D), true},
      {"a bad option value", "Cache=maybe", nullptr, MakeHresult(0x8004704C), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    lib.calls.clear();
    lib.failures.clear();
    if (c.failing != nullptr) {
      // Initialize fails with an unlisted code, which arrives as 0x80044001; the identification
      // fails with a listed one, which keeps its value.
      lib.failures[c.failing] = Thrown(std::string(c.failing) == "Initialize" ? 0xFFFF401B : 0x8004701D,
                                       "Refused.");
    }
    EXPECT_EQ(Init(c.options), c.hr);
    EXPECT_EQ(lib.Called("Close"), c.disconnects);
    EXPECT_FALSE(driver->IsInitialized());
    // The same status as for other calls without a connection.
    EXPECT_EQ(As<IIviDriver>()->Close(), MakeHresult(0x8004701D)) << "nothing to close";
    // Takes the planned failure away, so that the same object can now succeed.
    lib.failures.clear();
    ASSERT_EQ(Init(), S_OK) << "usable again";
    EXPECT_EQ(Init(), MakeHresult(0x80047061)) << "already initialized";
    ASSERT_EQ(As<IIviDriver>()->Close(), S_OK);
  }
}

TEST_F(DriverObject, CloseTearsDownEvenWhenTheLibrarysCloseFails) {
  ASSERT_EQ(Init(), S_OK);
  // The failure is swallowed on purpose: Close reports success and the driver counts as closed, so
  // a lost link does not block the next Initialize.
  lib.failures["Close"] = Thrown(0xBAAD0010, "The link is gone.");
  EXPECT_EQ(As<IIviDriver>()->Close(), S_OK);
  EXPECT_FALSE(driver->IsInitialized());
  lib.failures.clear();
  EXPECT_EQ(Init(), S_OK);
}

TEST_F(DriverObject, IdentityCacheIsFilledFromTheLibrary) {
  // Set before Initialize, because that is when the driver asks the library and fills its cache.
  lib.texts["get_InstrumentManufacturer"] = "WYQ Vezodudovid Corporation";
  lib.texts["get_InstrumentModel"] = "kq5417-dmm, kq5417-8152";
  lib.texts["get_InstrumentFirmwareRevision"] = "1.2.3";
  ASSERT_EQ(Init(), S_OK);
  EXPECT_EQ(driver->GetInstrumentManufacturer(), "WYQ Vezodudovid Corporation");
  EXPECT_EQ(driver->GetModel(), "kq5417-dmm, kq5417-8152");
  EXPECT_EQ(driver->GetFirmwareRevision(), "1.2.3");
  // The fake's own serial number, which this test does not set.
  EXPECT_EQ(driver->GetSerialNumber(), "12345");
  // Joined with semicolons in the order manufacturer, serial number, firmware revision, model. A
  // comma would not do as separator, since the model text has one of its own.
  EXPECT_EQ(driver->GetIdentityResponse(),
            "WYQ Vezodudovid Corporation;12345;1.2.3;kq5417-dmm, kq5417-8152");
}

// ---- Inherent bodies that do more than one call ----

TEST_F(DriverObject, PutSimulateRefusedByTheLibraryKeepsTheFrameworksFlag) {
  ASSERT_EQ(Init(), S_OK);
  // The library is asked first and its refusal ends the call, so the framework's flag stays false.
  // Changing the flag first would leave the two disagreeing.
  lib.failures["put_Simulate"] =
      Thrown(0x80047011, "", {"ImpScannerInherentDriverOperation::put_Simulate"});
  EXPECT_EQ(As<IIviDriverOperation>()->put_Simulate(VARIANT_TRUE), MakeHresult(0x80047011));
  EXPECT_EQ(TakeError().description,
            "ZELKScanner: Does not support this class-compliant feature: method "
            "'ImpScannerInherentDriverOperation::put_Simulate'.");
  EXPECT_FALSE(driver->GetSimulate());
}

TEST_F(DriverObject, PutCacheChangesTheFrameworksFlagEvenWhenTheLibraryFails) {
  ASSERT_EQ(Init(), S_OK);
  lib.failures["put_Cache"] = Thrown(0x8004701D);
  EXPECT_EQ(As<IIviDriverOperation>()->put_Cache(VARIANT_FALSE), MakeHresult(0x8004701D));
  // The opposite order from put_Simulate: the framework's flag is already changed when the library
  // fails, and it is not set back.
  EXPECT_FALSE(driver->GetCache());
}

TEST_F(DriverObject, ResetWithDefaultsResetsAndWritesTheFlagsButSimulateOnlyToTheFramework) {
  // Gives RangeCheck a value other than the usual one, so that the defaults written below can be
  // recognised.
  ASSERT_EQ(Init("RangeCheck=false"), S_OK);
  // Would turn the whole call into a failure if the driver passed Simulate on.
  lib.failures["put_Simulate"] = Thrown(0x80047011, "", {"ImpScannerInherentDriverOperation::put_Simulate"});
  lib.calls.clear();
  EXPECT_EQ(As<IIviDriverUtility>()->ResetWithDefaults(), S_OK);
  EXPECT_FALSE(TakeError().present);
  EXPECT_FALSE(lib.Called("put_Simulate")) << "the flag is the framework's: nothing is refused";
  // The reset comes before the flags, so it cannot undo what is written after it.
  EXPECT_EQ(lib.calls.front(), "Reset");
  EXPECT_TRUE(lib.Called("put_RangeCheck"));
  // "Defaults" means the flags given to Initialize: RangeCheck=false from there, and Cache=true
  // because it was not named.
  EXPECT_FALSE(lib.flags["get_RangeCheck"]) << "the flag of the last Initialize";
  EXPECT_TRUE(lib.flags["get_Cache"]);

  // A failing reset ends it at once.
  lib.failures["Reset"] = Thrown(0x8004701D);
  lib.calls.clear();
  EXPECT_EQ(As<IIviDriverUtility>()->ResetWithDefaults(), MakeHresult(0x8004701D));
  // One entry, so no flag was written after the failed reset.
  EXPECT_EQ(lib.calls, std::vector<std::string>{"Reset"});
}

TEST_F(DriverObject, DisableIsReset) {
  ASSERT_EQ(Init(), S_OK);
  lib.calls.clear();
  EXPECT_EQ(As<IIviDriverUtility>()->Disable(), S_OK);
  // Equality with the whole list: Disable makes this one library call and nothing else.
  EXPECT_EQ(lib.calls, std::vector<std::string>{"Reset"});
  // The reset's failure comes back as the result of Disable.
  lib.failures["Reset"] = Thrown(0x8004701D);
  EXPECT_EQ(As<IIviDriverUtility>()->Disable(), MakeHresult(0x8004701D));
}

TEST_F(DriverObject, SelfTestAndErrorQueryGiveTheLibrarysAnswers) {
  ASSERT_EQ(Init(), S_OK);
  ComPtr<IIviDriverUtility> utility = As<IIviDriverUtility>();
  LONG result = 7;
  // A raw BSTR, because SelfTest replaces the text it is given and frees the old one; the test
  // owns the new one and frees it below.
  BSTR message = BstrFromUtf8("old");  // freed by the call
  ASSERT_EQ(utility->SelfTest(&result, &message), S_OK);
  EXPECT_EQ(result, 0);
  ASSERT_NE(message, nullptr);
  // An empty text, but not a null pointer.
  EXPECT_EQ(SysStringLen(message), 0u);
  SysFreeString(message);

  // The fake answers with a code and a text under separate keys; both must arrive from one call.
  lib.numbers["ErrorQuery"] = -113;
  lib.texts["ErrorQuery.text"] = "Undefined header";
  LONG code = 0;
  Bstr text;
  ASSERT_EQ(utility->ErrorQuery(&code, text.Put()), S_OK);
  EXPECT_EQ(code, -113);
  EXPECT_EQ(text.Utf8(), "Undefined header");

  // After a failure the result goes from 3 to 0 and the message stays null, so the caller has
  // nothing to free.
  lib.failures["SelfTest"] = Thrown(0x8004701D);
  message = nullptr;
  result = 3;
  EXPECT_EQ(utility->SelfTest(&result, &message), MakeHresult(0x8004701D));
  EXPECT_EQ(result, 0);
  EXPECT_EQ(message, nullptr);
}

TEST_F(DriverObject, VendorNeedsNoInitializeAndReportsANullPointer) {
  lib.texts["get_Vendor"] = "WYQ Vezodudovid Corporation";
  ComPtr<IIviComponentIdentity> identity = As<IIviComponentIdentity>();
  Bstr vendor;
  // Answered before any Initialize: the vendor describes the driver, not a connected instrument.
  ASSERT_EQ(identity->get_Vendor(vendor.Put()), S_OK);
  EXPECT_EQ(vendor.Utf8(), "WYQ Vezodudovid Corporation");
  // The null pointer is refused with a listed message that names the method and the parameter.
  EXPECT_EQ(identity->get_Vendor(nullptr), MakeHresult(0x80047058));
  EXPECT_EQ(TakeError().description,
            "ZELKScanner: Null pointer passed for method 'get_Vendor', parameter 'val'.");
}

TEST_F(DriverObject, LibraryObjectWithoutInherentFacadesAnswersNotImplemented) {
  // Must be set before the driver is created, because the library object is made during creation.
  // Hence the second CreateInstance into the same pointer.
  lib.without_facades = true;
  ASSERT_EQ(ComObject<ZELKScanner>::CreateInstance(driver.Put()), S_OK);
  // Identification finds no facade to ask and is passed over, so Initialize succeeds.
  ASSERT_EQ(Init(), S_OK) << "nothing to identify is no failure";
  Bstr text;
  VARIANT_BOOL flag = 0;
  LONG number = 0;
  // Members that need a missing facade answer E_NOTIMPL instead of following a null pointer.
  EXPECT_EQ(As<IIviDriverOperation>()->get_Cache(&flag), E_NOTIMPL);
  EXPECT_EQ(As<IIviDriverOperation>()->put_Simulate(VARIANT_TRUE), E_NOTIMPL);
  // As with a refusal by the library, the framework's flag does not change.
  EXPECT_FALSE(driver->GetSimulate());
  EXPECT_EQ(As<IIviDriverIdentity>()->get_InstrumentModel(text.Put()), E_NOTIMPL);
  EXPECT_EQ(As<IIviComponentIdentity>()->get_Vendor(text.Put()), E_NOTIMPL);
  EXPECT_EQ(As<IIviDriverUtility>()->Reset(), E_NOTIMPL);
  EXPECT_EQ(As<IIviDriverUtility>()->SelfTest(&number, text.Put()), E_NOTIMPL);
  EXPECT_EQ(As<IZELKScanner>()->Clear(), S_OK) << "the library object itself still answers";
  EXPECT_EQ(As<IIviDriver>()->Close(), S_OK);
}

TEST_F(DriverObject, FrameworkAnsweredMembers) {
  Bstr revision;
  // Answered by the framework without Initialize.
  ASSERT_EQ(As<IIviComponentIdentity>()->get_Revision(revision.Put()), S_OK);
  EXPECT_EQ(revision.Utf8(), "3.13.0.0");
  ASSERT_EQ(Init(), S_OK);
  // The two lock calls are refused with the status for an unsupported feature.
  EXPECT_EQ(As<IIviDriverUtility>()->LockObject(), MakeHresult(0x80047011));
  EXPECT_EQ(As<IIviDriverUtility>()->UnlockObject(), MakeHresult(0x80047011));
  // The refusal is the driver's own; the library is not asked.
  EXPECT_FALSE(lib.Called("LockObject"));
}

}  // namespace
