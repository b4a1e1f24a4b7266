// The zelk-sim program: its start-up line, serving, a clean stop, and its refusals.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/sim/raw_link.h"
#include "tests/support/loopback.h"

namespace sim_test {
namespace {

namespace fs = std::filesystem;

// The program sits next to the test program in the build's bin folder.
fs::path ProgramPath() { return fs::read_symlink("/proc/self/exe").parent_path() / "zelk-sim"; }

// A free loopback address for a program that binds it itself.
std::string FreeAddress() {
  testing_support::LoopbackAddress address;
  return address.text();  // released when `address` goes: the program binds it next
}

// Runs the simulator as a child process with its standard output and standard error on two pipes.
// The read calls and Wait work on that one child, and the destructor ends it when a test leaves
// early, as a failed ASSERT does.
class Program {
 public:
  explicit Program(const std::vector<std::string>& args) {
    int out[2], err[2];
    // O_CLOEXEC closes the pipe ends themselves in the child on exec, while the copies dup2 makes
    // as 1 and 2 stay open. The program then holds a write end only through those two, so its exit
    // brings the end of file that Output and Errors wait for.
    if (::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0) std::abort();
    pid_ = ::fork();
    // The child must not return into the test run: when execv fails it leaves through _exit with
    // 127, which Wait then reports.
    if (pid_ == 0) {
      ::dup2(out[1], 1);
      ::dup2(err[1], 2);
      // The pointers lead into `program` and `args`, which live until execv has copied them. The
      // list must end with a null pointer.
      std::vector<char*> argv;
      const std::string program = ProgramPath().string();
      argv.push_back(const_cast<char*>(program.c_str()));
      for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
      argv.push_back(nullptr);
      ::execv(program.c_str(), argv.data());
      ::_exit(127);
    }
    ::close(out[1]);
    ::close(err[1]);
    out_ = out[0];
    err_ = err[0];
  }
  ~Program() {
    // After Wait pid_ is -1, and kill() would take that as every process it may signal. A child
    // not yet waited for is killed and then reaped, so that no zombie stays behind.
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      Wait();
    }
    ::close(out_);
    ::close(err_);
  }

