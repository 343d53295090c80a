/*
 * Polls the socket with a zero timeout, so the call returns at once; a poll that fails or reports
 * nothing gives false.
 */
#include "engine/httpd/mapping/peer_state.h"

#include <poll.h>

bool PeerClosed(int fd) {
  if (fd < 0) return false;
  pollfd probe = {fd, POLLRDHUP, 0};
  if (poll(&probe, 1, 0) != 1) return false;
  return (probe.revents & (POLLRDHUP | POLLHUP | POLLERR | POLLNVAL)) != 0;
}
