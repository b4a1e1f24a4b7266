// Template modules whose relay definitions make the most for their documents' size: every board
// position fitted with one relay definition, whose ends and channel records all share one name.
// The switch tests check the verdicts of the expansion bound (switching::kMaxExpansion) on them,
// and bench/definition_cost.cpp measures what opening them costs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "libzelk/dcf/document_source.h"
#include "libzelk/switch/topology_builder.h"

namespace testing_support {

// The library document the template module names.
inline constexpr char kTemplateLibrary[] = "lib.dcf";

// A template module document that names kTemplateLibrary and maps board key 1 to its relay
// definition "d".
inline std::string TemplateModuleDocument() {
  return std::string("<wyqSwitch type=\"template\"><libraries><library name=\"") +
         kTemplateLibrary +
         "\"/></libraries><relayDefinitionRemaps>"
         "<relayDefinitionRemap key=\"1\" relayDefinitionID=\"d\"/>"
         "</relayDefinitionRemaps></wyqSwitch>";
}

// What relay definition "d" holds: `relays` relays of `poles` poles of `throws` throws each, and
// `records` channel records, each with a channel definition id of `idBytes` bytes. Every end and
// record is named X, or with `distinct`, every end has a name of its own and the records name the
// first ends.
struct RelayDefinitionShape {
  const char* name;
  std::size_t records;
  std::size_t relays;
  std::size_t poles;
  std::size_t throws;
  bool distinct = false;
  std::size_t idBytes = 0;
};

inline std::string RelayDefinitionLibrary(const RelayDefinitionShape& shape) {
  std::vector<std::string> ends;
  auto end = [&] {
    ends.push_back(shape.distinct ? "E" + std::to_string(ends.size()) : "X");
    return ends.back();
  };
  std::string relays;
  for (std::size_t r = 0; r < shape.relays; ++r) {
    relays += "<relay>";
    for (std::size_t p = 0; p < shape.poles; ++p) {
      relays += "<connection><common>" + end() + "</common>";
      for (std::size_t t = 0; t < shape.throws; ++t) relays += "<throw>" + end() + "</throw>";
      relays += "</connection>";
    }
    relays += "</relay>";
  }
  std::string text = "<wyqSwitch><relayDefinitions><relayDefinition id=\"d\">";
  for (std::size_t r = 0; r < shape.records; ++r) {
    text += "<channel channelDefinitionID=\"" + std::string(shape.idBytes, 'i') + "\">" +
            (r < ends.size() ? ends[r] : "X") + "</channel>";
  }
  return text + relays + "</relayDefinition></relayDefinitions></wyqSwitch>";
}

// One relay of as many single-throw poles as a library of the size limit holds (1,100).
inline RelayDefinitionShape MostPolesShape() {
  RelayDefinitionShape shape{"one relay of as many poles as fit", 0, 1, 1, 1};
  const std::size_t onePole = RelayDefinitionLibrary(shape).size();
  const std::size_t perPole = RelayDefinitionLibrary({"", 0, 1, 2, 1}).size() - onePole;
  shape.poles += (dcf::kMaxDocumentBytes - onePole) / perPole;
  return shape;
}

// n channel records and n relays of one single-throw pole, every end and record named X: each
// relay copy takes all n records.
inline RelayDefinitionShape SameNameShape(std::size_t n) {
  return {"relays and channel records all named X", n, n, 1, 1};
}

// 32 relays of one single-throw pole and 3 channel records, every end and record named X, the
// records' channel definition ids as long as fit: each relay copy copies the three long ids.
inline RelayDefinitionShape LongTextShape() {
  RelayDefinitionShape shape{"channel records with ids as long as fit", 3, 32, 1, 1};
  shape.idBytes = (dcf::kMaxDocumentBytes - RelayDefinitionLibrary(shape).size()) / shape.records;
  return shape;
}

// Every position of every board the carrier takes fitted with `key`.
inline std::vector<std::vector<std::int32_t>> FullCarrier(std::int32_t key = 1) {
  return std::vector<std::vector<std::int32_t>>(
      switching::kTemplateBoards, std::vector<std::int32_t>(switching::kTemplatePositions, key));
}

}  // namespace testing_support
