/*
 * Carries out reads and writes of ports and attenuators in two ways. A hard port exchanges
 * requests with its module over the slot's link and keeps shadows of the accepted values, which
 * masked writes, replies without a value and RewriteHardPorts fall back on. Soft ports and
 * attenuators write their bits into the slot's commanded image and let the switch state apply it;
 * their reads go through the state as well. The stores own the models and map both names of each
 * to its index.
 */
#include "libzelk/switch/parallel_io.h"

#include <cmath>

#include "libzelk/session/lib_session.h"
#include "libzelk/status/status.h"
#include "libzelk/switch/switch_requests.h"
#include "libzelk/switch/switch_state.h"
#include "libzelk/utils/kept_status.h"
#include "libzelk/utils/string_utils.h"

namespace req = switching::request;

namespace switching {

std::uint64_t LargestValue(std::int32_t bits) {
  if (bits <= 0) return 0;
  if (bits >= 32) return 0xFFFFFFFFu;
  // The one is 64 bits wide so that the shift is defined for every count that gets here, up to 31.
  // Four bits give 16 - 1 = 15.
  return (std::uint64_t{1} << bits) - 1;
}

bool AttenuatorCode(double value, double step, double offset, std::int32_t width,
                    const std::vector<std::pair<double, std::int32_t>>& dbTable,
                    std::uint32_t* code) {
  if (!std::isfinite(value)) return false;
  // A step of exactly 0 selects the table, which also keeps the division below from dividing by
  // zero.
  if (step == 0.0) {
    for (const auto& [db, pattern] : dbTable) {
      // Both ends are excluded, and the first entry in table order wins when two lie close
      // together.
      if (db - 0.01 < value && value < db + 0.01) {
        *code = static_cast<std::uint32_t>(pattern);
        return true;
      }
    }
    return false;
  }
  // Up to four steps outside the range are clamped to its nearest end; the quotient is checked
  // before it is made an integer.
  const double max = static_cast<double>(LargestValue(width));
  // Adding a half before cutting the fraction rounds to the nearest step: with step 0.5 and offset
  // 0, 10.2 gives 20.4 + 0.5 = 20.9, so code 20. Below zero the cut goes towards zero: a quotient
  // of -4.7 becomes -4.2 and then -4.
  const double exact = std::trunc((value - offset) / step + 0.5);
  // Width 6 has the maximum 63: a rounded 66 is accepted and becomes 63, while 68 is refused.
  // Converting a double outside the integer's range would be undefined, hence the check first.
  if (!std::isfinite(exact) || exact < -4.0 || exact > max + 4.0) return false;
  *code = exact < 0.0 ? 0u : static_cast<std::uint32_t>(std::min(exact, max));
  return true;
}

}  // namespace switching

// ---- Parallelio -------------------------------------------------------------------------------

Parallelio::Parallelio(LibSession& session, ImpSwitchState& state, std::int32_t kind,
                       std::int32_t slotIndex, std::string name,
                       std::vector<std::int32_t> bitOffsets, std::int32_t boardNumber)
    : session_(&session),
      state_(&state),
      kind_(kind),
      slot_index_(slotIndex),
      name_(std::move(name)),
      bit_offsets_(std::move(bitOffsets)),
      board_number_(boardNumber) {}

// Bit i of the value goes to the image bit named by bit_offsets_[i]: with offsets 12 and 7, the
// value 2 clears image bit 12 and sets 7. The limit of 32 keeps the shifts defined.
void Parallelio::WriteImageBits(std::uint32_t value, std::uint32_t mask) {
  BitMask& image = state_->moduleStore.CommandedImage(slot_index_);
  for (std::size_t i = 0; i < bit_offsets_.size() && i < 32; ++i) {
    // A negative offset has no image bit. It is skipped but still uses up its position, so the
    // bits after it keep their place in the value.
    if (bit_offsets_[i] < 0 || (mask >> i & 1u) == 0) continue;
    image.WriteBit(bit_offsets_[i], (value >> i & 1u) != 0);
  }
}

