// What loading a module definition document at the size limit costs, shape by shape (the shapes
// of tests/support/definition_shapes.h), against a document of the same size written as the
// simulated modules' documents are: a multiplexer (a relay and a channel element per channel, as
// sim/dcf/kq5417-7713.dcf) and a matrix of eight rows (a relay element per crosspoint, as
// sim/dcf/kq5417-7721.dcf); and a module whose document and library fill what a module's
// documents may hold, both of the costliest shape. Prints how many relays each style holds at the
// limit and each shape's time over the multiplexer's. Peak memory is the program's: run one
// benchmark at a time under /usr/bin/time -v (--benchmark_filter).
#include <benchmark/benchmark.h>

#include <cstddef>
#include <cstdio>
#include <string>

#include "bench/timing_reporter.h"
#include "libzelk/dcf/loader.h"
#include "tests/support/definition_shapes.h"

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

BENCHMARK(BM_ReadStyle)->DenseRange(0, 1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadShape)
    ->DenseRange(0, static_cast<int>(DocumentShapes().size()) - 1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadCostliestModule)->Unit(benchmark::kMillisecond);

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
}

}  // namespace

int main(int argc, char** argv) { return RunBenchmarksAndPrint(argc, argv, PrintCosts); }
