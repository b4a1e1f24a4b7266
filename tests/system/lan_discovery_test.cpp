// LAN discovery against a stand-in DNS-SD library (tests/system/modules) scripted as Avahi
// answers: which services are listed, in what order, and that no failure of the library, the
// network or a peer ends in anything but a shorter list. Then the real library without a daemon.
#include "libzelk/system/lan_discovery.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <initializer_list>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "libzelk/system/instrument_specific.h"
#include "tests/system/modules/fake_dnssd.h"
#include "tests/system/system_fixture.h"

namespace system_test {
namespace {

using Clock = std::chrono::steady_clock;
using fake_dnssd::BrowseReply;
using fake_dnssd::Service;
using fake_dnssd::Wakeup;

constexpr std::uint32_t kAdd = 0x2;

// The host names the tests' network knows (documentation addresses, never contacted).
std::optional<std::string> FakeLookup(const std::string& host) {
  static const std::map<std::string, std::string> kHosts = {
      {"mf1.local", "192.0.2.11"}, {"mf2.local", "192.0.2.12"}, {"mf3.local", "192.0.2.13"}};
  const auto it = kHosts.find(host);
  if (it == kHosts.end()) return std::nullopt;
  return it->second;
}

// A TXT record of "key=value" entries.
std::vector<unsigned char> Txt(std::initializer_list<std::string> entries) {
  std::vector<unsigned char> record;
  for (const std::string& e : entries) {
    record.push_back(static_cast<unsigned char>(e.size()));
    record.insert(record.end(), e.begin(), e.end());
  }
  return record;
}

// One scripted service: its browse reply and how its resolve goes.
struct Announced {
  std::string name;
  std::optional<std::string> host;  // none: the resolve calls back with an error
  std::vector<unsigned char> txt;
  Service how{};               // start_error, empty_wakeups, silent
  std::uint32_t flags = kAdd;  // 0: the browse reports it going away
};

class DiscoveryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fake_ = dlopen(FAKE_DNSSD_LIBRARY, RTLD_NOW);
    ASSERT_NE(fake_, nullptr) << dlerror();
    script_ = reinterpret_cast<decltype(script_)>(dlsym(fake_, "FakeDnsSdScript"));
    read_counters_ = reinterpret_cast<decltype(read_counters_)>(dlsym(fake_, "FakeDnsSdCounters"));
    ASSERT_NE(script_, nullptr);
    ASSERT_NE(read_counters_, nullptr);
    previous_ = lxi::SetDiscoverySettings({FAKE_DNSSD_LIBRARY, &FakeLookup});
  }
  void TearDown() override { lxi::SetDiscoverySettings(previous_); }

  // Scripts a browse that announces `services` in order (one reply per wakeup unless `wakeups`
  // says otherwise), then stays quiet.
  void Script(const std::vector<Announced>& services, std::vector<Wakeup> wakeups = {},
              bool endless = false) {
    replies_.clear();
    resolves_.clear();
    for (const Announced& a : services) {
      replies_.push_back({a.flags, 0, a.name.c_str(), "local."});
      Service s = a.how;
      s.name = a.name.c_str();
      s.host = a.host ? a.host->c_str() : nullptr;
      s.txt = a.txt.data();
      s.txt_length = static_cast<std::uint16_t>(a.txt.size());
      resolves_.push_back(s);
    }
    if (wakeups.empty()) wakeups.assign(services.size(), Wakeup{1});
    fake_dnssd::Script script;
    script.replies = replies_.data();
    script.reply_count = replies_.size();
    script.wakeups = wakeups.data();
    script.wakeup_count = wakeups.size();
    script.endless = endless;
    script.services = resolves_.data();
    script.service_count = resolves_.size();
    script_(&script);
  }

  // Every reference the library handed out was given back, and no null one.
  void ExpectReferencesReturned() {
    const fake_dnssd::Counters c = counters();
    EXPECT_EQ(c.open_references, 0);
    EXPECT_EQ(c.null_deallocations, 0);
    EXPECT_EQ(c.query_records, 0);
  }

