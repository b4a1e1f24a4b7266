#include "driver/com/library_bridge.h"

#include "driver/framework/node.h"

namespace com {

std::string NarrowFromBstr(BSTR text) {
  std::u16string_view chars = BstrView(text);
  chars = chars.substr(0, chars.find(u'\0'));
  return Utf8FromUtf16(chars);
}

BSTR NewBstr(const std::string& text) {
  BSTR made = BstrFromUtf8(text);
  if (made == nullptr) throw std::bad_alloc();
  return made;
}

SAFEARRAY* NewDoubleArray(std::span<const double> values) {
  SAFEARRAY* array = SafeArrayCreateVector(VT_R8, 0, static_cast<ULONG>(values.size()));
  if (array == nullptr) throw std::bad_alloc();
  for (std::size_t i = 0; i < values.size(); ++i) {
    static_cast<double*>(array->pvData)[i] = values[i];
  }
  return array;
}

namespace {

// Library code, message id, inserts taken from the exception's parameters. The HRESULT of each
// message equals the code of its row.
constexpr LibraryErrorRow kLibraryErrors[] = {
    {static_cast<std::int32_t>(0x80047061), kMsgAlreadyInitialized, 0},
    {static_cast<std::int32_t>(0x8004704B), kMsgUnknownOptionName, 1},
    {static_cast<std::int32_t>(0x8004704C), kMsgUnknownOptionValue, 1},
    {static_cast<std::int32_t>(0x80047066), kMsgBadlyFormedSelector, 0},
    {static_cast<std::int32_t>(0x80047062), kMsgSimulationStateFixed, 0},
    {static_cast<std::int32_t>(0x80047002), kMsgCannotOpenFile, 0},
    {static_cast<std::int32_t>(0x80047000), kMsgUnrecoverableFailure, 0},
    {static_cast<std::int32_t>(0x80047044), kMsgChannelNameRequired, 0},
    {static_cast<std::int32_t>(0x8004705B), kMsgFileNotFound, 0},
    {static_cast<std::int32_t>(0x8004705E), kMsgIdQueryFailed, 0},
    {static_cast<std::int32_t>(0x80047001), kMsgInstrumentError, 0},
    {static_cast<std::int32_t>(0x8004705C), kMsgInvalidFileFormat, 0},
    {static_cast<std::int32_t>(0x80047063), kMsgInvalidSelectorLevels, 1},
    {static_cast<std::int32_t>(0x8004700B), kMsgInvalidPathName, 0},
    {static_cast<std::int32_t>(0x80047064), kMsgInvalidRange, 2},
    {static_cast<std::int32_t>(0x80047010), kMsgInvalidValue, 3},
    {static_cast<std::int32_t>(0x80047011), kMsgMethodNotSupported, 1},
    {static_cast<std::int32_t>(0x80047049), kMsgMissingOptionName, 0},
    {static_cast<std::int32_t>(0x8004704A), kMsgMissingOptionValue, 0},
    {static_cast<std::int32_t>(0x8004701D), kMsgNotConnected, 0},
    {static_cast<std::int32_t>(0x80047058), kMsgNullPointer, 2},
    {static_cast<std::int32_t>(0x80047057), kMsgOperationInProgress, 0},
    {static_cast<std::int32_t>(0x80047056), kMsgOutOfMemory, 0},
    {static_cast<std::int32_t>(0x80047012), kMsgPropertyNotSupported, 1},
    {static_cast<std::int32_t>(0x80047003), kMsgFileReadError, 0},
    {static_cast<std::int32_t>(0x8004705F), kMsgResetFailed, 0},
    {static_cast<std::int32_t>(0x80047060), kMsgUnknownResource, 0},
    {static_cast<std::int32_t>(0x8004705D), kMsgStatusNotAvailable, 0},
    {static_cast<std::int32_t>(0x80047023), kMsgTooManyOpenFiles, 0},
    {static_cast<std::int32_t>(0x80047059), kMsgUnexpectedResponse, 0},
    {static_cast<std::int32_t>(0x80047020), kMsgUnknownChannelName, 0},
    {static_cast<std::int32_t>(0x80047065), kMsgUnknownSelectorName, 0},
    {static_cast<std::int32_t>(0x80047067), kMsgUnknownPhysicalSelector, 0},
    {static_cast<std::int32_t>(0x80047013), kMsgEnumValueNotSupported, 3},
    {static_cast<std::int32_t>(0x80047004), kMsgFileWriteError, 0},
    {static_cast<std::int32_t>(0x00044001), kMsgReadingsWithoutLink, 0},
};

// Reports through the node's reporter; without one only the message's HRESULT is left.
HRESULT Report(CNode* node, int message, std::span<const std::string> inserts) {
  IErrorReporter* reporter = node == nullptr ? nullptr : node->GetErrorReporter();
  if (reporter == nullptr) return MessageHresult(message);
  return reporter->ReportErrorV(message, inserts);
}

}  // namespace

std::span<const LibraryErrorRow> LibraryErrorTable() { return kLibraryErrors; }

HRESULT TranslateLibraryError(CNode* node, const ZELKException& record) {
  if (record.GetCode() == 0) return S_OK;
  for (const LibraryErrorRow& row : kLibraryErrors) {
    if (row.code != record.GetCode()) continue;
    const ErrorParameters& parameters = record.GetParameters();
    return Report(node, row.message,
                  std::span<const std::string>(parameters.data(), static_cast<std::size_t>(row.inserts)));
  }
  if (record.GetCode() > 0) return S_OK;  // a warning the driver does not tell
  const std::string text[] = {record.GetMessage()};
  return Report(node, kMsgMessage, text);
}

}  // namespace com
