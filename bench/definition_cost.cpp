// What loading a module definition document at the size limit costs, shape by shape (the shapes
// of tests/support/definition_shapes.h), against a document of the same size written as the
// simulated modules' documents are: a multiplexer (a relay and a channel element per channel, as
// sim/dcf/kq5417-7713.dcf) and a matrix of eight rows (a relay element per crosspoint, as
// sim/dcf/kq5417-7721.dcf); and a module whose document and library fill what a module's
// documents may hold, both of the costliest shape. Prints how many relays each style holds at the
// limit and each shape's time over the multiplexer's. Peak memory is the program's: run one
// benchmark at a time under /usr/bin/time -v (--benchmark_filter).
//
// Then template modules on their carrier, opened as the switch module loader opens them: the
// documents read, the relay definitions expanded for the boards, the graph and the relay images
// built (into a route table and module store of their own, freed outside the measurement). The
// shapes: the simulated carrier as the simulator fits it and fully fitted, the shapes of
// tests/support/template_shapes.h, and the costliest module the expansion bound admits. Prints
// for each what it expands into, the verdict, the time, and the peak memory it adds, measured in
// a child process that opens the module once (its largest resident size less that of a child
// that does nothing).
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstddef>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "bench/timing_reporter.h"
#include "libzelk/dcf/loader.h"
#include "libzelk/path/route_table.h"
#include "libzelk/switch/switch_module_store.h"
#include "libzelk/switch/topology_builder.h"
#include "sim/builtin_files.h"
#include "tests/support/definition_shapes.h"
#include "tests/support/template_shapes.h"

namespace {

using testing_support::DocumentShapes;
using testing_support::ShapedDocument;

constexpr int kMatrixRows = 8;

std::string Header(const std::string& model, int columns, int rows) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<wyqSwitch>\n  <system>\n"
         "    <manufacturer>Zelk Instruments</manufacturer>\n    <model>" +
         model + "</model>\n    <numColumns>" + std::to_string(columns) +
         "</numColumns>\n    <numRows>" + std::to_string(rows) +
         "</numRows>\n  </system>\n"
         "  <relays>\n";
}

std::string ChannelLine(const std::string& name) {
  return "    <channel isConfiguration=\"false\" channelDefinitionID=\"signal-300V\">" + name +
         "</channel>\n";
}

// Relay Kn joins CHn to COM (bit n - 1).
std::string Multiplexer(int channels) {
  std::string text = Header("bench multiplexer", channels, 1);
  for (int n = 1; n <= channels; ++n) {
    const std::string number = std::to_string(n);
    text += "    <relay name=\"K" + number +
            "\">\n      <connection><common>COM</common><throw bitOffset=\"" +
            std::to_string(n - 1) + "\">CH" + number + "</throw></connection>\n    </relay>\n";
  }
  text += "  </relays>\n  <channels>\n";
  for (int n = 1; n <= channels; ++n) text += ChannelLine("CH" + std::to_string(n));
  return text + ChannelLine("COM") + "  </channels>\n</wyqSwitch>\n";
}

// Relay Krc joins row Rr to column Cc.
std::string Matrix(int columns) {
  std::string text = Header("bench matrix", columns, kMatrixRows);
  for (int r = 1; r <= kMatrixRows; ++r) {
    for (int c = 1; c <= columns; ++c) {
      text += "    <relay name=\"K" + std::to_string(r) + "_" + std::to_string(c) +
              "\"><connection><common>R" + std::to_string(r) + "</common><throw bitOffset=\"" +
              std::to_string((r - 1) * columns + c - 1) + "\">C" + std::to_string(c) +
              "</throw></connection></relay>\n";
    }
  }
  text += "  </relays>\n  <channels>\n";
  for (int r = 1; r <= kMatrixRows; ++r) text += ChannelLine("R" + std::to_string(r));
  for (int c = 1; c <= columns; ++c) text += ChannelLine("C" + std::to_string(c));
  return text + "  </channels>\n</wyqSwitch>\n";
}

