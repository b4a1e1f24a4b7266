// Stored properties: the values a module keeps and hands back, one row each (see StoredProperty).
#include "sim/handlers.h"

namespace sim {

namespace {

// Only the alternative that `kind` holds matters, not its value: it picks which Reader call
// decodes the argument. A row whose initial value is a double therefore takes its puts as F64.
StoredValue ReadValue(Reader& args, const StoredValue& kind) {
  return std::visit(
      [&args](const auto& like) -> StoredValue {
        using T = std::decay_t<decltype(like)>;
        if constexpr (std::is_same_v<T, std::int32_t>) return args.I32();
        if constexpr (std::is_same_v<T, double>) return args.F64();
        if constexpr (std::is_same_v<T, float>) return args.F32();
        if constexpr (std::is_same_v<T, std::uint8_t>) return args.U8();
        if constexpr (std::is_same_v<T, std::string>) return args.Text();
      },
      kind);
}

void WriteValue(Writer& out, const StoredValue& value) {
  std::visit(
      [&out](const auto& v) {
        using T = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<T, std::int32_t>) out.I32(v);
        if constexpr (std::is_same_v<T, double>) out.F64(v);
        if constexpr (std::is_same_v<T, float>) out.F32(v);
        if constexpr (std::is_same_v<T, std::uint8_t>) out.U8(v);
        if constexpr (std::is_same_v<T, std::string>) out.Text(v);
      },
      value);
}

}  // namespace

// The result refers either to the node's stored entry or to `row.initial`, so it is valid only
// while that entry and the row exist. A lookup never creates an entry.
const StoredValue& StoredValueOf(const NodeState& node, const StoredProperty& row, std::string_view key) {
  const std::uint32_t name = row.get != 0 ? row.get : row.put;
  const auto found = node.properties.find({name, std::string(key)});
  return found != node.properties.end() ? found->second : row.initial;
}

void AddStoredProperties(HandlerTable& table, std::span<const StoredProperty> rows) {
  for (const StoredProperty& row : rows) {
    // Both handlers must agree on this name, or a get would miss what a put stored. With get 0x10
    // and put 0x11, both use 0x10; a row without a get uses 0x11.
    const std::uint32_t name = row.get != 0 ? row.get : row.put;
    if (row.get != 0) {
      // The handler captures a copy of the row, so `rows` may go away after registration.
      table.Add(row.scope, row.get, [row](Call& call) {
        const std::string key = row.keyed ? call.args.Text() : std::string();
        WriteValue(call.out, StoredValueOf(call.node_state, row, key));
      });
    }
    if (row.put != 0) {
      table.Add(row.scope, row.put, [row, name](Call& call) {
        // The key precedes the value in the arguments, so it must be read first.
        const std::string key = row.keyed ? call.args.Text() : std::string();
        StoredValue value = ReadValue(call.args, row.initial);
        if (row.accept != nullptr) call.status = row.accept(value, call.node_state);
        // A refused value leaves the earlier one, or the initial one, in force.
        if (call.status == kStatusOk) call.node_state.properties[{name, key}] = std::move(value);
      });
    }
  }
}

}  // namespace sim
