// Runs an example program of the build's bin folder as a user runs it, collecting what it prints.
#pragma once

#include <sys/wait.h>

#include <cstdio>
#include <string>

namespace examples_test {

struct ProgramRun {
  int exit_code = -1;
  std::string output;  // standard output and standard error, interleaved
};

// Runs "<environment> <path> <arguments>" through the shell.
inline ProgramRun RunCommand(const std::string& path, const std::string& arguments,
                             const std::string& environment = "") {
  ProgramRun run;
  const std::string command = environment + " " + path + " " + arguments + " 2>&1";
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) return run;
  char buffer[4096];
  std::size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) run.output.append(buffer, n);
  const int status = ::pclose(pipe);
  run.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

// Runs "<environment> <bin>/<program> <arguments>" through the shell.
inline ProgramRun RunProgram(const std::string& program, const std::string& arguments,
                             const std::string& environment = "") {
  return RunCommand(std::string(ZELK_BIN_DIR) + "/" + program, arguments, environment);
}

}  // namespace examples_test
