// Parallel I/O ports and attenuators: the conversions of values to relay bits (tables), and the
// items and collections against the simulated mainframe.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "libzelk/status/status.h"
#include "libzelk/switch/switch_io_items.h"
#include "tests/support/thrown.h"
#include "tests/switch/switch_fixture.h"

namespace switch_test {
namespace {

using switching::AttenuatorCode;
using testing_support::Thrown;

// Checks the linear conversion, which rounds (value - offset) / step to a code: 35 gives 3.5 and
// so 4, 34.9 gives 3. Values a little outside the range are clamped: 190 is code 19, four above
// the top code 15, and is accepted, while 200 is refused; below zero -50 still passes and -60 does
// not. NaN, infinity and -1e300 have to be refused before the conversion, since C++ does not
// define turning them into an integer.
TEST(AttenuatorCodeTest, LinearCodesClampWithinFourStepsAndRefuseTheRest) {
  struct Case {
    double value;
    bool accepted;
    std::uint32_t code;
  };
  // Offset 0, step 10, width 4: codes 0 to 15.
  for (const Case c :
       {Case{35, true, 4}, Case{34.9, true, 3}, Case{190, true, 15}, Case{200, false, 0},
        Case{-30, true, 0}, Case{-50, true, 0}, Case{-60, false, 0}, Case{std::nan(""), false, 0},
        Case{std::numeric_limits<double>::infinity(), false, 0}, Case{-1e300, false, 0}}) {
    // 99 is no code of this table, so an accepted call that stores nothing is noticed. After a
    // refusal the content of code is not checked.
    std::uint32_t code = 99;
    EXPECT_EQ(AttenuatorCode(c.value, 10, 0, 4, {}, &code), c.accepted) << c.value;
    if (c.accepted) {
      EXPECT_EQ(code, c.code) << c.value;
    }
  }
  // A width of 32 or more does not overflow: the top code is all ones.
  std::uint32_t code = 0;
  // 4294967298 is three above the largest 32-bit code, 4294967295, so it is still clamped. The
  // width of 40 must not be used as a shift count on a 32-bit value, which would be undefined.
  EXPECT_TRUE(AttenuatorCode(4294967298.0, 1, 0, 40, {}, &code));
  EXPECT_EQ(code, 0xFFFFFFFFu);
}

TEST(AttenuatorCodeTest, DbTablesMatchWithinAHundredthOfADecibel) {
  const std::vector<std::pair<double, std::int32_t>> table{{0, 0x0}, {10, 0x3}};
  std::uint32_t code = 0;
  EXPECT_TRUE(AttenuatorCode(10.005, 0, 0, 0, table, &code));
  EXPECT_EQ(code, 0x3u);
  EXPECT_FALSE(AttenuatorCode(10.02, 0, 0, 0, table, &code));
  EXPECT_FALSE(AttenuatorCode(std::nan(""), 0, 0, 0, table, &code));
}

// Fills the switch state by hand with a soft port and a hard port in slot 7, and a hard port and
// two attenuators in slot 8. The tests then use them through the two collections and check the
// simulated modules.
class PortsTest : public SwitchTest {
 protected:
  PortsTest() {
    for (int slot : {3, 4, 5, 7, 8}) {
      // Two words cover relay bits 0 to 63, enough for the port bits in word 0 and the attenuator
      // bits in word 1. Marking them unchanged lets the tests start with no pending change.
      state_.moduleStore.CommandedImage(Index(slot)).SetWords({{0u, 0u}});
      state_.moduleStore.CommandedImage(Index(slot)).MarkUnchanged();
    }
    // The soft port lives on relay bits and has no board; the hard ports have a board and no bits.
    // The order of adding matters, since tests take "7!PORT" as index 1 and expect the names in
    // this order.
    AddPort(switching::ParallelIOTypeSoft, 7, "DIO", {4, 5, 6}, -1);
    AddPort(switching::ParallelIOTypeHard, 7, "PORT", {}, 0);
    AddPort(switching::ParallelIOTypeHard, 8, "PORT", {}, 0);
    // Bit n of the code goes to the nth relay in the list, and -1 means that the bit has no relay.
    // Relays 32, 34 and 35 are bits 0, 2 and 3 of word 1.
    state_.attenuators.Add(std::make_unique<AttenuatorModel>(
        session_, state_, "lin", Index(8), "ATT", std::vector<std::int32_t>{32, -1, 34, 35}, 10.0,
        0.0, 4, std::vector<std::pair<double, std::int32_t>>{}));
    // Relays 40 and 41 are bits 8 and 9 of word 1, clear of those of the linear attenuator. The
    // table knows only the patterns 0x0 and 0x3.
    state_.attenuators.Add(std::make_unique<AttenuatorModel>(
        session_, state_, "db", Index(8), "DB", std::vector<std::int32_t>{40, 41}, 0.0, 0.0, 0,
        std::vector<std::pair<double, std::int32_t>>{{0, 0x0}, {10, 0x3}}));
    // Without this the count and the items' operations throw kErrNotInitialized.
    state_.SetInitialized(true);
    Forget();
  }
  void AddPort(std::int32_t kind, int slot, const char* name, std::vector<std::int32_t> bits,
               std::int32_t board) {
    state_.parallelIOs.Add(std::make_unique<Parallelio>(session_, state_, kind, Index(slot), name,
                                                        std::move(bits), board));
  }

