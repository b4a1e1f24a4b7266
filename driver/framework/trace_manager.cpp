/*
 * Writes an XML trace file element by element and gathers the mirrored text for COM listeners.
 * Open chooses a path and WriteHeader starts the file and its root element; OpenElement,
 * WriteAttribute and CloseElement then go through Write, which feeds both the file and
 * listener_text_ until SendToListeners delivers and empties the latter. The place in the document
 * is held by elements_, depth_ and start_tag_open_ together, so an element's attributes must come
 * before its first child. PeriodicFlush can stop a trace that has grown too large, and Close ends
 * the elements still open.
 */
#include "driver/framework/trace_manager.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <ctime>

#include "platform/com/classes.h"
#include "platform/com/registry.h"
#include "platform/com/system.h"
#include "platform/com/variant.h"

namespace {

constexpr const char* kLineEnd = "\r\n";

std::string Combine(const std::string& folder, const std::string& name) {
  // An empty folder leaves the name alone, so when the current directory cannot be read the result
  // stays a relative path.
  if (folder.empty()) return name;
  if (folder.back() == '/') return folder + name;
  return folder + "/" + name;
}

// The extension of the last path component, from its last dot ("" when none).
std::string Extension(const std::string& path) {
  std::size_t slash = path.rfind('/');
  std::size_t dot = path.rfind('.');
  // A dot before the last slash belongs to a folder: "/a.b/trace" has no extension and so gets the
  // default one from the callers.
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return "";
  return path.substr(dot);
}

bool IsDirectory(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool IsRegularFile(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// Escapes what could end a double-quoted attribute value or start markup. Single quotes pass
// through, because the values here are always written between double quotes.
std::string Escaped(const std::string& value) {
  std::string out;
  out.reserve(value.size());
  for (char c : value) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      default: out += c;
    }
  }
  return out;
}

// Opens a trace file for writing without following a symbolic link, closed on exec, and only
// when it is (or becomes) a regular file. `exclusive` refuses an existing file.
int OpenTraceFile(const std::string& path, bool exclusive) {
  // O_NONBLOCK keeps open from waiting when the path is a named pipe; the type check below then
  // turns away anything but a regular file.
  int flags = O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK | (exclusive ? O_EXCL : O_TRUNC);
  int fd = open(path.c_str(), flags, 0644);
  if (fd < 0) return -1;
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    // Set after close, which may change errno itself, because the callers turn errno into their
    // HRESULT.
    errno = EACCES;
    return -1;
  }
  // Non-blocking mode was needed only for the open, so it is taken off before the descriptor is
  // used for writing.
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  return fd;
}

}  // namespace

std::string GetIviStandardRootDir() {
  HKEY key = nullptr;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\IVI", 0, KEY_READ, &key) != ERROR_SUCCESS) return "";
  char text[261] = {};
  DWORD size = 260, type = 0;
  LSTATUS status = RegQueryValueExA(key, "IviStandardRootDir", nullptr, &type,
                                    reinterpret_cast<BYTE*>(text), &size);
  RegCloseKey(key);
  if (status != ERROR_SUCCESS || (type != REG_SZ && type != REG_EXPAND_SZ)) return "";
  // The size counts the terminator: "/opt/ivi" gives 9, and text[8] must be the zero byte.
  if (size == 0 || text[size - 1] != '\0') return "";  // not terminated
  return text;
}

std::string FormatLocalTime(std::int64_t time, const char* format) {
  std::time_t t = static_cast<std::time_t>(time);
  std::tm local{};
  if (localtime_r(&t, &local) == nullptr) return "";
  char text[128];
  std::size_t n = std::strftime(text, sizeof text, format, &local);
  // strftime returns 0 when the result does not fit, and the buffer's content is then undefined,
  // so it is not read.
  return n == 0 ? std::string() : std::string(text, n);
}

CTraceManager::CTraceManager() : process_id_(GetCurrentProcessId()) {}

CTraceManager::~CTraceManager() {
  if (file_ != nullptr) std::fclose(file_);  // nothing more is written
}

