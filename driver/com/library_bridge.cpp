#include "driver/com/library_bridge.h"

#include <algorithm>

#include "driver/framework/node.h"
#include "libzelk/status/status.h"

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

// Every code the table maps is one the library raises: a row of the status table.
static_assert(std::ranges::all_of(kLibraryErrorRows, [](const LibraryErrorRow& row) {
  return status::HasRow(row.code);
}));

// Reports through the node's reporter; without one only the message's HRESULT is left.
HRESULT Report(CNode* node, int message, std::span<const std::string> inserts) {
  IErrorReporter* reporter = node == nullptr ? nullptr : node->GetErrorReporter();
  if (reporter == nullptr) return MessageHresult(message);
  return reporter->ReportErrorV(message, inserts);
}

}  // namespace

std::span<const LibraryErrorRow> LibraryErrorTable() { return kLibraryErrorRows; }

HRESULT TranslateLibraryError(CNode* node, const ZELKException& record) {
  if (record.GetCode() == 0) return S_OK;
  for (const LibraryErrorRow& row : kLibraryErrorRows) {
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
