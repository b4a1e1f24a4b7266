/*
 * Sets the AC bandwidth by running both frequency setters as one series, and reads the range in
 * use into a local copy, so the state's own range stays unchanged.
 */
#include "libzelk/libdmm/imp_dmm_ac.h"

using namespace libdmm;
using namespace libdmm::request;

std::int32_t ImpDmmAC::ConfigureBandwidth(double MinFreq, double MaxFreq) {
  DriverLog& log = link_.Log();
  // The maximum goes first.
  return link_.Series(
      "ConfigureBandwidth",
      {log.FormatDoubleArg("MinFreq", MinFreq), log.FormatDoubleArg("MaxFreq", MaxFreq)},
      {[&] { return put_FrequencyMax(MaxFreq); }, [&] { return put_FrequencyMin(MinFreq); }});
}

std::int32_t ImpDmmAdvanced::get_ActualRange(double* val) {
  double range = link_.State().range;  // not kept
  return link_.Get(kActualRange, val, range);
}
