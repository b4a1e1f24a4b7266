// Repeated-capability selectors as instance names. A selector names one instance by its name
// (the empty selector the only instance of a one-instance collection), which the collection
// matches as it does a COM caller's name.
#include <string>
#include <vector>

#include "driver/ivic/attributes.h"

namespace ivic {

ViStatus SelectorNames(ViSession /*vi*/, ViConstString selector, bool /*allow_ranges*/,
                       std::vector<std::string>* names) {
  names->assign(1, selector != nullptr ? selector : "");
  return VI_SUCCESS;
}

}  // namespace ivic
