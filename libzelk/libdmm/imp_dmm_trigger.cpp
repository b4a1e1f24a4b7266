/*
 * Applies the DMM's trigger and multipoint settings in groups, handing each group to the link as a
 * list of single-setting puts. The trigger object takes over a ready-made multipoint object, and
 * its public pointer is read from the owning member, not from the parameter, which the move has
 * already emptied.
 */
#include "libzelk/libdmm/imp_dmm_trigger.h"

#include <utility>

#include "libzelk/session/entry.h"

using namespace libdmm;
using namespace libdmm::request;

// ---- Multipoint ----

std::int32_t ImpDmmMultiPoint::Configure(std::int32_t TriggerCount, std::int32_t SampleCount,
                                         std::int32_t SampleTrigger, double SampleInterval) {
  DriverLog& log = link_.Log();
  // The puts capture the parameters by reference, so they can run only while this call lasts; the
  // argument texts are formatted before the first put.
  return link_.Series(
      "Configure",
      {log.FormatIntArg("TriggerCount", TriggerCount), log.FormatIntArg("SampleCount", SampleCount),
       log.FormatIntArg("SampleTrigger", SampleTrigger),
       log.FormatDoubleArg("SampleInterval", SampleInterval)},
      {[&] { return put_Count(TriggerCount); }, [&] { return put_SampleCount(SampleCount); },
       [&] { return put_SampleTrigger(SampleTrigger); },
       [&] { return put_SampleInterval(SampleInterval); }});
}

// ---- Trigger ----

ImpDmmTrigger::ImpDmmTrigger(LibSession* session, ImpDmmState* state,
                             std::unique_ptr<ImpDmmMultiPoint> multipoint)
    : link_(session, state, session::ClassName<ImpDmmTrigger>()),
      owned_multipoint_(std::move(multipoint)),
      MultiPoint(owned_multipoint_.get()) {}

std::int32_t ImpDmmTrigger::Configure(std::int32_t TriggerSource, double TriggerDelay) {
  DriverLog& log = link_.Log();
  return link_.Series(
      "Configure",
      {log.FormatIntArg("TriggerSource", TriggerSource),
       log.FormatDoubleArg("TriggerDelay", TriggerDelay)},
      {[&] { return put_Source(TriggerSource); }, [&] { return put_Delay(TriggerDelay); }});
}