std::int32_t Parallelio::setData(std::int32_t value) {
  const net::Link link = state_->SlotLink(slot_index_);
  const std::uint32_t bits = static_cast<std::uint32_t>(value);
  if (!IsSoft()) {
    const std::int32_t sent = net::Send(link, req::kPortData.put, board_number_, bits);
    if (sent != 0) return sent;
    const std::int32_t rc = net::Receive(link, req::kPortData.put);
    if (rc >= 0) data_shadow_ = bits;  // a warned write was carried out
    return rc;
  }
  // The comparison is unsigned: a port of 4 bits takes 0 to 15, and -1 counts as 0xFFFFFFFF and is
  // refused. The check stands before the image is touched, so a refused value changes nothing.
  if (bits > switching::LargestValue(static_cast<std::int32_t>(bit_offsets_.size()))) {
    return session_->GetErrorManager().Report(kErrInvalidValue, utils::intToString(value),
                                              "Parallelio::setData", "value");
  }
  WriteImageBits(bits);
  return state_->ApplyRelayImages();
}

std::int32_t Parallelio::getData(std::int32_t* value) {
  if (value == nullptr) {
    return session_->GetErrorManager().Report(kErrNullPointer, "Parallelio::getData", "value");
  }
  if (IsSoft()) {
    std::uint32_t bits = 0;
    const std::int32_t rc = state_->ReadRelayBits(slot_index_, bit_offsets_, &bits);
    // On a failure the caller's value stays as it was; a warned read still delivers its bits.
    if (rc >= 0) *value = static_cast<std::int32_t>(bits);
    return rc;
  }
  std::uint32_t data = data_shadow_;  // what a reply without payload leaves
  const std::int32_t rc =
      net::Ask(state_->SlotLink(slot_index_), req::kPortData.get, board_number_, &data);
  if (rc >= 0) *value = static_cast<std::int32_t>(data);
  return rc;
}

std::int32_t Parallelio::setOutputEnableMask(std::int32_t mask) {
  if (IsSoft()) {
    return session_->GetErrorManager().Report(kErrAttributeNotSupported,
                                              "Parallelio::setOutputEnableMask");
  }
  const std::uint32_t bits = static_cast<std::uint32_t>(mask);
  const std::int32_t sent =
      net::Send(state_->SlotLink(slot_index_), req::kPortOutputEnable.put, board_number_, bits);
  const std::int32_t rc = net::Receive(state_->SlotLink(slot_index_), req::kPortOutputEnable.put);
  if (rc < 0) return rc;
  output_enable_shadow_ = bits;  // a warned write was carried out
  return utils::KeptStatus(rc, sent);
}

std::int32_t Parallelio::getOutputEnableMask(std::int32_t* mask) {
  if (mask == nullptr) {
    return session_->GetErrorManager().Report(kErrNullPointer, "Parallelio::getOutputEnableMask",
                                              "value");
  }
  if (IsSoft()) {
    return session_->GetErrorManager().Report(kErrAttributeNotSupported,
                                              "Parallelio::getOutputEnableMask");
  }
  // Preset with the shadow, as in getData, so that a reply without a value yields the last mask
  // the port accepted.
  std::uint32_t bits = output_enable_shadow_;
  const std::int32_t rc =
      net::Get(state_->SlotLink(slot_index_), req::kPortOutputEnable, board_number_, &bits);
  if (rc >= 0) *mask = static_cast<std::int32_t>(bits);
  return rc;
}

// Merges with the shadow instead of asking the port first: shadow 0xF0, value 0x05 and mask 0x0F
// send 0xF5. The work is done unsigned, so the top bit is handled like the others.
std::int32_t Parallelio::WriteDataMasked(std::int32_t value, std::int32_t mask) {
  const std::uint32_t m = static_cast<std::uint32_t>(mask);
  return setData(
      static_cast<std::int32_t>((static_cast<std::uint32_t>(value) & m) | (data_shadow_ & ~m)));
}

// The same merge on the enable shadow. A mask of 0 sends the shadow again unchanged, and a soft
// port is refused by setOutputEnableMask.
std::int32_t Parallelio::WriteOutputEnableMaskMasked(std::int32_t value, std::int32_t mask) {
  const std::uint32_t m = static_cast<std::uint32_t>(mask);
  return setOutputEnableMask(static_cast<std::int32_t>((static_cast<std::uint32_t>(value) & m) |
                                                       (output_enable_shadow_ & ~m)));
}

// ---- AttenuatorModel --------------------------------------------------------------------------

AttenuatorModel::AttenuatorModel(LibSession& session, ImpSwitchState& state,
                                 std::string definitionId, std::int32_t slotIndex, std::string name,
                                 std::vector<std::int32_t> bits, double step, double offset,
                                 std::int32_t width,
                                 std::vector<std::pair<double, std::int32_t>> dbTable)
    : session_(&session),
      state_(&state),
      definition_id_(std::move(definitionId)),
      slot_index_(slotIndex),
      name_(std::move(name)),
      bits_(std::move(bits)),
      step_(step),
      offset_(offset),
      width_(width),
      db_table_(std::move(dbTable)) {}

