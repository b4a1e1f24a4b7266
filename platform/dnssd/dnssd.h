// The part of the DNS Service Discovery client interface that LAN discovery uses, declared here
// so that the driver neither includes nor links a DNS-SD library: it loads one at run time by
// file name and looks its entry points up by name.
//
//   void* library = platform::OpenLibrary("libdns_sd.so.1");        // null: not there
//   auto* browse = platform::FindEntryPoint<DNSServiceBrowseFn>(library, "DNSServiceBrowse");
//
// On Linux the library is Avahi's compatibility layer (Debian's libavahi-compat-libdnssd1),
// which answers through avahi-daemon. The types and entry points keep the names and meanings of
// the standard DNS-SD client interface; only what discovery calls is here.
#pragma once

#include <cstdint>

// A reference to one browse or resolve under way; the library owns what it points to.
using DNSServiceRef = struct DNSServiceRefOpaque*;
using DNSServiceFlags = std::uint32_t;
using DNSServiceErrorType = std::int32_t;

inline constexpr DNSServiceErrorType kDNSServiceErr_NoError = 0;
// Set in a browse reply that announces a service (clear when it goes away).
inline constexpr DNSServiceFlags kDNSServiceFlagsAdd = 0x2;

// Browse reply: flags, interface index, error code, the service's instance name, its type and
// the domain it was found in, the context given to the browse.
using DNSServiceBrowseReply = void (*)(DNSServiceRef ref, DNSServiceFlags flags,
                                       std::uint32_t interfaceIndex, DNSServiceErrorType errorCode,
                                       const char* serviceName, const char* regtype,
                                       const char* replyDomain, void* context);

// Resolve reply: ..., the full name, the host that serves it, its port (network byte order),
// its TXT record (length and bytes), the context given to the resolve.
using DNSServiceResolveReply = void (*)(DNSServiceRef ref, DNSServiceFlags flags,
                                        std::uint32_t interfaceIndex, DNSServiceErrorType errorCode,
                                        const char* fullname, const char* hosttarget,
                                        std::uint16_t port, std::uint16_t txtLen,
                                        const unsigned char* txtRecord, void* context);

using DNSServiceQueryRecordReply = void (*)(DNSServiceRef ref, DNSServiceFlags flags,
                                            std::uint32_t interfaceIndex,
                                            DNSServiceErrorType errorCode, const char* fullname,
                                            std::uint16_t rrtype, std::uint16_t rrclass,
                                            std::uint16_t rdlen, const void* rdata,
                                            std::uint32_t ttl, void* context);

// The entry points, as pointer types.
using DNSServiceBrowseFn = DNSServiceErrorType (*)(DNSServiceRef* ref, DNSServiceFlags flags,
                                                   std::uint32_t interfaceIndex,
                                                   const char* regtype, const char* domain,
                                                   DNSServiceBrowseReply callBack, void* context);
using DNSServiceResolveFn = DNSServiceErrorType (*)(DNSServiceRef* ref, DNSServiceFlags flags,
                                                    std::uint32_t interfaceIndex, const char* name,
                                                    const char* regtype, const char* domain,
                                                    DNSServiceResolveReply callBack, void* context);
using DNSServiceRefDeallocateFn = void (*)(DNSServiceRef ref);
// Reads one reply from the reference's socket and calls its callback; 0 on success.
using DNSServiceProcessResultFn = DNSServiceErrorType (*)(DNSServiceRef ref);
// The socket that becomes readable when a reply is waiting; negative when there is none.
using DNSServiceRefSockFDFn = int (*)(DNSServiceRef ref);
using TXTRecordContainsKeyFn = int (*)(std::uint16_t txtLen, const void* txtRecord,
                                       const char* key);
// The value bytes of a key (null for a key without "="), their count in *valueLen.
using TXTRecordGetValuePtrFn = const void* (*)(std::uint16_t txtLen, const void* txtRecord,
                                               const char* key, std::uint8_t* valueLen);
using DNSServiceQueryRecordFn = DNSServiceErrorType (*)(DNSServiceRef* ref, DNSServiceFlags flags,
                                                        std::uint32_t interfaceIndex,
                                                        const char* fullname, std::uint16_t rrtype,
                                                        std::uint16_t rrclass,
                                                        DNSServiceQueryRecordReply callBack,
                                                        void* context);

namespace platform {

// Loads a shared library by file name (searched as the dynamic loader searches); null when it
// cannot be loaded. A loaded library stays loaded for the life of the process.
void* OpenLibrary(const char* file);

// The address of an entry point of a loaded library; null when it has none of that name.
void* FindSymbol(void* library, const char* name);

template <typename Function>
Function FindEntryPoint(void* library, const char* name) {
  return reinterpret_cast<Function>(FindSymbol(library, name));
}

}  // namespace platform
