// Readers of parsed definition documents.
//
// The readers only collect: they walk the element tree in document order and fill the records of
// definition.h. A document fails only when its root element is not "wyqSwitch"; elements they do
// not know are ignored, and values they cannot read leave the field at its default. Values beyond
// the limits of definition.h are refused and noted in ModuleDefinition::outOfRange.
#pragma once

#include <tinyxml2.h>

#include <cstdint>

#include "libzelk/dcf/definition.h"

namespace dcf {

// A definition document parsed as the readers expect it: the text of an element drops its leading
// and trailing white space and keeps one space for each run of white space inside.
class Document : public tinyxml2::XMLDocument {
 public:
  Document() : XMLDocument(/*processEntities=*/true, tinyxml2::COLLAPSE_WHITESPACE) {}
};

// Reads the module content of a document (libraries, parallel I/Os, attenuators, relays and
// passive devices, remaps, channels, multiwire channels, system), appending to the definition.
// False, with nothing read, when the document's first element is missing or not "wyqSwitch".
bool ReadModuleDefinition(const tinyxml2::XMLDocument& document, ModuleDefinition& definition);

// Reads the relay, attenuator and channel definitions whose ids the definition wants: relay
// definitions first, so that channel definitions named by them in the same document are wanted
// by the time channel definitions are read. Same root rule as ReadModuleDefinition.
bool ReadLibraryDefinition(const tinyxml2::XMLDocument& document, ModuleDefinition& definition);

// True when the root element is "wyqSwitch" with type="template".
bool IsTemplateDefinition(const tinyxml2::XMLDocument& document);

// 0 and the value written when the attribute is present and readable as hexadecimal; 1 with the
// value untouched otherwise.
int ReadHexAttribute(const tinyxml2::XMLElement* element, const char* attribute, int32_t& value);

}  // namespace dcf
