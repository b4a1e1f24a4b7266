// Initialize: configuration from the store and the option string, the method trace, the
// instrument session, identity, model check, item tree and the optional reset.
#include <cstdlib>
#include <limits>
#include <map>

#include "driver/framework/driver.h"
#include "driver/framework/option_string.h"

namespace {

// Three outcomes instead of a bool, so that a misspelled value can be reported rather than read as
// false.
enum class Word { kTrue, kFalse, kOther };

// Case and surrounding blanks do not count: " VI_True " gives kTrue and "0" gives kFalse, while
// "yes", "2" and an empty text give kOther.
Word ValueWord(const std::string& value) {
  std::string v = LowerCase(Trim(value));
  if (v == "true" || v == "vi_true" || v == "1") return Word::kTrue;
  if (v == "false" || v == "vi_false" || v == "0") return Word::kFalse;
  return Word::kOther;
}

}  // namespace

// A failure up to and including OpenSession returns at once, since there is no session or item
// tree to undo. From the line that sets initialized onward, each step runs only while hr is a
// success, and a failure falls through to the common cleanup at the end.
HRESULT CDriver::Initialize(BSTR resource_name, VARIANT_BOOL id_query, VARIANT_BOOL reset,
                            BSTR option_string) {
  if (resource_name == nullptr) return ReportInvalidValue("Initialize", "ResourceName", LONG{0});
  // A second call is refused before LoadConfiguration, which would otherwise wipe the settings the
  // running session works with.
  if (initialized) return ReportErrorWithText(kMsgAlreadyInitialized, "", {});
  // A true VARIANT_BOOL is -1, so the test is against zero and not against 1.
  idQueryRequested = id_query != 0;
  resetRequested = reset != 0;

  HRESULT hr = LoadConfiguration(Utf8FromBstr(resource_name), Utf8FromBstr(option_string));
  if (FAILED(hr)) return hr;
  // The flag is known only after the stored settings and the option string have been read, so this
  // check cannot move further up.
  if (interchangeCheck && !driverInfo.interchangeCheckSupported) {
    return ReportErrorWithText(kMsgUnknownOptionValue,
                               "Interchange checking is not supported by the driver.", {"True"});
  }
  // The trace follows the configuration because the driver setup text decides whether it is
  // enabled and how it is written.
  hr = OpenTrace();
  if (FAILED(hr)) return hr;
  hr = OpenSession();
  if (FAILED(hr)) {
    if (traceManager) traceManager->Close();  // a failed Initialize leaves no trace open
    return hr;
  }
  // Set before the steps below because the model queries in CNode answer false as long as the node
  // is not initialized.
  initialized = true;

  if (GetQueryInstrumentStatus()) hr = ClearStatus();
  // The identity has to be read before the model check, which reports instrumentModel. Without
  // id_query an unrecognized model is accepted and the steps go on.
  if (SUCCEEDED(hr)) hr = QueryInstrumentIdentity();
  if (SUCCEEDED(hr) && id_query != 0 && !IsModelSupported()) {
    hr = ReportErrorWithText(kMsgIdQueryFailed,
                             FormatC("Unrecognized model: %s.", instrumentModel.c_str()), {});
  }
  if (SUCCEEDED(hr)) hr = SetUpNodeTree();
  // Whichever part of the reset fails, the caller gets the one reset message and the code in
  // reset_hr is dropped.
  if (SUCCEEDED(hr) && reset != 0) {
    ComPtr<IIviDriverUtility> utility;
    HRESULT reset_hr = QueryInterface(IIviDriverUtility::kIid, utility.PutVoid());
    if (SUCCEEDED(reset_hr)) reset_hr = utility->Reset();
    if (FAILED(reset_hr)) hr = ReportErrorWithText(kMsgResetFailed, "", {});
  }
  if (SUCCEEDED(hr)) return hr;

  // Every failure after the session opened ends here. The session is closed (its own result is
  // not used: the failure that led here is what Initialize returns) and the driver is not
  // initialized; the configuration read above stays in place. A failed Initialize leaves nothing
  // half-built behind: the items built so far hold the driver, so a partial tree left standing
  // would keep the object alive after its client lets go, and the trace file opened above is
  // ended, as on the failures before the session opened.
  (void)CloseSession();
  // Clearing the flag lets the client call Initialize again after a failure.
  initialized = false;
  (void)TearDownNodeTree();
  if (traceManager) traceManager->Close();
  return hr;
}