struct Style {
  const char* name;
  std::string (*document)(int size);  // size: channels, or columns
  int relaysPerSize;
};
const Style kStyles[] = {{"multiplexer", Multiplexer, 1},
                         {"matrix of 8 rows", Matrix, kMatrixRows}};

// The largest size of a style whose document stays within the limit.
int LargestSize(const Style& style) {
  int size = 1;
  while (style.document(size + 1).size() <= dcf::kMaxDocumentBytes) ++size;
  return size;
}

// Loads as the switch module loader does, asking whether the module is a template.
void Load(benchmark::State& state, dcf::TextSource& source) {
  for (auto _ : state) {
    dcf::ModuleDefinition definition;
    dcf::ModuleDocuments documents;
    const dcf::LoadStatus status = dcf::LoadModuleDefinition(source, definition, &documents);
    if (!status.ok()) state.SkipWithError(status.detail.c_str());
  }
}

void BM_ReadStyle(benchmark::State& state) {
  const Style& style = kStyles[state.range(0)];
  const int size = LargestSize(style);
  const std::string text = style.document(size);
  dcf::TextSource source;
  source.Add(dcf::kModuleDocumentName, text);
  Load(state, source);
  state.counters["relays"] = size * style.relaysPerSize;
  state.counters["bytes"] = static_cast<double>(text.size());
}

void BM_ReadShape(benchmark::State& state) {
  dcf::TextSource source;
  source.Add(dcf::kModuleDocumentName,
             ShapedDocument(DocumentShapes()[state.range(0)], dcf::kMaxDocumentBytes));
  Load(state, source);
}

// A module document at the size limit and the library it names, filling what the module's
// documents may hold together, both of the costliest shape.
void BM_ReadCostliestModule(benchmark::State& state) {
  const auto& shape = testing_support::kAttributesShape;
  dcf::TextSource source;
  source.Add(dcf::kModuleDocumentName,
             ShapedDocument(shape, dcf::kMaxDocumentBytes,
                            "<libraries><library name=\"lib.dcf\"/></libraries>"));
  source.Add("lib.dcf", ShapedDocument(shape, dcf::kMaxModuleBytes - dcf::kMaxDocumentBytes));
  Load(state, source);
}

// A template module: its documents and the keys its boards report.
struct TemplateModule {
  std::string name;
  std::function<void(dcf::TextSource&)> documents;
  std::vector<std::vector<std::int32_t>> boards;
};

// The simulated relay carrier's documents, as its flash holds them.
void SimulatedCarrier(dcf::TextSource& source) {
  for (const sim::BuiltinFile& file : sim::BuiltinDefinitionFiles()) {
    const std::string text(file.content.begin(), file.content.end());
    if (file.name == "kq5417-7790.dcf") source.Add(dcf::kModuleDocumentName, text);
    if (file.name == "kq-boards.dcf" || file.name == "kq-common.dcf") {
      source.Add(std::string(file.name), text);
    }
  }
}

std::function<void(dcf::TextSource&)> Shaped(testing_support::RelayDefinitionShape shape) {
  return [shape](dcf::TextSource& source) {
    source.Add(dcf::kModuleDocumentName, testing_support::TemplateModuleDocument());
    source.Add(testing_support::kTemplateLibrary, testing_support::RelayDefinitionLibrary(shape));
  };
}

// The costliest relay definition the bound admits on a full carrier: every limit reached, every
// end a channel of its own with a channel record, the records' channel definition ids as long as
// the limit on texts leaves them.
constexpr std::size_t kPositions = switching::kTemplateBoards * switching::kTemplatePositions;
constexpr testing_support::RelayDefinitionShape kCostliestAdmitted = {
    "the costliest admitted: every limit reached",
    switching::kMaxExpansion.records / kPositions,
    switching::kMaxExpansion.relays / kPositions,
    switching::kMaxExpansion.poles / switching::kMaxExpansion.relays,
    switching::kMaxExpansion.throws / switching::kMaxExpansion.poles,
    true};

