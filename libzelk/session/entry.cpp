/*
 * Joins the pieces of an operation's name and passes the text on to the TraceCall that writes the
 * line.
 */
#include "libzelk/session/entry.h"

namespace session {

std::string OperationName::Text() const {
  // An untraced entry has no name, so its reports get an empty insert, not "::".
  if (owner.empty() && operation.empty()) return {};
  std::string text;
  text.reserve(owner.size() + 2 + operation.size() + rest.size());
  text += owner;
  text += "::";
  text += operation;
  text += rest;
  return text;
}

}  // namespace session

std::int32_t TraceCall(DriverLog& log, const session::OperationName& operation,
                       std::initializer_list<std::optional<std::string>> arguments) {
  // The line would be thrown away: skip building the name.
  if (!log.IsOpen()) return kErrLogNotOpen;
  return TraceCall(log, std::string_view(operation.Text()), arguments);
}