// The name is tried as a driver session in the store first. If there is one, the name becomes the
// logical name; otherwise it is taken as the resource descriptor itself and the settings come from
// the software module entry. A store that cannot be opened is no error: the option string alone
// then configures the driver.
HRESULT CDriver::LoadConfiguration(const std::string& resource_name,
                                   const std::string& option_string) {
  ResetConfiguration(option_string);
  ComPtr<IIviConfigStore> store;
  if (FAILED(OpenConfigStore(store.Put()))) {
    resourceDescriptor = resource_name;
    return EndConfiguration(ExtractDriverSetup(optionString));
  }
  ComPtr<IIviDriverSession> session;
  Bstr name(resource_name);
  (void)FindDriverSession(store.Get(), name.Get(), session.Put());  // none: no session
  if (session) {
    logicalName = resource_name;
    return LoadSessionConfiguration(session.Get());
  }
  resourceDescriptor = resource_name;
  return LoadModuleConfiguration(store.Get());
}

// Runs first in each load, so nothing from an earlier Initialize shows through where the new
// sources are silent. It also stores the option string that the later steps parse.
void CDriver::ResetConfiguration(const std::string& option_string) {
  optionString = option_string;
  logicalName.clear();
  resourceDescriptor.clear();
  driverSetup.clear();
  instrumentModel.clear();  // the default model applies at every Initialize
  optionValues.clear();
  driverSetupValues.clear();
  initialSettings.clear();
  virtualToPhysical.clear();
  physicalToVirtual.clear();
  publishedPhysicalNames.clear();
  // A default-constructed Flags holds the starting values, so a changed default is made there and
  // not here.
  Flags defaults;
  cache = defaults.cache;
  interchangeCheck = defaults.interchangeCheck;
  queryInstrumentStatus = defaults.queryInstrumentStatus;
  rangeCheck = defaults.rangeCheck;
  recordCoercions = defaults.recordCoercions;
  simulate = defaults.simulate;
}

// The order sets the precedence: stored settings come first and the option string is applied over
// them, so the later write to a flag wins.
HRESULT CDriver::LoadSessionConfiguration(IIviDriverSession* session) {
  HRESULT hr = LoadDriverConfiguration(session);
  if (FAILED(hr)) return hr;
  hr = LoadSessionInitialSettings(session);
  if (FAILED(hr)) return hr;
  hr = ExtractDriverSetup(optionString);
  if (FAILED(hr)) return EndConfiguration(hr);
  ComPtr<IIviSoftwareModule> module;
  hr = session->get_SoftwareModule(module.Put());
  // A session without a software module is accepted; it just brings no physical names.
  if (SUCCEEDED(hr) && module) hr = LoadPhysicalNames(module.Get());
  if (FAILED(hr)) return hr;
  return EndConfiguration(hr);
}

HRESULT CDriver::LoadModuleConfiguration(IIviConfigStore* store) {
  ComPtr<IIviSoftwareModule> module;
  Bstr module_name(driverInfo.softwareModuleName);
  (void)FindSoftwareModule(module.Put(), store, module_name.Get());
  // The pointer decides, not the result of the search. Here a missing module is an error, although
  // a missing store is not.
  if (!module) {
    return EndConfiguration(ReportErrorWithText(
        kMsgUnrecoverableFailure,
        "Software module could not be loaded from the IVI Configuration Store.", {}));
  }
  HRESULT hr = LoadModuleInitialSettings(module.Get());
  if (FAILED(hr)) return hr;
  hr = ExtractDriverSetup(optionString);
  if (FAILED(hr)) return EndConfiguration(hr);
  hr = LoadPhysicalNames(module.Get());
  if (FAILED(hr)) return hr;
  return EndConfiguration(hr);
}

// The result passes through unchanged, so failures can be returned through it too. The default
// model is filled in only when simulating without a model from the setup text; a Model entry is
// kept.
HRESULT CDriver::EndConfiguration(HRESULT hr) {
  if (GetSimulate() && instrumentModel.empty()) instrumentModel = driverInfo.defaultModel;
  // The values are matched by position, so this order must follow the member order of the type of
  // initialFlags.
  initialFlags = {cache,      interchangeCheck, queryInstrumentStatus,
                  rangeCheck, recordCoercions,  simulate};
  return hr;
}

HRESULT CDriver::ExtractDriverSetup(const std::string& option_string) {
  optionValues.clear();
  if (option_string.empty()) return S_OK;
  std::string pairs_text = option_string;
  std::size_t at = 0;
  std::string setup;
  // The setup text is taken out first because it holds name and value pairs of its own; only the
  // text before position `at` is then split into general options.
  if (FindDriverSetup(option_string, &at, &setup)) {
    HRESULT hr = ProcessDriverSetup(setup);
    if (FAILED(hr)) return hr;
    pairs_text = option_string.substr(0, at);
  }
  std::map<std::string, std::string> pairs;
  SplitOptionString(pairs_text, &pairs);
  // The map hands the options over in name order, not as written. The first bad one ends the loop,
  // and flags set before it keep their new values.
  for (const auto& [name, value] : pairs) {
    HRESULT hr = ProcessInitOption(name, value);
    if (FAILED(hr)) return hr;
  }
  return S_OK;
}