testing_support::RelayDefinitionShape CostliestAdmitted() {
  testing_support::RelayDefinitionShape shape = kCostliestAdmitted;
  auto text_bytes = [&] {
    dcf::TextSource source;
    Shaped(shape)(source);
    dcf::ModuleDefinition definition;
    (void)dcf::LoadModuleDefinition(source, definition, nullptr);
    return switching::MeasureRelayExpansion(definition, testing_support::FullCarrier()).text_bytes;
  };
  shape.idBytes =
      (switching::kMaxExpansion.text_bytes - text_bytes()) / switching::kMaxExpansion.records;
  return shape;
}

const std::vector<TemplateModule>& TemplateModules() {
  using testing_support::FullCarrier;
  static const std::vector<TemplateModule> modules = {
      {"kq5417-7790 as the simulator fits it (7 positions)",
       SimulatedCarrier,
       {{0x11, 0x11, 0x12, 0x13, 0x14}, {0x13, 0x00, 0x11}}},
      {"kq5417-7790, four SPST relays at every position", SimulatedCarrier, FullCarrier(0x12)},
      {"kq5417-7790, two-pole form C at every position", SimulatedCarrier, FullCarrier(0x13)},
      {"one relay of as many poles as fit", Shaped(testing_support::MostPolesShape()),
       FullCarrier()},
      {"100 relays and 100 records all named X", Shaped(testing_support::SameNameShape(100)),
       FullCarrier()},
      {"200 relays and 200 records all named X", Shaped(testing_support::SameNameShape(200)),
       FullCarrier()},
      {testing_support::LongTextShape().name, Shaped(testing_support::LongTextShape()),
       FullCarrier()},
      {kCostliestAdmitted.name, Shaped(CostliestAdmitted()), FullCarrier()},
  };
  return modules;
}

// Opens the module once into the table and store; false when it is refused.
bool OpenTemplate(const TemplateModule& module, dcf::TextSource& source, path::RouteTable& table,
                  SwitchModuleStore& store) {
  constexpr std::int32_t kSlot = 3;
  dcf::ModuleDefinition definition;
  dcf::ModuleDocuments documents;
  if (!dcf::LoadModuleDefinition(source, definition, &documents).ok()) return false;
  if (!switching::ExpandRelayDefinitions(definition, module.boards).ok()) return false;
  switching::BuildRelayConnections(table.Channels(), table.Connections(), definition, {}, "3!",
                                   kSlot);
  switching::BuildMultiwireChannels(table.Channels(), table.MultiwireChannels(),
                                    table.MultiwireConnections(), definition, "3!");
  std::vector<std::string> relayNames;
  switching::BuildRelayImages(switching::SlotImagesOf(store, kSlot), definition, relayNames, kSlot);
  return true;
}

// The largest resident size, in KiB, of a child process that runs `work` and ends.
long ChildPeakKiB(const std::function<void()>& work) {
  const pid_t child = fork();
  if (child == 0) {
    work();
    _exit(0);
  }
  int status = 0;
  rusage usage{};
  if (child < 0 || wait4(child, &status, 0, &usage) != child) return -1;
  return usage.ru_maxrss;
}

// The peak resident memory, in MB, that opening the module adds.
double OpenPeakMegabytes(const TemplateModule& module) {
  malloc_trim(0);  // so that the child's allocations take new pages, not the heap's free ones
  const long idle = ChildPeakKiB([] {});
  const long open = ChildPeakKiB([&] {
    dcf::TextSource source;
    module.documents(source);
    auto table = std::make_unique<path::RouteTable>();
    auto store = std::make_unique<SwitchModuleStore>();
    (void)OpenTemplate(module, source, *table, *store);
  });
  return idle < 0 || open < 0 ? -1 : static_cast<double>(open - idle) * 1024 / 1e6;
}