std::int32_t AttenuatorModel::SetSetting(double value) {
  std::uint32_t code = 0;
  // The code is found before the image is fetched, so a refused setting leaves the commanded bits
  // alone.
  if (!switching::AttenuatorCode(value, step_, offset_, width_, db_table_, &code)) {
    return session_->GetErrorManager().Report(kErrInvalidValue, utils::doubleToString(value),
                                              "Setting", "value");
  }
  BitMask& image = state_->moduleStore.CommandedImage(slot_index_);
  for (std::size_t i = 0; i < bits_.size(); ++i) {
    // A negative entry is skipped yet keeps its place in the code: for bits 5, -1, 9 the code 6
    // clears image bit 5 and sets bit 9. The remainder keeps the shift within the code's 32 bits.
    if (bits_[i] >= 0) image.WriteBit(bits_[i], (code >> (i % 32) & 1u) != 0);
  }
  return state_->ApplyRelayImages();
}

// Reverses SetSetting: the bits are gathered into a code in the order of bits_, and a linear code
// 20 with step 0.5 and offset 0 reads as 10.0.
std::int32_t AttenuatorModel::GetSetting(double* value) {
  std::uint32_t code = 0;
  const std::int32_t rc = state_->ReadRelayBits(slot_index_, bits_, &code);
  if (rc < 0) return rc;
  // A warned read's bits are the setting; the warning is the result.
  if (step_ != 0.0) {
    *value = code * step_ + offset_;
    return rc;
  }
  for (const auto& [db, pattern] : db_table_) {
    // The pattern has to match exactly; of two entries with the same pattern, the first in the
    // table gives the value.
    if (static_cast<std::uint32_t>(pattern) == code) {
      *value = db;
      return rc;
    }
  }
  // The value is left unset here, and this code replaces a warning of the read.
  return kErrUnknownBitPattern;
}

// ---- Stores -----------------------------------------------------------------------------------

namespace switching {

template <typename Model>
void NamedStore<Model>::Add(std::unique_ptr<Model> model) {
  // The size before the push is the new model's position.
  const std::int32_t index = Size();
  model->index = index;
  // Has to come before the names are made, because NameOf looks the model up in models_ by its
  // index.
  models_.push_back(std::move(model));
  names_[NameOf(index, false)] = index;
  // When the short name carries the prefix too, both assignments hit the same key, which does no
  // harm.
  names_[NameOf(index, true)] = index;
}

template <typename Model>
std::int32_t NamedStore<Model>::Lookup(std::string_view name, std::int32_t* index) const {
  const auto it = names_.find(name);
  // An unknown name leaves *index untouched. The map's transparent comparison lets the search use
  // the string_view without building a string.
  if (it == names_.end()) return kErrUnknownName;
  *index = it->second;
  return kSuccess;
}

// Asks the session for the prefix at each call, whereas names_ keeps the spelling that held when
// the model was added.
template <typename Model>
std::string NamedStore<Model>::NameOf(std::int32_t index, bool full) const {
  const Model& model = (*this)[index];
  return session_->GetConnectionManager().GetRepCapPrefix(model.SlotIndex(), full) + model.Name();
}

std::int32_t RewriteHardPorts(ParallelioStore& store) {
  std::int32_t status = kSuccess;
  for (std::int32_t i = 0; i < store.Size(); ++i) {
    Parallelio& port = store[i];
    if (port.IsSoft()) continue;
    // The shadow starts at 0, so a port that was never written is set to 0. The data goes out
    // before the enable mask, so the port already holds its value when the mask arrives.
    utils::Keep(&status, port.setData(static_cast<std::int32_t>(port.DataShadow())));
    // A warning lets the enable mask follow; after a failed data write it is not sent.
    if (status >= 0) {
      utils::Keep(&status,
                  port.setOutputEnableMask(static_cast<std::int32_t>(port.OutputEnableShadow())));
    }
    if (status < 0) return status;
  }
  return status;
}

// The member templates are defined in this source file, so other files link to these two
// instantiations; a store of another model type needs its own line here.
template class NamedStore<Parallelio>;
template class NamedStore<AttenuatorModel>;

}  // namespace switching
