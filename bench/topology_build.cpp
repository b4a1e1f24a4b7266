// Building a switch module's routing graph from its definition document, against reading that
// document. The module has n two-wire multiwire channels CHi, each joined to the two-wire bus COM
// by a two-pole relay Ki driven by bit i; COM stands halfway down the list, so it meets half of the channels as
// partners when it is built and the other half meet it. Prints, per size, the building time
// against the reading time of the same document and the time per channel of each.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "bench/timing_reporter.h"
#include "libzelk/dcf/loader.h"
#include "libzelk/switch/topology_builder.h"

namespace {

constexpr int kSizes[] = {5000, 50000};

std::string TwoWireChannel(const std::string& name) {
  return "<multiWireChannel name=\"" + name + "\"><subname type=\"H1\">" + name +
         "_H</subname><subname type=\"L1\">" + name + "_L</subname></multiWireChannel>\n";
}

// The module document with n channels, made once per size.
const std::string& Document(int channels) {
  static std::map<int, std::string> documents;
  std::string& text = documents[channels];
  if (!text.empty()) return text;
  text = "<wyqSwitch>\n<relays>\n";
  for (int i = 0; i < channels; ++i) {
    const std::string n = std::to_string(i);
    text += "<relay name=\"K" + n + "\"><connection><common>COM_H</common><throw bitOffset=\"" + n +
            "\">CH" + n + "_H</throw></connection><connection><common>COM_L</common><throw>CH" + n +
            "_L</throw></connection></relay>\n";
  }
  text += "</relays>\n<multiWireChannels>\n";
  for (int i = 0; i < channels; ++i) {
    if (i == channels / 2) text += TwoWireChannel("COM");
    text += TwoWireChannel("CH" + std::to_string(i));
  }
  text += "</multiWireChannels>\n</wyqSwitch>\n";
  return text;
}

// Parsed and read here rather than loaded: the documents are far larger than the loader accepts
// (dcf::kMaxDocumentBytes), and stand for graphs as large as a template module's boards can make.
bool Read(int channels, dcf::ModuleDefinition& definition) {
  dcf::Document document;
  const std::string& text = Document(channels);
  document.Parse(text.data(), text.size());
  return !document.Error() && dcf::ReadModuleDefinition(document, definition);
}

void BM_ReadDocument(benchmark::State& state) {
  const int channels = static_cast<int>(state.range(0));
  Document(channels);
  for (auto _ : state) {
    dcf::ModuleDefinition definition;
    if (!Read(channels, definition)) state.SkipWithError("document refused");
    state.PauseTiming();  // the records are freed outside the measurement
    definition = {};
    state.ResumeTiming();
  }
  state.counters["bytes"] = static_cast<double>(Document(channels).size());
}

void BM_BuildTopology(benchmark::State& state) {
  const int channels = static_cast<int>(state.range(0));
  dcf::ModuleDefinition definition;
  if (!Read(channels, definition)) state.SkipWithError("document refused");
  constexpr std::int32_t kSlot = 3;
  for (auto _ : state) {
    auto table = std::make_unique<path::RouteTable>();
    auto store = std::make_unique<SwitchModuleStore>();
    std::vector<std::string> relayNames;
    switching::BuildRelayConnections(table->Channels(), table->Connections(), definition, {},
                                    "3!", kSlot);
    switching::BuildMultiwireChannels(table->Channels(), table->MultiwireChannels(),
                                     table->MultiwireConnections(), definition, "3!");
    switching::BuildRelayImages(switching::SlotImagesOf(*store, kSlot), definition, relayNames,
                               kSlot);
    if (table->MultiwireConnections().size() != static_cast<std::size_t>(channels)) {
      state.SkipWithError("a channel is not joined to the bus");
    }
    state.PauseTiming();  // the graph is freed outside the measurement
    table.reset();
    store.reset();
    state.ResumeTiming();
  }
}

BENCHMARK(BM_ReadDocument)->Arg(kSizes[0])->Arg(kSizes[1])->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BuildTopology)->Arg(kSizes[0])->Arg(kSizes[1])->Unit(benchmark::kMillisecond);

void PrintRatios(const TimingReporter& reporter) {
  for (int channels : kSizes) {
    const std::string suffix = "/" + std::to_string(channels);
    const double reading = reporter.Time("BM_ReadDocument" + suffix);
    const double building = reporter.Time("BM_BuildTopology" + suffix);
    if (reading <= 0 || building <= 0) continue;
    const double microseconds = 1000.0 / channels;  // times are in milliseconds
    std::printf("%d multiwire channels: building / reading = %.2f; per channel building %.2f us, "
                "reading %.2f us\n",
                channels, building / reading, building * microseconds, reading * microseconds);
  }
}

}  // namespace

int main(int argc, char** argv) { return RunBenchmarksAndPrint(argc, argv, PrintRatios); }