void BM_OpenTemplate(benchmark::State& state) {
  const TemplateModule& module = TemplateModules()[state.range(0)];
  dcf::TextSource source;
  module.documents(source);
  dcf::ModuleDefinition read;
  if (!dcf::LoadModuleDefinition(source, read, nullptr).ok()) state.SkipWithError("not read");
  const switching::ExpansionSize size = switching::MeasureRelayExpansion(read, module.boards);
  const double megabytes = OpenPeakMegabytes(module);
  bool accepted = false;
  for (auto _ : state) {
    auto table = std::make_unique<path::RouteTable>();
    auto store = std::make_unique<SwitchModuleStore>();
    accepted = OpenTemplate(module, source, *table, *store);
    state.PauseTiming();  // the graph is freed outside the measurement
    table.reset();
    store.reset();
    state.ResumeTiming();
  }
  state.counters["relays"] = static_cast<double>(size.relays);
  state.counters["poles"] = static_cast<double>(size.poles);
  state.counters["throws"] = static_cast<double>(size.throws);
  state.counters["records"] = static_cast<double>(size.records);
  state.counters["text"] = static_cast<double>(size.text_bytes);
  state.counters["accepted"] = accepted ? 1 : 0;
  state.counters["MB"] = megabytes;
}

BENCHMARK(BM_ReadStyle)->DenseRange(0, 1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadShape)
    ->DenseRange(0, static_cast<int>(DocumentShapes().size()) - 1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadCostliestModule)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenTemplate)
    ->DenseRange(0, static_cast<int>(TemplateModules().size()) - 1)
    ->Unit(benchmark::kMillisecond);

void PrintTemplateCosts(const TimingReporter& reporter) {
  std::printf(
      "Template modules opened (limits: %llu relays, %llu poles, %llu throws, %llu "
      "channel records, %llu text bytes):\n",
      static_cast<unsigned long long>(switching::kMaxExpansion.relays),
      static_cast<unsigned long long>(switching::kMaxExpansion.poles),
      static_cast<unsigned long long>(switching::kMaxExpansion.throws),
      static_cast<unsigned long long>(switching::kMaxExpansion.records),
      static_cast<unsigned long long>(switching::kMaxExpansion.text_bytes));
  for (std::size_t i = 0; i < TemplateModules().size(); ++i) {
    const std::string name = "BM_OpenTemplate/" + std::to_string(i);
    const double time = reporter.Time(name);
    if (time <= 0) continue;
    auto counter = [&](const char* what) { return SpreadOf(reporter.Counters(name, what)).median; };
    std::printf(
        "  %s: %.0f relays, %.0f poles, %.0f throws, %.0f records, %.0f text bytes: %s, "
        "%.3f ms, %.1f MB\n",
        TemplateModules()[i].name.c_str(), counter("relays"), counter("poles"), counter("throws"),
        counter("records"), counter("text"), counter("accepted") > 0 ? "opened" : "refused", time,
        counter("MB"));
  }
}

void PrintCosts(const TimingReporter& reporter) {
  std::printf("Documents of at most %zu bytes:\n", dcf::kMaxDocumentBytes);
  for (int i = 0; i < 2; ++i) {
    const std::string name = "BM_ReadStyle/" + std::to_string(i);
    const double time = reporter.Time(name);
    if (time <= 0) continue;
    const double relays = SpreadOf(reporter.Counters(name, "relays")).median;
    std::printf("  %s: %.0f relays, %.3f ms\n", kStyles[i].name, relays, time);
  }
  const double baseline = reporter.Time("BM_ReadStyle/0");
  for (std::size_t i = 0; i < DocumentShapes().size(); ++i) {
    const double time = reporter.Time("BM_ReadShape/" + std::to_string(i));
    if (time <= 0 || baseline <= 0) continue;
    std::printf("  %s: %.3f ms, %.1f x the multiplexer\n", DocumentShapes()[i].name, time,
                time / baseline);
  }
  const double module = reporter.Time("BM_ReadCostliestModule");
  if (module > 0) {
    std::printf("  a module and its library, both of the costliest shape: %.3f ms\n", module);
  }
  PrintTemplateCosts(reporter);
}

}  // namespace

int main(int argc, char** argv) { return RunBenchmarksAndPrint(argc, argv, PrintCosts); }