  // One line of standard output (without its newline), waiting generously.
  std::string ReadLine() {
    std::string line;
    char c;
    while (true) {
      pollfd p{out_, POLLIN, 0};
      // Taking one byte at a time leaves whatever follows the newline in the pipe for the next
      // call. The 20 seconds count anew for each byte; on a time-out or at end of file the text so
      // far comes back, possibly empty.
      if (::poll(&p, 1, 20000) <= 0 || ::read(out_, &c, 1) != 1) return line;
      if (c == '\n') return line;
      line += c;
    }
  }
  // Everything the program writes to standard output until it exits.
  std::string Output() {
    std::string text;
    char buf[256];
    ssize_t n;
    while ((n = ::read(out_, buf, sizeof buf)) > 0) text.append(buf, static_cast<std::size_t>(n));
    return text;
  }
  // Reads until the program closes its standard error. It also works after Wait, since the pipe
  // keeps what was written.
  std::string Errors() {
    std::string text;
    char buf[256];
    ssize_t n;
    while ((n = ::read(err_, buf, sizeof buf)) > 0) text.append(buf, static_cast<std::size_t>(n));
    return text;
  }
  // Only to be called before Wait, which resets pid_.
  void Signal(int sig) { ::kill(pid_, sig); }
  // The exit status, or -1 when the program did not exit normally.
  int Wait() {
    int status = 0;
    ::waitpid(pid_, &status, 0);
    pid_ = -1;
    // A program killed by the signal itself gives -1, so a 0 in the signal test shows that it
    // caught the signal and ended by its own exit.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

 private:
  pid_t pid_ = -1;
  int out_ = -1, err_ = -1;
};

TEST(SimProgram, AnnouncesServesAndStopsOnSignals) {
  for (int sig : {SIGTERM, SIGINT}) {
    const std::string address = FreeAddress();
    Program program({"--address", address});
    // The start-up line must be read before connecting: until then the program may not be
    // listening yet and the connection could be refused.
    ASSERT_EQ(program.ReadLine(), "listening on " + address + ":7117");
    {
      RawLink link(address);
      // Status word 0, then the module type as a second word.
      EXPECT_EQ(link.Ask(2, kModuleType).payload, (Bytes{0, 0, 0, 0, 0, 0, 0, 2}));  // the DMM
      program.Signal(sig);  // stops also with a link still open
      EXPECT_TRUE(link.ClosedByPeer());
    }
    EXPECT_EQ(program.Wait(), 0) << "signal " << sig;
  }
}

TEST(SimProgram, ServesTheGivenDescription) {
  // The process id in the name keeps test programs running at the same time from sharing a file.
  const fs::path file = fs::temp_directory_path() /
                        ("zelk-sim-program-" + std::to_string(::getpid()) + ".json");
  // The temporary stream is closed at the end of this statement, so the file is complete before
  // the program starts.
  std::ofstream(file) << R"({"slots": [{"type": "switch"}]})";
  const std::string address = FreeAddress();
  Program program({"--address", address, "--config", file.string()});
  ASSERT_EQ(program.ReadLine(), "listening on " + address + ":7117");
  RawLink link(address);
  EXPECT_EQ(link.Ask(1, kModuleType).payload, (Bytes{0, 0, 0, 0, 0, 0, 0, 1}));
  // 0xFFFFFFFE is -2 as a signed word. Without --config node 2 answers 2, so this shows that the
  // given file took the place of the built-in chassis.
  EXPECT_EQ(link.Ask(2, kModuleType).payload, (Bytes{0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFE}));
  fs::remove(file);
}

TEST(SimProgram, HelpTellsTheOptionsWithAnExample) {
  for (const char* help : {"--help", "-h"}) {
    // Help comes after a complete --address option, yet the program must print it and exit instead
    // of serving.
    Program program({"--address", "127.0.0.1", help});
    // Output comes before Wait, so the pipe is drained while the program writes and a long text
    // cannot block it.
    const std::string text = program.Output();
    EXPECT_EQ(program.Wait(), 0);
    for (const char* part : {"usage: zelk-sim --address ADDRESS [--config FILE] [--log]",
                             "--config FILE", "--log", "TCPIP::ADDRESS::INSTR", "Example:\n"}) {
      EXPECT_NE(text.find(part), std::string::npos) << help << ": " << part << "\nin:\n" << text;
    }
  }
}

// Each request answered is logged with its connection, node, code, name and reply status, an
// unknown request and a refused one too.
TEST(SimProgram, LogsEveryRequestWithItsReplyStatus) {
  const std::string address = FreeAddress();
  Program program({"--address", address, "--log"});
  ASSERT_EQ(program.ReadLine(), "listening on " + address + ":7117");
  RawLink link(address);
  link.Ask(2, kModuleType);
  link.Ask(3, 0x12345678);
  link.Ask(0, kNextError);  // without its argument
  link.Ask(6, kInUse);      // the empty slot
  // The link is the first one to a fresh program, hence conn 1. The log lines wait in the pipe in
  // the order of the requests.
  EXPECT_EQ(program.ReadLine(), "conn 1 node 2 0x7FFF0003 ModuleType -> 0x00000000");
  EXPECT_EQ(program.ReadLine(), "conn 1 node 3 0x12345678 (unknown) -> 0xBAADF00D");
  EXPECT_EQ(program.ReadLine(), "conn 1 node 0 0x7FFF000A NextError -> 0x80008003");
  EXPECT_EQ(program.ReadLine(), "conn 1 node 6 0x7FFF0007 InUse -> 0xBAADF00D");
}

TEST(SimProgram, RefusesBadStarts) {
  const fs::path bad = fs::temp_directory_path() /
                       ("zelk-sim-bad-" + std::to_string(::getpid()) + ".json");
  std::ofstream(bad) << R"({"slots": [{"type": "scope"}]})";
  const fs::path huge =
      fs::temp_directory_path() / ("zelk-sim-huge-" + std::to_string(::getpid()) + ".json");
  // 1e400 is well-formed JSON, but a double ends near 1.8e308.
  std::ofstream(huge) << R"({"serial": 1e400, "slots": []})";
  const std::string huge_message = huge.string() + ": serial: a number beyond the range";
  testing_support::LoopbackAddress taken;
  // The listening socket holds the address through the whole test, so the bind in the last case
  // must fail.
  ASSERT_EQ(::listen(taken.fd(), 1), 0);
  // A wrong command line gives exit status 2; a start that fails on its file or address gives 1.
  const struct {
    std::vector<std::string> args;
    int exit_code;
    const char* message;
  } cases[] = {
      {{}, 2, "--address is required"},
      {{"--address"}, 2, "missing value"},
      {{"--port", "1"}, 2, "unknown argument"},
      {{"--address", "127.0.0.1", "--config", bad.string()}, 1, "unknown module type"},
      {{"--address", "127.0.0.1", "--config", "/nonexistent/x.json"}, 1, "x.json"},
      {{"--address", "127.0.0.1", "--config", huge.string()}, 1, huge_message.c_str()},
      {{"--address", taken.text()}, 1, "cannot bind"},
  };
  for (const auto& c : cases) {
    Program program(c.args);
    // The program must not announce itself before it refuses: ReadLine comes back empty at end of
    // file.
    EXPECT_EQ(program.ReadLine(), "");
    EXPECT_EQ(program.Wait(), c.exit_code);
    EXPECT_NE(program.Errors().find(c.message), std::string::npos) << c.message;
  }
  fs::remove(bad);
  fs::remove(huge);
}

}  // namespace
}  // namespace sim_test