  // Built before the constructor body adds the items, yet the collections see them, because they
  // work on the lists in state_ and not on a snapshot.
  ImpSwitchParallelIOs ports_{session_, state_, state_.parallelIOs};
  ImpSwitchAttenuators attenuators_{session_, state_, state_.attenuators};
};

// The lowest bit of the value goes to relay bit 4, so 5 becomes 0x50. Three bits hold 0 to 7: 8
// needs a fourth, and -1 is refused rather than cut down to all ones.
TEST_F(PortsTest, SoftPortsWriteRelayBitsWithinTheirWidth) {
  LibSwitchParallelIO* dio = ports_.get_Item("7!DIO");
  ASSERT_NE(dio, nullptr);
  for (std::int32_t value : {0, 5, 7}) {
    (void)dio->put_Data(value);
    EXPECT_EQ(Module(7).driven[0], static_cast<std::uint32_t>(value) << 4) << value;
    std::int32_t read = -1;
    (void)dio->get_Data(&read);
    EXPECT_EQ(read, value);
  }
  for (std::int32_t value : {8, -1}) {
    ZELKException e;
    EXPECT_EQ(Thrown([&] { (void)dio->put_Data(value); }, &e), kErrInvalidValue) << value;
  }
  // Only hard ports have an output-enable mask.
  EXPECT_EQ(Thrown([&] { (void)dio->put_OutputEnableMask(1); }), kErrAttributeNotSupported);
}

// A hard port keeps a shadow of the data and mask the module accepted. Masked writes and the later
// rewrite build on it, so it must not take a value that was refused.
TEST_F(PortsTest, HardPortsKeepTheLastValueTheyTook) {
  LibSwitchParallelIO* port = ports_.get_Item("7!PORT");
  (void)port->put_Data(0x12);
  (void)port->put_OutputEnableMask(0xFF);
  EXPECT_EQ(Module(7).boards[0].data, 0x12u);
  Parallelio& model = state_.parallelIOs[1];
  // Only the bits in the mask 0x0F are replaced, here by zeros, so 0xFF becomes 0xF0.
  ASSERT_EQ(model.WriteOutputEnableMaskMasked(0, 0x0F), 0);
  EXPECT_EQ(Module(7).boards[0].output_enable, 0xF0u);

  // A refused write leaves the shadow: a rewrite sends the value taken before.
  Answer(sim::switch_code::kWritePortData, sim::kStatusInternalError);
  EXPECT_EQ(Thrown([&] { (void)port->put_Data(0x34); }), sim::kStatusInternalError);
  // Clears the register in the simulator, so that 0x12 can return only through the rewrite.
  sim().Modify([](sim::Instrument& i) { i.nodes[7].relays->boards[0].data = 0; });
  // Replaces the refusing handler with one that takes the write. The arguments are read in
  // sequence, so the board must be read before the data.
  sim().SetHandler(sim::Scope::kSwitch, sim::switch_code::kWritePortData, [](sim::Call& call) {
    const std::int32_t board = call.args.I32();
    call.node_state.relays->boards[board].data = call.args.U32();
  });
  ASSERT_EQ(switching::RewriteHardPorts(state_.parallelIOs), 0);
  EXPECT_EQ(Module(7).boards[0].data, 0x12u);

  std::int32_t data = 0;
  (void)port->get_Data(&data);
  EXPECT_EQ(data, 0x12);
  // An unknown board is the module's refusal. With several slots the names carry their prefix.
  EXPECT_EQ(Thrown([&] { (void)ports_.get_Item("PORT"); }), kErrUnknownName);
  // Without boards the module itself refuses the read, and its status reaches the caller as the
  // thrown code.
  OnModule(8, [](sim::SwitchModule& m) { m.boards.clear(); });
  EXPECT_EQ(Thrown([&] { (void)ports_.get_Item("8!PORT")->get_Data(&data); }),
            sim::switch_status::kUnknownBoard);
}

// A port's or attenuator's warned reply carries its value: a write was taken, a read's value is
// the answer, a warned scanning check lets a setter write; the warning is the result.
TEST_F(PortsTest, AWarnedReplyIsTakenAndItsWarningIsTheResult) {
  namespace code = sim::switch_code;
  LibSwitchParallelIO* dio = ports_.get_Item("7!DIO");
  LibSwitchParallelIO* port = ports_.get_Item("7!PORT");
  LibSwitchAttenuator* att = attenuators_.get_Item("8!ATT");
  const Parallelio& model = state_.parallelIOs[1];
  // The port starts at relay bit 4, so 0x30 reads as 3.
  OnModule(7, [](sim::SwitchModule& m) { m.driven[0] = 0x30; });    // DIO reads 3
  OnModule(8, [](sim::SwitchModule& m) { m.driven[1] = 0b1001; });  // ATT reads code 9
  std::int32_t value = -1;
  double setting = -1;
  // Each case pairs a call, which must return the warning, with a check that its effect still took
  // place.
  struct Case {
    const char* name;
    std::uint32_t code;
    int node;  // whose reply warns
    std::function<std::int32_t()> call;
    std::function<void()> took;
  };
  // The order matters: the reads of the hard port expect 0x12 and 0x0F, which the first two cases
  // wrote. The scanning checks warn from slot 3, though the items written sit in slots 7 and 8.
  // The setting 50 is code 5, so bits 0 and 2 of word 1 are set.
  const Case cases[] = {
      {"a hard port's data write", code::kWritePortData, 7, [&] { return port->put_Data(0x12); },
       [&] { EXPECT_EQ(model.DataShadow(), 0x12u); }},
      {"a hard port's output-enable write", code::kWritePortOutputEnable, 7,
       [&] { return port->put_OutputEnableMask(0x0F); },
       [&] { EXPECT_EQ(model.OutputEnableShadow(), 0x0Fu); }},
      {"a hard port's data read", code::kReadPortData, 7, [&] { return port->get_Data(&value); },
       [&] { EXPECT_EQ(value, 0x12); }},
      {"a hard port's output-enable read", code::kReadPortOutputEnable, 7,
       [&] { return port->get_OutputEnableMask(&value); }, [&] { EXPECT_EQ(value, 0x0F); }},
      {"a soft port's read", code::kReadRelayWords, 7, [&] { return dio->get_Data(&value); },
       [&] { EXPECT_EQ(value, 3); }},
      {"an attenuator's read", code::kReadRelayWords, 8, [&] { return att->get_Setting(&setting); },
       [&] { EXPECT_EQ(setting, 90.0); }},
      {"a soft port's scanning check", code::kIsScanning, 3, [&] { return dio->put_Data(5); },
       [&] { EXPECT_EQ(Module(7).driven[0], 5u << 4); }},
      {"an attenuator's scanning check", code::kIsScanning, 3, [&] { return att->put_Setting(50); },
       [&] { EXPECT_EQ(Module(8).driven[1], 0b0101u); }},
      {"the hard ports' rewrite", code::kWritePortData, 7,
       [&] { return switching::RewriteHardPorts(state_.parallelIOs); },
       [&] {
         // Every write of both ports still goes.
         std::vector<std::uint32_t> codes;
         // The list holds only requests sent since the last Forget. Each hard port sends its data
         // and then its mask, and the warning from slot 7 must not keep slot 8 from being written.
         for (const Sent& sent : Received()) codes.push_back(sent.code);
         EXPECT_EQ(codes, (std::vector<std::uint32_t>{
                              code::kWritePortData, code::kWritePortOutputEnable,
                              code::kWritePortData, code::kWritePortOutputEnable}));
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    state_.scanSettings.Reset();  // the setters ask again whether a scan runs
    Forget();
    sim().Inject(sim::Fault(sim::FaultKind::kWarning)
                     .WithStatus(kModuleWarning)
                     .OnCode(c.code)
                     .OnNode(c.node));
    // Starts at plain success, so the warning can come only from the call.
    std::int32_t status = 0;
    EXPECT_EQ(Thrown([&] { status = c.call(); }), 0);
    EXPECT_EQ(status, kModuleWarning);
    c.took();
  }
}

// Settings are written as relay bits and read back from them, so a reading can differ from what
// was set: 110 comes back as 90, because the bit worth 20 has no relay.
TEST_F(PortsTest, AttenuatorsWriteAndReadTheirCode) {
  LibSwitchAttenuator* att = attenuators_.get_Item("8!ATT");
  (void)att->put_Setting(110);  // code 11 = 0b1011: bit 1 of the code has no relay
  EXPECT_EQ(Module(8).driven[1], 0b1001u);
  double setting = 0;
  (void)att->get_Setting(&setting);
  EXPECT_EQ(setting, 90.0);  // code bit 1 reads as 0
  // 200 would be code 20, five above the top code 15 and too far to clamp.
  EXPECT_EQ(Thrown([&] { (void)att->put_Setting(200); }), kErrInvalidValue);
  EXPECT_EQ(Thrown([&] { (void)att->put_Setting(std::nan("")); }), kErrInvalidValue);

  LibSwitchAttenuator* db = attenuators_.get_Item("8!DB");
  (void)db->put_Setting(10.005);
  (void)db->get_Setting(&setting);
  // The reading is the table's entry for pattern 0x3, not the 10.005 that was passed in.
  EXPECT_EQ(setting, 10.0);
  OnModule(8, [](sim::SwitchModule& m) { m.driven[1] = 1u << 8; });  // pattern 0x1
  EXPECT_EQ(Thrown([&] { (void)db->get_Setting(&setting); }), kErrUnknownBitPattern);
  // The relays still hold the unknown pattern, so this code shows that the pointer is checked
  // before the pattern is decoded.
  EXPECT_EQ(Thrown([&] { (void)db->get_Setting(nullptr); }), kErrNullPointer);
}

// Names are numbered from 1, so 0 and 4 are both outside the three ports. Slots 7 and 8 each have
// a "PORT", and only the slot prefix separates them.
TEST_F(PortsTest, CollectionsFindItemsByShortOrFullNameAndListFullNames) {
  std::int32_t count = 0;
  ports_.get_Count(&count);
  EXPECT_EQ(count, 3);
  EXPECT_EQ(ports_.get_Name(1), "7!DIO");
  EXPECT_EQ(ports_.get_Name(3), "8!PORT");
  EXPECT_EQ(Thrown([&] { (void)ports_.get_Name(4); }), kErrUnknownName);
  EXPECT_EQ(Thrown([&] { (void)ports_.get_Name(0); }), kErrUnknownName);
  EXPECT_EQ(Thrown([&] { (void)attenuators_.get_Item("9!ATT"); }), kErrUnknownName);
  EXPECT_NE(ports_.get_Item("7!PORT"), ports_.get_Item("8!PORT"));
  EXPECT_EQ(Thrown([&] { ports_.get_Count(nullptr); }), kErrNullPointer);

  // No state check on items and names; the count and the items' operations have one.
  state_.SetInitialized(false);
  EXPECT_EQ(attenuators_.get_Name(2), "8!DB");
  // The pointer is valid here, so the error can come only from the state check.
  EXPECT_EQ(Thrown([&] { attenuators_.get_Count(&count); }), kErrNotInitialized);
  EXPECT_EQ(Thrown([&] { (void)attenuators_.get_Item("8!DB")->put_Setting(0); }),
            kErrNotInitialized);
}

// Parameter 0 of the exception names the class and method that failed. Both collections offer
// get_Count, and each must report its own class; a null pointer is an easy way to make both throw.
TEST_F(PortsTest, CollectionsReportUnderTheirOwnClassNames) {
  const std::vector<std::pair<std::string, std::function<void()>>> calls = {
      {"ImpSwitchParallelIOs::get_Count", [&] { (void)ports_.get_Count(nullptr); }},
      {"ImpSwitchAttenuators::get_Count", [&] { (void)attenuators_.get_Count(nullptr); }},
  };
  for (const auto& [name, call] : calls) {
    ZELKException thrown;
    EXPECT_EQ(Thrown(call, &thrown), kErrNullPointer) << name;
    // Stops before the access below, as indexing an empty list is undefined.
    ASSERT_FALSE(thrown.GetParameters().empty()) << name;
    EXPECT_EQ(thrown.GetParameters()[0], name);
  }
}

// The values written are valid for both items, so only the running scan can be the reason for the
// refusal.
TEST_F(PortsTest, SettersRefuseWhileAScanRuns) {
  Answer(sim::switch_code::kIsScanning, 0, Args().U8(0xFF));
  EXPECT_EQ(Thrown([&] { (void)ports_.get_Item("7!DIO")->put_Data(1); }), kErrScanning);
  EXPECT_EQ(Thrown([&] { (void)attenuators_.get_Item("8!DB")->put_Setting(0); }), kErrScanning);
  // The read is not wrapped in Thrown: an exception from it would fail the test.
  std::int32_t data = 0;
  (void)ports_.get_Item("7!DIO")->get_Data(&data);  // getters do not ask
}

// Opens the switch with slot 7 alone, the case in which names need no slot prefix.
class OneSlotPortsTest : public SwitchTest {
 protected:
  OneSlotPortsTest() : SwitchTest("DriverSetup=Slots=(7)") {}
};

TEST_F(OneSlotPortsTest, WithASingleSlotTheShortNameIsTheBareName) {
  state_.parallelIOs.Add(std::make_unique<Parallelio>(session_, state_,
                                                      switching::ParallelIOTypeHard, Index(7),
                                                      "PORT", std::vector<std::int32_t>{}, 0));
  std::int32_t index = -1;
  // The bare name is the short form here, but the prefixed one must still be found, so callers
  // that write the slot keep working.
  EXPECT_EQ(state_.parallelIOs.Lookup("PORT", &index), 0);
  EXPECT_EQ(state_.parallelIOs.Lookup("7!PORT", &index), 0);
  EXPECT_EQ(state_.parallelIOs.NameOf(0, false), "PORT");
}

}  // namespace
}  // namespace switch_test