HRESULT CDriver::ProcessInitOption(const std::string& name_in, const std::string& value_in) {
  if (name_in.empty()) return ReportInvalidValue("ProcessInitOption", "strNameIn", LONG{0});
  if (value_in.empty()) return ReportInvalidValue("ProcessInitOption", "strValueIn", LONG{0});
  std::string name = LowerCase(Trim(name_in));
  std::string value = Trim(value_in);
  // Names are compared in lower case, so the entries here must be lower case to match at all.
  static const std::pair<const char*, bool CDriver::*> kFlags[] = {
      {"cache", &CDriver::cache},
      {"interchangecheck", &CDriver::interchangeCheck},
      {"queryinstrstatus", &CDriver::queryInstrumentStatus},
      {"rangecheck", &CDriver::rangeCheck},
      {"recordcoercions", &CDriver::recordCoercions},
      {"simulate", &CDriver::simulate},
  };
  for (const auto& [flag_name, flag] : kFlags) {
    if (name != flag_name) continue;
    Word word = ValueWord(value);
    // A bad word leaves the flag and optionValues as they were: "Cache=maybe" is reported with
    // "maybe" as the insert.
    if (word == Word::kOther) return ReportErrorWithText(kMsgUnknownOptionValue, "", {value});
    this->*flag = word == Word::kTrue;
  }
  // Names without a flag are no error; they are kept here under their lower-case name.
  optionValues[name] = value;
  return S_OK;
}

HRESULT CDriver::ProcessDriverSetup(const std::string& text) {
  driverSetupValues.clear();
  driverSetup = text;
  std::string copy = text;
  // "NumPhases" has nine characters, so its colon is at offset 9 and the search resumes at offset
  // 10. "NumPhases:3" becomes "NumPhases=3" in the copy, while driverSetup keeps the text as
  // given.
  for (std::size_t at = copy.find("NumPhases:"); at != std::string::npos;
       at = copy.find("NumPhases:", at + 10)) {
    copy[at + 9] = '=';
  }
  std::map<std::string, std::string> pairs;
  SplitOptionString(copy, &pairs);
  for (const auto& [name, value] : pairs) {
    HRESULT hr = ProcessDriverSetupOption(name, value);
    if (FAILED(hr)) return hr;
  }
  return S_OK;
}

// The value is recorded in driverSetupValues whatever the outcome, also for unknown names and for
// trace settings without a trace manager.
HRESULT CDriver::ProcessDriverSetupOption(const std::string& name_in, const std::string& value) {
  std::string name = LowerCase(Trim(name_in));
  HRESULT hr = S_OK;
  CTraceManager* trace = traceManager.get();
  // Reports through the captured hr. The word is checked before the manager, so a bad "Trace"
  // value fails even when there is no manager to receive it.
  auto word_setting = [&](void (CTraceManager::*set)(bool)) {
    Word word = ValueWord(value);
    if (word == Word::kOther) {
      hr = ReportErrorWithText(kMsgUnknownOptionValue, "", {value});
    } else if (trace != nullptr) {
      (trace->*set)(word == Word::kTrue);
    }
  };
  if (name == "model") {
    instrumentModel = value;
  } else if (name == "trace") {
    word_setting(&CTraceManager::SetEnabled);
  } else if (trace == nullptr) {
    // No trace manager: the trace settings have nowhere to go.
  } else if (name == "tracename") {
    trace->SetTraceName(value);
  } else if (name == "tracesizemax") {
    trace->SetSizeLimit(DecimalSetting(value));
  } else if (name == "tracearray") {
    word_setting(&CTraceManager::SetTraceArrays);
  } else if (name == "tracearraysizemax") {
    trace->SetArrayElementLimit(DecimalSetting(value));
  } else if (name == "tracesaveinterval") {
    trace->SetSaveInterval(DecimalSetting(value));
  } else if (name == "tracetransform") {
    trace->SetStylesheet(value);
  }
  driverSetupValues[name] = value;
  return hr;
}

// A driver without a trace manager succeeds here. Identifier, company and listeners are set before
// Open, and also when tracing is not enabled.
HRESULT CDriver::OpenTrace() {
  if (!traceManager) return S_OK;
  Bstr identifier;
  HRESULT hr = get_Identifier(identifier.Put());
  if (FAILED(hr)) return hr;
  traceManager->SetDriverIdentifier(identifier.Utf8());
  traceManager->SetCompanyName(driverInfo.vendor);
  hr = traceManager->LoadListeners();
  if (FAILED(hr)) return hr;
  if (traceManager->IsEnabled()) return traceManager->Open();
  return S_OK;
}