void CTraceManager::SetEnabled(bool on) {
  // Closing comes with switching off only; switching on just sets the flag, and a file appears
  // once Open is called.
  if (!on && file_ != nullptr) Close();
  enabled_ = on;
}

std::string CTraceManager::CurrentDirectory() {
  char buffer[PATH_MAX];
  return getcwd(buffer, sizeof buffer) == nullptr ? std::string() : std::string(buffer);
}

std::string CTraceManager::ResolveTraceFileName(const std::string& name) const {
  std::string path = name;
  // With the current directory /work, "run1" becomes "/work/run1.xml", while "/data/run1.log"
  // stays as it is.
  if (Extension(path).empty()) path += ".xml";
  if (path.empty() || path.front() != '/') path = Combine(CurrentDirectory(), path);
  return path;
}

std::string CTraceManager::DefaultTraceFileName(const std::string& identifier,
                                                std::int64_t time) const {
  return Combine(CurrentDirectory(),
                 identifier + "_" + FormatLocalTime(time, "%Y-%m-%d_%H-%M-%S") + ".xml");
}

std::string CTraceManager::StylesheetFolder() const {
  std::string components = Combine(GetIviStandardRootDir(), "Components");
  std::string candidate = Combine(components, company_name_);
  // The company's folder is used only if it exists. The fallback is returned unchecked, since
  // WriteHeader tests for the stylesheet file itself.
  if (!company_name_.empty() && IsDirectory(candidate)) return candidate;
  return Combine(components, "Talbern Softcraft");
}

std::string CTraceManager::ResolveStylesheetPath(const std::string& name) const {
  std::string file = name;
  if (Extension(file).empty()) file += ".xslt";
  return Combine(StylesheetFolder(), file);
}

HRESULT CTraceManager::Open() {
  // Only an open trace is refused. A stopped one may be opened again, and WriteHeader then closes
  // the stream it still holds.
  if (state_ == kOpen) return E_UNEXPECTED;
  std::int64_t now = ClockTime();
  // A name that was set is used as given and an existing file is overwritten, unlike the default
  // names below, which never replace a file.
  if (!trace_name_.empty()) return WriteHeader(ResolveTraceFileName(trace_name_));
  // A default name already taken (another trace of the same second) gets "_2", "_3"...
  std::string base = DefaultTraceFileName(driver_identifier_, now);
  // Drops the four characters of ".xml" so that the number goes before the extension.
  std::string stem = base.substr(0, base.size() - 4);
  for (int n = 1; n < 1000; ++n) {
    std::string path = n == 1 ? base : FormatC("%s_%d.xml", stem.c_str(), n);
    // Exclusive creation checks and claims the name in one step, so two processes cannot both take
    // it. WriteHeader then reopens the empty file by its path.
    int fd = OpenTraceFile(path, /*exclusive=*/true);
    if (fd < 0 && errno == EEXIST) continue;
    if (fd < 0) return HresultFromErrno(errno);
    close(fd);
    return WriteHeader(path);
  }
  return HRESULT_FROM_WIN32(ERROR_FILE_EXISTS);
}

HRESULT CTraceManager::WriteHeader(const std::string& path) {
  int fd = OpenTraceFile(path, /*exclusive=*/false);
  if (fd < 0) return HresultFromErrno(errno);
  std::FILE* file = fdopen(fd, "wb");
  if (file == nullptr) {
    // fdopen takes over the descriptor only on success; here it must still be closed, and errno is
    // saved first because close may change it.
    int error = errno;
    close(fd);
    return HresultFromErrno(error);
  }
  // The earlier stream is given up only now that the new one exists, so a failed open leaves the
  // running trace untouched.
  if (file_ != nullptr) std::fclose(file_);
  file_ = file;
  path_ = path;
  elements_.clear();
  listener_text_.clear();
  Write(std::string("<?xml version=\"1.0\"?>") + kLineEnd, false);
  // The resolved path is stored back into stylesheet_. It contains a slash, so a later header uses
  // it unchanged even if the company name has been set anew since.
  if (stylesheet_.empty()) {
    stylesheet_ = ResolveStylesheetPath("trace.xslt");
  } else if (stylesheet_.find('/') == std::string::npos) {
    stylesheet_ = ResolveStylesheetPath(stylesheet_);
  }
  if (IsRegularFile(stylesheet_)) {
    std::string absolute = stylesheet_.front() == '/' ? stylesheet_ : Combine(CurrentDirectory(), stylesheet_);
    Write("<?xml-stylesheet type=\"text/xsl\" href=\"file://" + Escaped(absolute) + "\"?>" + kLineEnd,
          false);
  }
  depth_ = 0;
  start_tag_open_ = false;
  // The root's start tag is left without its '>', which the first record adds. A trace without
  // records therefore ends as "<TraceRecords/>".
  OpenElement("TraceRecords", false);
  state_ = kOpen;
  return S_OK;
}

