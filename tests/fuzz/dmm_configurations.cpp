// Feeds arbitrary replies to the DMM's named configurations: the simulated DMM answers the
// configuration list request with the input's first part as the reply's fields (count, names
// text, ids, in whatever shape the bytes take) and every description request with the rest as
// its JSON text. The first two bytes (big-endian) give the first part's length. The count, the
// list, the id table and the lookups of a configuration's function and transducer all read them.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>

#include "libzelk/libdmm/imp_dmm_configuration.h"
#include "sim/handlers.h"
#include "tests/libdmm/dmm_fixture.h"
#include "tests/support/thrown.h"

namespace {

class Fixture final : public libdmm_test::DmmTest {
 public:
  Fixture() { SetUp(); }
  void TestBody() override {}
  using DmmTest::dmm_;
  using DmmTest::session_;
  using DmmTest::Sim;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static Fixture fixture;
  if (size < 2) return 0;
  const std::size_t split = std::min<std::size_t>(size - 2, (data[0] << 8) | data[1]);
  const sim::Bytes list(data + 2, data + 2 + split);
  const std::string text(reinterpret_cast<const char*>(data + 2 + split), size - 2 - split);
  fixture.Sim().SetHandler(sim::Scope::kDmm, sim::dmm_code::kConfigurationList,
                           [list](sim::Call& call) { call.out.Raw(list); });
  fixture.Sim().SetHandler(sim::Scope::kDmm, sim::dmm_code::kConfigurationText,
                           [text](sim::Call& call) { call.out.Text(text); });
  fixture.Sim().ClearRequests();

  // Any status will do (thrown, as every entry point does); no crash, leak or hang is the test.
  ImpDmmConfiguration config(&fixture.session_, &fixture.dmm_->GetState());
  std::int32_t count = 0;
  std::string names;
  (void)testing_support::Thrown([&] { (void)config.get_Count(&count); });
  (void)testing_support::Thrown([&] { (void)config.get_List(&names); });
  (void)testing_support::Thrown([&] { (void)config.Exists("a"); });
  (void)testing_support::Thrown([&] { (void)config.GetFunction("a"); });
  (void)testing_support::Thrown([&] { (void)config.GetTransducerType("a"); });
  return 0;
}
