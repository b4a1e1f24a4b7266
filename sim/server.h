// Serves a simulator over TCP: accepts connections on port 7117 of one address and serves each on
// a thread of its own, answering its requests strictly in the order they arrive.
#pragma once

#include <condition_variable>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "sim/simulator.h"

namespace sim {

class Server {
 public:
  // Serves on a socket already bound to address:7117 (listening or not) and takes it over.
  Server(Simulator& simulator, int bound_socket);
  // Binds address:7117 itself. Throws std::system_error when the address cannot be bound.
  Server(Simulator& simulator, const std::string& address);
  ~Server();
  Server(const Server&) = delete;
  Server& operator=(const Server&) = delete;

  // The address listened on, e.g. "127.0.0.2".
  const std::string& address() const { return address_; }

  // Stops accepting, ends every connection and joins the threads. Idempotent.
  void Stop();

 private:
  struct Connection;

  void Start(int listening_socket);
  void AcceptLoop();
  void Serve(Connection& connection);
  void ReapFinished();
  // Sleeps for up to `delay`; false when the server stops meanwhile.
  bool Sleep(std::chrono::milliseconds delay);

  Simulator& simulator_;
  std::string address_;
  int listen_fd_ = -1;
  int wake_fd_ = -1;  // eventfd that wakes the accept loop at stop
  std::thread acceptor_;
  bool stopped_ = false;  // Stop() ran; touched by the owner's thread only

  std::mutex mutex_;
  std::condition_variable stop_cv_;
  bool stopping_ = false;
  std::list<std::unique_ptr<Connection>> connections_;
};

}  // namespace sim