void CTraceManager::Write(const std::string& text, bool mirror) {
  if (file_ != nullptr) (void)std::fwrite(text.data(), 1, text.size(), file_);  // failures ignored
  // Mirrored text is gathered even when no file is open, but only while there are listeners, so it
  // does not pile up unread.
  if (mirror && !listeners_.empty()) listener_text_ += text;
}

void CTraceManager::OpenElement(const char* name, bool mirror) {
  // A pending start tag means this is the parent's first child: the parent gets its '>' and is
  // marked to need an end tag. For later siblings CloseElement has already cleared the flag.
  if (start_tag_open_) {
    Write(std::string(">") + kLineEnd, mirror);
    if (!elements_.empty()) elements_.back().hasChildren = true;
  }
  start_tag_open_ = true;
  elements_.push_back({name, false});
  Write(std::string(static_cast<std::size_t>(depth_), '\t') + "<" + name, mirror);
  ++depth_;
}

void CTraceManager::WriteAttribute(const char* name, const std::string& value) {
  // Once a child has been opened or the element closed, an attribute has no tag to go into and is
  // dropped.
  if (!start_tag_open_) return;
  Write(std::string(" ") + name + "=\"" + Escaped(value) + "\"", true);
}

void CTraceManager::CloseElement(bool mirror) {
  if (elements_.empty()) return;
  Element element = elements_.back();
  elements_.pop_back();
  // An element with children gets an end tag at its own indent, which is depth_ - 1 because depth_
  // already counts it; one without children is ended in place by "/>".
  if (element.hasChildren) {
    Write(std::string(static_cast<std::size_t>(depth_ - 1), '\t') + "</" + element.name + ">" + kLineEnd,
          mirror);
  } else {
    Write(std::string("/>") + kLineEnd, mirror);
  }
  start_tag_open_ = false;
  --depth_;
}

HRESULT CTraceManager::PeriodicFlush() {
  std::int64_t now = ClockTime();
  // The division counts whole minutes: with an interval of 1, 59 seconds give 0 and return, while
  // 60 give 1 and go on.
  if ((now - last_flush_time_) / 60 < save_interval_) return S_OK;
  if (file_ == nullptr) return S_OK;
  // The flush has to come before fstat, since bytes still in the stream's buffer are not part of
  // the file size.
  if (std::fflush(file_) != 0) {
    // A failed flush also restarts the interval, so the next attempt waits instead of repeating on
    // every call.
    last_flush_time_ = now;
    return HresultFromErrno(errno);
  }
  HRESULT hr = S_OK;
  struct stat st;
  std::uint64_t size = 0;
  if (fstat(fileno(file_), &st) == 0) {
    size = static_cast<std::uint64_t>(st.st_size);
  } else {
    hr = HresultFromErrno(errno);
  }
  // A negative limit turns into a huge unsigned number, -1 into 18446744073709551615, and so means
  // no limit.
  if (size > static_cast<std::uint64_t>(static_cast<std::int64_t>(size_limit_))) {
    if (enabled_ && state_ != kClosed) {
      // Stopping only changes the state; the file stays open, with its elements, until Close or
      // another WriteHeader.
      state_ = kStopped;
      hr = S_OK;
    } else {
      hr = E_UNEXPECTED;
    }
  }
  last_flush_time_ = now;
  return hr;
}

