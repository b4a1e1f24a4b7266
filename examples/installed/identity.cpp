// The driver from C++: opens a session on one mainframe and prints what it is.
//
//   identity 127.0.0.2
#include <ZELKScanner.h>

#include <cstdio>
#include <string>

namespace {

// An attribute's text, or the session's error text when it cannot be read.
std::string Text(ViSession vi, ViAttr id) {
  ViChar text[1024];
  ViStatus status = ZELKScanner_GetAttributeViString(vi, "", id, sizeof text, text);
  if (status < VI_SUCCESS) ZELKScanner_GetError(vi, &status, sizeof text, text);
  return text;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s ADDRESS\n", argv[0]);
    return 2;
  }
  ViChar resource[256];
  std::snprintf(resource, sizeof resource, "TCPIP::%s::INSTR", argv[1]);
  ViSession vi = VI_NULL;
  if (ZELKScanner_InitWithOptions(resource, VI_TRUE, VI_FALSE, "", &vi) < VI_SUCCESS) {
    ViChar text[1024];
    ViStatus code = VI_SUCCESS;
    ZELKScanner_GetError(VI_NULL, &code, sizeof text, text);
    std::fprintf(stderr, "identity: %s\n", text);
    return 1;
  }
  std::printf("model    %s\n", Text(vi, ZELKSCANNER_ATTR_INSTRUMENT_MODEL).c_str());
  std::printf("firmware %s\n", Text(vi, ZELKSCANNER_ATTR_INSTRUMENT_FIRMWARE_REVISION).c_str());
  std::printf("serials  %s\n", Text(vi, ZELKSCANNER_ATTR_SERIAL_NUMBER).c_str());
  ZELKScanner_close(vi);
  return 0;
}
