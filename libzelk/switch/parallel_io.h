// The parallel I/O ports and attenuators of the switch modules, as the switch state keeps them.
//
// A parallel I/O port is hard (a port of the module's own, read and written by requests naming
// its board number) or soft (a group of relay-image bits the driver drives like relays). An
// attenuator is always a group of relay-image bits whose pattern encodes the setting, linearly
// (step, offset, width) or through a table of dB values and bit patterns.
//
// Each model has a short name and a full name: the full name is the slot prefix ("3!") and the
// model's name; the short name drops the prefix when the session holds a single slot. The stores
// find a model by either.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

class LibSession;
class ImpSwitchState;

namespace switching {

inline constexpr std::int32_t ParallelIOTypeSoft = 10;
inline constexpr std::int32_t ParallelIOTypeHard = 11;

// The code of an attenuator setting: the linear code clamped to 0..2^width-1 when it lies within
// four steps of that range, the dB table's pattern within 0.01 dB; false when the value has no
// code (not finite, too far out of range, no table entry).
bool AttenuatorCode(double value, double step, double offset, std::int32_t width,
                    const std::vector<std::pair<double, std::int32_t>>& dbTable,
                    std::uint32_t* code);
// The largest value `bits` bits hold, 2^bits - 1, in 64 bits; all 32 ones from 32 bits on and 0
// for none.
std::uint64_t LargestValue(std::int32_t bits);

}  // namespace switching

// One parallel I/O port.
class Parallelio {
 public:
  Parallelio(LibSession& session, ImpSwitchState& state, std::int32_t kind, std::int32_t slotIndex,
             std::string name, std::vector<std::int32_t> bitOffsets, std::int32_t boardNumber);

  // Hard: the write-data request; the shadow takes the value when the port took it, also with a
  // warning, which is returned. Soft: the value's bits into the slot's commanded image (a value
  // of more bits than the port has is refused with kErrInvalidValue, reported), then the switch
  // state's apply.
  std::int32_t setData(std::int32_t value);
  // Hard: the read-data request (the shadow when the reply carries no value). Soft: the port's
  // relay bits as the switch state reads them.
  std::int32_t getData(std::int32_t* value);
  // Hard only; a soft port has no output enable (kErrAttributeNotSupported, reported).
  std::int32_t setOutputEnableMask(std::int32_t mask);
  std::int32_t getOutputEnableMask(std::int32_t* mask);
  // The value's bits under the mask, the shadow's elsewhere.
  std::int32_t WriteDataMasked(std::int32_t value, std::int32_t mask);
  std::int32_t WriteOutputEnableMaskMasked(std::int32_t value, std::int32_t mask);
  // A soft port's bits under the mask into the commanded image, without an apply.
  void WriteImageBits(std::uint32_t value, std::uint32_t mask = ~0u);

  bool IsSoft() const { return kind_ == switching::ParallelIOTypeSoft; }
  std::int32_t Kind() const { return kind_; }
  std::int32_t SlotIndex() const { return slot_index_; }
  const std::string& Name() const { return name_; }
  std::uint32_t DataShadow() const { return data_shadow_; }
  std::uint32_t OutputEnableShadow() const { return output_enable_shadow_; }

  std::int32_t index = 0;  // position in the store

 private:
  LibSession* session_;
  ImpSwitchState* state_;
  std::int32_t kind_;
  std::int32_t slot_index_;
  std::string name_;
  std::vector<std::int32_t> bit_offsets_;
  std::int32_t board_number_;
  std::uint32_t data_shadow_ = 0;
  std::uint32_t output_enable_shadow_ = 0;
};

// One attenuator. A step of 0 means that it has no linear setting and uses its dB table.
class AttenuatorModel {
 public:
  AttenuatorModel(LibSession& session, ImpSwitchState& state, std::string definitionId,
                  std::int32_t slotIndex, std::string name, std::vector<std::int32_t> bits,
                  double step, double offset, std::int32_t width,
                  std::vector<std::pair<double, std::int32_t>> dbTable);

  // The setting's code into the slot's commanded image, then the apply. kErrInvalidValue
  // (reported) for a setting without a code.
  std::int32_t SetSetting(double value);
  // The setting the relays show; kErrUnknownBitPattern for a pattern outside the dB table.
  std::int32_t GetSetting(double* value);

  std::int32_t SlotIndex() const { return slot_index_; }
  const std::string& Name() const { return name_; }

  std::int32_t index = 0;

 private:
  LibSession* session_;
  ImpSwitchState* state_;
  std::string definition_id_;
  std::int32_t slot_index_;
  std::string name_;
  std::vector<std::int32_t> bits_;
  double step_;
  double offset_;
  std::int32_t width_;
  std::vector<std::pair<double, std::int32_t>> db_table_;
};

namespace switching {

// Models in order of addition, found by short or full name.
template <typename Model>
class NamedStore {
 public:
  explicit NamedStore(LibSession& session) : session_(&session) {}

  // The model's index becomes its position; both its names lead to it (a later model of the
  // same name takes the name over).
  void Add(std::unique_ptr<Model> model);
  // The index of the name, or kErrUnknownName.
  std::int32_t Lookup(std::string_view name, std::int32_t* index) const;
  void Clear() {
    models_.clear();
    names_.clear();
  }

  std::int32_t Size() const { return static_cast<std::int32_t>(models_.size()); }
  Model& operator[](std::int32_t index) { return *models_[static_cast<std::size_t>(index)]; }
  const Model& operator[](std::int32_t index) const {
    return *models_[static_cast<std::size_t>(index)];
  }
  // The slot prefix and the name; with `full` false, the bare name when the session holds one slot.
  std::string NameOf(std::int32_t index, bool full) const;

 private:
  LibSession* session_;
  std::vector<std::unique_ptr<Model>> models_;
  std::map<std::string, std::int32_t, std::less<>> names_;
};

}  // namespace switching

using ParallelioStore = switching::NamedStore<Parallelio>;
using AttenuatorStore = switching::NamedStore<AttenuatorModel>;

namespace switching {

// Writes every hard port's data shadow and then its output-enable shadow again, in store order,
// until the first failure, which it returns; else the last warning.
std::int32_t RewriteHardPorts(ParallelioStore& store);

}  // namespace switching
