/*
 * Gives the scanner its own reset, identity and simulate behaviour on top of the shared
 * inherent-capability classes. Reset goes to the scanner state and then marks switch channels; the
 * model texts are joined from the DMM and switch sub-drivers that are in use. Most operations pass
 * their work as a lambda to Run or Put, together with the session state they need.
 */
#include "libzelk/scanner/scanner_inherent.h"

#include "libzelk/session/zelk_exception.h"
#include "libzelk/status/status.h"

namespace scanner {

// Sets IsConfigurationChannel on each switch channel whose IsScanConfigurationChannel reads true;
// it never clears the flag on the others. It returns nothing and catches each ZELKException raised
// while it reads the count or handles a channel, so such a failure does not alter the result of
// the reset that calls it.
void MarkScanConfigurationChannels(ImpScannerState& state) {
  if (!state.IsSwitchInUse()) return;
  ImpSwitchChannels& channels = state.GetSwitchChannels();
  std::int32_t count = 0;
  try {
    if (channels.get_Count(&count) < 0) return;
  } catch (const ZELKException&) {
    return;  // no channel to walk
  }
  for (std::int32_t index = 1; index <= count; ++index) {
    // The try is inside the loop so that one failing channel does not end the walk.
    try {
      ImpSwitchChannel* channel = channels.get_Item(index);
      bool scan_configuration = false;
      // The order matters: the null test guards the call, and the flag is looked at only after a
      // read that succeeded.
      if (channel != nullptr && channel->get_IsScanConfigurationChannel(&scan_configuration) >= 0 &&
          scan_configuration) {
        (void)channel->put_IsConfigurationChannel(true);  // a failure is thrown
      }
    } catch (const ZELKException&) {
      // This channel stays as it is; the others are still looked at.
    }
  }
}

}  // namespace scanner

// ---- Utility ----

ImpScannerInherentCapabilityUtility::ImpScannerInherentCapabilityUtility(LibSession* session,
                                                                         ImpScannerState* state,
                                                                         LibScanner* scanner)
    : ImpInherentCapabilityUtility(session, state), scanner_state_(state), scanner_(scanner) {}

// The body has no work of its own and succeeds; what is left is the kInitialized requirement
// handed to Run.
std::int32_t ImpScannerInherentCapabilityUtility::Disable() {
  return Run(ZELK_OPERATION, Needs::kInitialized, session::NoOutputs(), [] { return kSuccess; });
}

// The queue is emptied before the state check, so an uninitialised scanner's queue holds only
// that refusal afterwards.
std::int32_t ImpScannerInherentCapabilityUtility::Reset() {
  // kAnyState leaves the state check to the body, which makes it after clearing the queue.
  return Run(ZELK_OPERATION, Needs::kAnyState, session::NoOutputs(), [&] {
    session_->GetErrorManager().Clear();
    std::int32_t status = state_->CheckInitialized();
    if (status < 0) return status;
    status = scanner_state_->Reset();
    // Runs even when the reset returned a negative status, and that status is still the one
    // returned. A reset that throws skips it.
    scanner::MarkScanConfigurationChannels(*scanner_state_);
    return status;
  });
}

// Resets first and applies the defaults second, since a reset coming afterwards could undo them. A
// reset that throws or returns a negative status leaves the defaults unapplied.
std::int32_t ImpScannerInherentCapabilityUtility::ResetWithDefaults() {
  return Run(ZELK_OPERATION, Needs::kInitialized, session::NoOutputs(), [&] {
    const std::int32_t status = Reset();  // the scanner's own, with its trace line; failures throw
    if (status >= 0) session_->GetState().ApplyDefaults();
    return status;
  });
}

// Asks neither sub-driver and makes no state check. Each output may be null on its own; those
// given receive 0 and an empty text.
std::int32_t ImpScannerInherentCapabilityUtility::SelfTest(std::int32_t* TestResult,
                                                           std::string* TestMessage) {
  if (TestResult != nullptr) *TestResult = 0;
  if (TestMessage != nullptr) TestMessage->clear();
  return kSuccess;
}

// ---- Identity ----

ImpScannerInherentCapabilityIdentity::ImpScannerInherentCapabilityIdentity(LibSession* session,
                                                                           ImpScannerState* state)
    : ImpInherentCapabilityIdentity(session, state), scanner_state_(state) {}

std::string ImpScannerInherentCapabilityIdentity::DescriptionValue() {
  return "Software driver for WYQ scanlist operations";
}

std::string ImpScannerInherentCapabilityIdentity::IdentifierValue() { return "ZELKScanner"; }

namespace {

// The DMM's text and the separator when the DMM is in use, then the switch's text when the
// switch is in use; `get` asks one sub-driver's identity object.
template <typename Get>
std::string Combined(ImpScannerState& state, const char* separator, Get get) {
  // With both in use and ", " as separator, "A" and "B" give "A, B"; with neither in use the text
  // stays empty. Each sub-driver is fetched only after its in-use test.
  std::string text;
  if (state.IsDmmInUse()) {
    std::string dmm;
    (void)get(*state.GetDmm().Identity, &dmm);  // a failure is thrown
    text += dmm + separator;
  }
  if (state.IsSwitchInUse()) {
    std::string modules;
    (void)get(*state.GetSwitch().Identity, &modules);  // likewise
    text += modules;
  }
  return text;
}

}  // namespace

// The status is success whenever this returns, because a sub-driver's failure leaves Combined as
// an exception.
std::string ImpScannerInherentCapabilityIdentity::InstrumentModelValue(std::int32_t* status) {
  *status = kSuccess;
  return Combined(*scanner_state_, ", ",
                  [](LibInherentCapabilityIdentity& identity, std::string* text) {
                    return identity.get_InstrumentModel(text);
                  });
}

std::string ImpScannerInherentCapabilityIdentity::SupportedInstrumentModelsValue() {
  // Joined by a comma without a space, unlike the model text above: "A,B" here, "A, B" there.
  return Combined(*scanner_state_, ",",
                  [](LibInherentCapabilityIdentity& identity, std::string* text) {
                    return identity.get_SupportedInstrumentModels(text);
                  });
}

// ---- Driver operation ----

ImpScannerInherentDriverOperation::ImpScannerInherentDriverOperation(LibSession* session,
                                                                     ImpScannerState* state)
    : ImpInherentCapabilityDriverOperation(session, state) {}

// Refuses true and false alike: the lambda ignores `val` and reports kErrMethodNotSupported, in
// whatever state the session is.
std::int32_t ImpScannerInherentDriverOperation::put_Simulate(bool val) {
  // Taken once, outside the lambda, so that Put and the error report carry the same operation
  // name.
  const session::OperationName operation = ZELK_OPERATION;
  return Put(operation, Needs::kAnyState, val,
             [&] { return session_->GetErrorManager().Report(kErrMethodNotSupported, operation); });
}
