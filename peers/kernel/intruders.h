// peers/kernel/intruders.h -- peers that try to take a program's link before the program does: they
// connect to the kernel's listening end first, each with what its kind sends, and afterwards tell
// whether the kernel dropped them and whether any byte ever reached them.
//
// The kernel accepts the connections of its listening end one at a time, in the order they were
// made, so intruders connected before the program is started are all met before the program is.
#ifndef TESSEL_KERNEL_INTRUDERS_H
#define TESSEL_KERNEL_INTRUDERS_H

#include <cstdint>
#include <string>
#include <vector>

namespace kernel {

// One connection of an intruder; sock is a SOCKET, ~0 once closed.
struct IntruderConn {
  std::string kind;
  uintptr_t sock = ~(uintptr_t)0;
};

// What one kind of intruder found: how many connections it made, how many of them the other end
// closed, how many bytes reached them; for "Late", how many connections were refused.
struct IntruderResult {
  std::string kind;
  int connections = 0;
  int dropped = 0;
  int refused = 0;
  long long bytesReceived = 0;
};

// 1 when kind is one of the kinds below.
bool isIntruderKind(const std::string &kind);

// Connects the intruders of kinds, in order, to 127.0.0.1:port, each sending what its kind sends
// (key is the link's real key, from which the near misses are made). false with why when a
// connection could not be made; the ones made are closed again.
bool startIntruders(int port, const std::string &key, const std::vector<std::string> &kinds,
                    std::vector<IntruderConn> *out, std::string *why);

// Reads every connection until the other end closes it or boundMs has passed, counting the bytes,
// then closes them all; one result per kind, in the order first given. A late intruder then tries
// the port once more: the listening end must be gone.
std::vector<IntruderResult> intruderReport(int port, std::vector<IntruderConn> &conns, unsigned boundMs);

// Closes whatever connections are still open. Safe to repeat.
void closeIntruders(std::vector<IntruderConn> &conns);

}  // namespace kernel

#endif  // TESSEL_KERNEL_INTRUDERS_H
