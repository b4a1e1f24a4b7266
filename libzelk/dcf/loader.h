// Loading a module's definition documents into one ModuleDefinition.
#pragma once

#include <string>

#include "libzelk/dcf/definition.h"
#include "libzelk/dcf/document_source.h"
#include "libzelk/dcf/reader.h"

namespace dcf {

// The deepest element nesting accepted. Definition documents nest six levels. The XML parser
// recurses once per level and stops itself when it reaches its depth limit, which counts the
// document as well as every element whose content it reads: 98 levels of elements always parse,
// a 99th only when it is an empty-element tag. The loader refuses that one too, so that a single
// number is the limit.
inline constexpr int kMaxNestingDepth = TINYXML2_MAX_ELEMENT_DEPTH - 2;

// What a module's documents may hold together: the library documents its module document names
// (the simulated modules name one or two), and the bytes of the module document and its libraries
// together. Reading them costs at most about a second, the document's worst shape (see
// kMaxDocumentBytes) at the limit and again at half of it.
inline constexpr size_t kMaxLibraryDocuments = 16;
inline constexpr size_t kMaxModuleBytes = kMaxDocumentBytes + kMaxDocumentBytes / 2;

// Parses a document text. kErrConfigFileMalformed, with the document's name and what is wrong
// (the parser's message with its line, excess size or nesting), when it cannot be used.
LoadStatus ParseDocument(const std::string& name, const std::string& text, Document& document);

// What loading a module gives besides its definition.
struct ModuleDocuments {
  bool isTemplate = false;  // the module document's root says type="template"
};

// Reads a module the way the module loader combines its documents: the module document through
// ReadModuleDefinition and ReadLibraryDefinition, then every library it names, once each in
// ascending name order, through ReadLibraryDefinition, so a definition is read only from a
// document read while its id is wanted and the first definition of an id stays.
//
// Fails with the source's status for a document that cannot be fetched, and with
// kErrConfigFileMalformed for a document that does not parse, whose root element is not
// "wyqSwitch", or that gives a value beyond the limits of definition.h, for a module document
// that names more than kMaxLibraryDocuments libraries (before any is fetched), and for the
// document that takes the documents read together past kMaxModuleBytes (before it is parsed).
// The definition keeps what was read before a failure.
LoadStatus LoadModuleDefinition(DocumentSource& source, ModuleDefinition& definition,
                                ModuleDocuments* documents = nullptr);

}  // namespace dcf