HRESULT CTraceManager::Close() {
  // With no file open this still clears the pending request and succeeds, so calling it twice does
  // no harm. The end tags are not mirrored, so listeners never receive the root's.
  if (file_ != nullptr) {
    while (!elements_.empty()) CloseElement(false);
    std::fclose(file_);
    file_ = nullptr;
  }
  close_pending_ = false;
  state_ = kClosed;
  return S_OK;
}

HRESULT CTraceManager::LoadListeners() {
  listeners_.clear();  // each Initialize loads its listeners afresh
  listener_text_.clear();
  ComPtr<ICatInformation> categories;
  HRESULT hr = CoCreateInstance(CLSID_StdComponentCategoriesMgr, nullptr, CLSCTX_ALL,
                                ICatInformation::kIid, categories.PutVoid());
  if (FAILED(hr)) return hr;
  ComPtr<IEnumCLSID> classes;
  hr = categories->EnumClassesOfCategories(1, &CATID_ZelkTraceListeners, 0, nullptr, classes.Put());
  if (FAILED(hr)) return hr;
  CLSID batch[64];
  ULONG fetched = 0;
  do {
    fetched = 0;
    hr = classes->Next(64, batch, &fetched);
    // A full batch of 64 may have more behind it, a shorter one is the last: 130 classes arrive as
    // 64, 64 and 2. Classes fetched before a failure are kept.
    for (ULONG i = 0; i < fetched; ++i) AddListener(batch[i]);
  } while (hr == S_OK && fetched == 64);
  return S_OK;
}

void CTraceManager::AddListener(const CLSID& clsid) {
  ComPtr<IDispatch> listener;
  // A class that cannot be created or offers no IDispatch is passed over, so one bad listener does
  // not keep out the rest.
  if (SUCCEEDED(CoCreateInstance(clsid, nullptr, CLSCTX_ALL, IDispatch::kIid, listener.PutVoid())) &&
      listener) {
    listeners_.push_back(listener);
  }
}

void CTraceManager::SendToListeners() {
  if (!listeners_.empty() && !listener_text_.empty()) {
    // The first record's text begins with the '>' and line end that finish the root's start tag,
    // and later ones with tabs; listeners get it from the first '<' on.
    std::size_t start = listener_text_.find('<');
    if (start != std::string::npos) FireTraceEvent(1, listener_text_.substr(start));
  }
  listener_text_.clear();
}

void CTraceManager::FireTraceEvent(std::int32_t kind, const std::string& text) {
  // IDispatch takes arguments last to first, so a listener's method sees process id, driver
  // identifier, kind and text, in that order.
  VARIANT args[4];
  for (VARIANT& a : args) VariantInit(&a);
  args[0].vt = VT_BSTR;
  args[0].bstrVal = BstrFromUtf8(text);
  args[1].vt = VT_I4;
  args[1].lVal = kind;
  args[2].vt = VT_BSTR;
  args[2].bstrVal = BstrFromUtf8(driver_identifier_);
  args[3].vt = VT_UI4;
  args[3].ulVal = process_id_;
  DISPPARAMS params{args, nullptr, 4, 0};
  std::u16string member = u"OnTraceEvent";
  for (const ComPtr<IDispatch>& listener : listeners_) {
    LPOLESTR name = member.data();
    DISPID id = 0;
    // The id is asked of each listener, since each class may number its members differently; one
    // without this member is skipped.
    if (FAILED(listener->GetIDsOfNames(IID_NULL, &name, 1, LOCALE_SYSTEM_DEFAULT, &id))) continue;
    (void)listener->Invoke(id, IID_NULL, LOCALE_SYSTEM_DEFAULT, DISPATCH_METHOD, &params, nullptr,
                           nullptr, nullptr);  // a listener's failure is its own affair
  }
  // Frees the two strings, which all listeners shared, so it must come after the last Invoke.
  for (VARIANT& a : args) VariantClear(&a);
}

// The lock is recursive, so a nested call on the same thread passes. Each EnterRecord needs its
// own LeaveRecord on that thread before another thread can enter.
void CTraceManager::EnterRecord() { record_lock_.lock(); }

void CTraceManager::LeaveRecord() { record_lock_.unlock(); }