  // What the stand-in library has counted so far.
  fake_dnssd::Counters counters() const {
    fake_dnssd::Counters now;
    read_counters_(&now);
    return now;
  }

  void* fake_ = nullptr;
  void (*script_)(const fake_dnssd::Script*) = nullptr;
  void (*read_counters_)(fake_dnssd::Counters*) = nullptr;
  std::vector<BrowseReply> replies_;
  std::vector<Service> resolves_;
  lxi::DiscoverySettings previous_;
};

TEST_F(DiscoveryTest, WhichServicesAreListed) {
  struct Case {
    const char* what;
    std::vector<std::string> txt;
    std::string host;
    std::string accepted;
    std::string listed;
  };
  const Case cases[] = {
      {"a family model with a suffix",
       {"Vendor=WYQ", "Model=KQ5431-OPT2"},
       "mf1.local.",
       "",
       "TCPIP::192.0.2.11::INSTR"},
      {"a model of the caller's list",
       {"Model=KQ5417"},
       "mf1.local",
       "KQ5417",
       "TCPIP::192.0.2.11::INSTR"},
      {"a list with blanks",
       {"Model=KQ5417"},
       "mf1.local",
       " KQ9386 , KQ5417 ",
       "TCPIP::192.0.2.11::INSTR"},
      // A model must be an item of the list, not a piece of one.
      {"a model's prefix", {"Model=KQ543"}, "mf1.local", "", ""},
      {"a model spanning two items", {"Model=KQ5431A,KQ5435"}, "mf1.local", "", ""},
      {"an empty model", {"Model="}, "mf1.local", "", ""},
      {"a model that begins with -", {"Model=-KQ5431"}, "mf1.local", "", ""},
      {"the key without a value", {"Model"}, "mf1.local", "", ""},
      {"no model key", {"Vendor=WYQ"}, "mf1.local", "", ""},
      {"no TXT record", {}, "mf1.local", "", ""},
      {"a model not accepted", {"Model=KQ5417"}, "mf1.local", "", ""},
      // A host that does not resolve is listed by name, without the trailing dot.
      {"a host that does not resolve",
       {"Model=KQ5438A"},
       "kq5438a-17.local.",
       "",
       "TCPIP::kq5438a-17.local::INSTR"},
      // A peer cannot splice resource strings into the list.
      {"a host with a comma", {"Model=KQ5431"}, "x,TCPIP::198.51.100.1::INSTR", "", ""},
      {"a host with a blank", {"Model=KQ5431"}, "mf 1.local", "", ""},
      {"an empty host", {"Model=KQ5431"}, "", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Announced a{"Mainframe", c.host, {}, {}};
    for (const std::string& e : c.txt) {
      const std::vector<unsigned char> entry = Txt({e});
      a.txt.insert(a.txt.end(), entry.begin(), entry.end());
    }
    Script({a});
    // Every wait a poll: the stand-in's replies are waiting already.
    EXPECT_EQ(lxi::DiscoverLxiInstruments(c.accepted, 999), c.listed);
    ExpectReferencesReturned();
  }
}

TEST_F(DiscoveryTest, NewestFirstAndEveryAnnouncement) {
  const auto model = Txt({"Model=KQ5471"});
  // The first wakeup brings two replies, the second none, the third two again: the first
  // instrument seen on a second interface and a third one going away.
  Script({{"A", "mf1.local", model},
          {"B", "mf2.local", model, {.empty_wakeups = 2}},
          {"A", "mf1.local", model},
          {"C", "mf3.local", model, {}, /*flags=*/0}},
         {Wakeup{2}, Wakeup{0}, Wakeup{2}});

  EXPECT_EQ(lxi::DiscoverLxiInstruments("", 1000),
            "TCPIP::192.0.2.11::INSTR,TCPIP::192.0.2.12::INSTR,TCPIP::192.0.2.11::INSTR");
  const fake_dnssd::Counters c = counters();
  EXPECT_EQ(c.browses, 1);
  EXPECT_EQ(c.resolves, 3);
  EXPECT_EQ(c.deallocations, 4);
  ExpectReferencesReturned();
}

TEST_F(DiscoveryTest, FailuresGiveAShorterList) {
  const auto model = Txt({"Model=KQ5475A"});
  const Announced good{"Good", "mf3.local", model};
  struct Case {
    const char* what;
    std::vector<Announced> services;
    std::string listed;
  };
  const Case cases[] = {
      {"a resolve that cannot start",
       {good, {"Broken", "mf1.local", model, {.start_error = -65537}}},
       "TCPIP::192.0.2.13::INSTR"},
      {"a resolve called back with an error",
       {good, {"Failed", std::nullopt, model}},
       "TCPIP::192.0.2.13::INSTR"},
      // Waited for one wait time, then given up.
      {"a resolve that never answers",
       {good, {"Silent", "mf1.local", model, {.silent = true}}},
       "TCPIP::192.0.2.13::INSTR"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Script(c.services);
    EXPECT_EQ(lxi::DiscoverLxiInstruments("", 1000), c.listed);
    ExpectReferencesReturned();
  }

  // A browse that fails gives no reference to give back; the caller learns that no daemon
  // answered.
  fake_dnssd::Script failing;
  failing.browse_error = -65537;
  script_(&failing);
  lxi::DiscoveryOutcome outcome = lxi::DiscoveryOutcome::kBrowsed;
  EXPECT_EQ(lxi::DiscoverLxiInstruments("", 1000, outcome), "");
  EXPECT_EQ(outcome, lxi::DiscoveryOutcome::kNoDaemon);
  EXPECT_EQ(counters().browses, 1);
  EXPECT_EQ(counters().deallocations, 0);
  ExpectReferencesReturned();

  // A reference without a socket: nothing to wait on, so nothing is processed.
  fake_dnssd::Script broken;
  broken.replies = replies_.data();
  broken.reply_count = replies_.size();
  const Wakeup announced[] = {Wakeup{replies_.size()}};
  broken.wakeups = announced;
  broken.wakeup_count = 1;
  broken.services = resolves_.data();
  broken.service_count = resolves_.size();
  broken.no_socket = true;
  script_(&broken);
  EXPECT_EQ(lxi::DiscoverLxiInstruments("", 1000), "");
  EXPECT_EQ(counters().wakeups, 0);
  ExpectReferencesReturned();

  // No library, and a library without one of the entry points: nothing is called.
  for (const char* library : {"/nonexistent/libdns_sd.so.1", FAKE_DNSSD_PARTIAL_LIBRARY}) {
    SCOPED_TRACE(library);
    Script({good});
    lxi::SetDiscoverySettings({library, &FakeLookup});
    EXPECT_EQ(lxi::DiscoverLxiInstruments("", 1000, outcome), "");
    EXPECT_EQ(outcome, lxi::DiscoveryOutcome::kNoLibrary);
    EXPECT_EQ(counters().browses, 0);
  }
  void* partial = dlopen(FAKE_DNSSD_PARTIAL_LIBRARY, RTLD_NOW);
  ASSERT_NE(partial, nullptr);
  auto read_partial_counters =
      reinterpret_cast<void (*)(fake_dnssd::Counters*)>(dlsym(partial, "FakeDnsSdCounters"));
  fake_dnssd::Counters partial_counters;
  read_partial_counters(&partial_counters);
  EXPECT_EQ(partial_counters.browses, 0);
  // The library named again is found again.
  lxi::SetDiscoverySettings({FAKE_DNSSD_LIBRARY, &FakeLookup});
  EXPECT_EQ(lxi::DiscoverLxiInstruments("", 1000, outcome), "TCPIP::192.0.2.13::INSTR");
  EXPECT_EQ(outcome, lxi::DiscoveryOutcome::kBrowsed);
}

TEST_F(DiscoveryTest, WaitsLastWholeSeconds) {
  const auto model = Txt({"Model=KQ5476"});
  // The second service is announced 300 ms after the first.
  const std::vector<Announced> services = {{"First", "mf1.local", model},
                                           {"Later", "mf2.local", model}};
  const std::vector<Wakeup> wakeups = {Wakeup{1}, Wakeup{1, 300}};
  // Below a second every wait is a poll: only what already waits is taken.
  Script(services, wakeups);
  EXPECT_EQ(lxi::DiscoverLxiInstruments("", 999), "TCPIP::192.0.2.11::INSTR");
  ExpectReferencesReturned();
  Script(services, wakeups);
  EXPECT_EQ(lxi::DiscoverLxiInstruments("", -5000), "TCPIP::192.0.2.11::INSTR");
  Script(services, wakeups);
  EXPECT_EQ(lxi::DiscoverLxiInstruments("", 1000),
            "TCPIP::192.0.2.12::INSTR,TCPIP::192.0.2.11::INSTR");
}

TEST_F(DiscoveryTest, EndlessAnnouncementsEndAfterTenWaits) {
  const auto model = Txt({"Model=KQ5477"});
  // A first service, then the same one again every 50 ms for ever.
  Script({{"Chatty", "mf1.local", model}}, {}, /*endless=*/true);
  const Clock::time_point start = Clock::now();
  const std::string found = lxi::DiscoverLxiInstruments("", 1000);
  const auto took = Clock::now() - start;
  EXPECT_GE(took, std::chrono::seconds(10));
  EXPECT_LT(took, std::chrono::seconds(60));
  EXPECT_EQ(found.rfind("TCPIP::192.0.2.11::INSTR,", 0), 0u);
  ExpectReferencesReturned();
}

TEST_F(DiscoveryTest, OneDiscoveryAtATime) {
  // The second service comes 300 ms into each browse. Run side by side, the two browses would
  // fill one list of services; one after the other, each lists both services once.
  Script({{"First", "mf1.local", Txt({"Model=KQ5435"})},
          {"Later", "mf2.local", Txt({"Model=KQ5435"})}},
         {Wakeup{1}, Wakeup{1, 300}});
  std::string results[2];
  std::thread other([&] { results[1] = lxi::DiscoverLxiInstruments("", 1000); });
  results[0] = lxi::DiscoverLxiInstruments("", 1000);
  other.join();
  const std::string both = "TCPIP::192.0.2.12::INSTR,TCPIP::192.0.2.11::INSTR";
  EXPECT_EQ(results[0], both);
  EXPECT_EQ(results[1], both);
  EXPECT_EQ(counters().browses, 2);
  ExpectReferencesReturned();
}

TEST_F(DiscoveryTest, ThroughTheChassisFunctions) {
  Script({{"Mainframe", "mf2.local", Txt({"Model=KQ9386-B"})}});
  LibSession session;
  ImpSystemState state;
  ImpSystemInstrumentSpecific specific(session, state);
  // Not initialised does not matter: discovery needs no instrument.
  EXPECT_EQ(specific.DiscoverLxiInstruments("", 1000), "TCPIP::192.0.2.12::INSTR");
}

// Avahi's library with no daemon to talk to: it loads, the browse fails at once.
TEST(DiscoveryWithoutDaemon, EndsAtOnceWithNothing) {
  void* real = dlopen(lxi::kDefaultDnsSdLibrary, RTLD_NOW);
  ASSERT_NE(real, nullptr) << "the DNS-SD library is not installed (scripts/setup installs it)";
  ASSERT_EQ(setenv("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=/nonexistent/zelk-test-bus", 1), 0);
  ASSERT_EQ(setenv("AVAHI_COMPAT_NOWARN", "1", 1), 0);
  const lxi::DiscoverySettings previous = lxi::SetDiscoverySettings({});
  const Clock::time_point start = Clock::now();
  lxi::DiscoveryOutcome outcome = lxi::DiscoveryOutcome::kBrowsed;
  EXPECT_EQ(lxi::DiscoverLxiInstruments("", 5000, outcome), "");
  EXPECT_EQ(outcome, lxi::DiscoveryOutcome::kNoDaemon);
  EXPECT_LT(Clock::now() - start, std::chrono::seconds(5));
  lxi::SetDiscoverySettings(previous);
}

}  // namespace
}  // namespace system_test
