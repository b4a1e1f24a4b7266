// Definition documents of the shapes that cost the reader most for their size, each built to an
// exact number of bytes: the loader's tests check the verdicts at and just past the size limits,
// and bench/definition_cost.cpp measures what reading them costs.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "libzelk/dcf/loader.h"

namespace testing_support {

// One shape: `head`, then unit(0), unit(1), ... as many as fit, then `closing`, spaces up to the
// size asked for, and the end of the root element (after ">" when the units stand in its start
// tag), holding the content given.
struct DocumentShape {
  const char* name;
  const char* head;
  std::string (*unit)(std::size_t index);
  const char* closing;
  bool inStartTag;
};

// The bytes an XML name may start with and those it may go on with, as the parser takes them
// (every byte from 0x80 counts as a letter).
inline const std::string& NameStartBytes() {
  static const std::string bytes = [] {
    std::string all = "_:";
    for (char c = 'A'; c <= 'Z'; ++c) all += {c, static_cast<char>(c - 'A' + 'a')};
    for (int c = 0x80; c <= 0xFF; ++c) all += static_cast<char>(c);
    return all;
  }();
  return bytes;
}

inline const std::string& NameBytes() {
  static const std::string bytes = NameStartBytes() + "0123456789.-";
  return bytes;
}

// A name of its own for every index, the shortest first.
inline std::string AttributeName(std::size_t index) {
  const std::string& start = NameStartBytes();
  const std::string& rest = NameBytes();
  std::string name(1, start[index % start.size()]);
  for (std::size_t left = index / start.size(); left > 0; left = (left - 1) / rest.size()) {
    name += rest[(left - 1) % rest.size()];
  }
  return name;
}

// Levels of elements as deep as the loader accepts below the root, closed again.
inline std::string DeepestTree() {
  std::string tree;
  for (int level = 1; level < dcf::kMaxNestingDepth; ++level) tree += "<a>";
  for (int level = 1; level < dcf::kMaxNestingDepth; ++level) tree += "</a>";
  return tree;
}

// The parser checks every attribute of an element against all the earlier ones.
inline const DocumentShape kAttributesShape = {
    "one element with as many attributes as fit", "<wyqSwitch ",
    [](std::size_t index) { return AttributeName(index) + "=\"\""; }, "", true};

inline const DocumentShape kLongValueShape = {"one long attribute value", "<wyqSwitch type=\"",
                                              [](std::size_t) { return std::string("x"); }, "\"",
                                              true};

inline const std::vector<DocumentShape>& DocumentShapes() {
  static const std::vector<DocumentShape> shapes = {
      kAttributesShape,
      {"empty sibling elements", "<wyqSwitch>", [](std::size_t) { return std::string("<a/>"); }, "",
       false},
      {"elements nested as deep as accepted, over and over", "<wyqSwitch>",
       [](std::size_t) { return DeepestTree(); }, "", false},
      kLongValueShape,
      // Each "&#" makes the parser look for the ";" that would end it, at the end of the value.
      {"character references that do not end", "<wyqSwitch type=\"",
       [](std::size_t) { return std::string("&#"); }, "g;\"", true},
  };
  return shapes;
}

// The document of `shape`, `bytes` long, with `content` inside its root element.
inline std::string ShapedDocument(const DocumentShape& shape, std::size_t bytes,
                                  const std::string& content = "") {
  const std::string end = (shape.inStartTag ? ">" : "") + content + "</wyqSwitch>";
  const std::size_t fixed = std::string(shape.closing).size() + end.size();
  std::string text = shape.head;
  for (std::size_t index = 0;; ++index) {
    const std::string unit = shape.unit(index);
    if (text.size() + unit.size() + fixed > bytes) break;
    text += unit;
  }
  text += shape.closing;
  text.append(bytes - text.size() - end.size(), ' ');
  return text + end;
}

}  // namespace testing_support
