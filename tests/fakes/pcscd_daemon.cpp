/*
 * Runs a real pcscd with a virtual reader in network and mount namespaces of its own. Start writes
 * the reader configuration, opens the listening socket itself, forks, and hands the socket to the
 * daemon through systemd's socket activation variables. A separate program then lists the readers,
 * and the outcome is compared with readers_. Stop, which Start and the destructor call first, acts
 * only on a positive pid_ and resets it to -1.
 */
#include "tests/fakes/pcscd_daemon.h"

#include <fcntl.h>
#include <net/if.h>
#include <sched.h>
#include <signal.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "platform/pcsc/smart_card_codes.h"

extern char** environ;

namespace {

constexpr const char* kPcscd = "/usr/sbin/pcscd";
constexpr const char* kVpcdDriver = "/usr/lib/pcsc/drivers/serial/libifdvpcd.so";

std::string ProcessDirectory() { return "/tmp/kestro-pcscd-" + std::to_string(getpid()); }

// In the child, between fork and exec: system calls only.
bool BringLoopbackUp() {
  const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  ifreq request = {};
  memcpy(request.ifr_name, "lo", 3);
  bool up = ioctl(fd, SIOCGIFFLAGS, &request) == 0;
  request.ifr_flags = static_cast<short>(request.ifr_flags | IFF_UP | IFF_RUNNING);
  up = up && ioctl(fd, SIOCSIFFLAGS, &request) == 0;
  close(fd);
  return up;
}

// Writes "LISTEN_PID=<pid>" into `buffer` without the C library's formatting.
void FormatListenPid(char* buffer, size_t size, pid_t pid) {
  const char prefix[] = "LISTEN_PID=";
  char digits[16];
  size_t count = 0;
  do {
    // Digits come out last first: 407 is stored as '7', '0', '4' and copied backwards below.
    digits[count++] = static_cast<char>('0' + pid % 10);
    pid /= 10;
  } while (pid > 0 && count < sizeof digits);
  size_t at = 0;
  for (size_t i = 0; prefix[i] != '\0' && at + 1 < size; ++i) buffer[at++] = prefix[i];
  while (count > 0 && at + 1 < size) buffer[at++] = digits[--count];
  buffer[at] = '\0';
}

// A listening socket at `path`, made under another name and renamed into
// place, so that whoever sees the path appear can connect at once.
int ListenAt(const std::string& path) {
  const std::string fresh = path + ".new";
  // bind fails on a path that exists, so a leftover from a broken-off run is removed first.
  unlink(fresh.c_str());
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un address = {};
  address.sun_family = AF_UNIX;
  if (fd < 0 || fresh.size() >= sizeof address.sun_path) return -1;
  memcpy(address.sun_path, fresh.c_str(), fresh.size() + 1);
  if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || chmod(fresh.c_str(), 0666) != 0 ||
      listen(fd, 64) != 0 || rename(fresh.c_str(), path.c_str()) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

}  // namespace

PcscdDaemon::PcscdDaemon() { setenv("PCSCLITE_CSOCK_NAME", SocketPath().c_str(), 1); }

PcscdDaemon::~PcscdDaemon() {
  Stop();
  std::error_code ignored;
  std::filesystem::remove_all(ProcessDirectory(), ignored);
}

bool PcscdDaemon::Usable(std::string& why_not) {
  if (geteuid() != 0) {
    why_not = "pcscd runs in namespaces of its own, which only root may make";
    return false;
  }
  return true;
}

std::string PcscdDaemon::SocketPath() { return ProcessDirectory() + "/pcscd.comm"; }

// Names the namespace only while the child runs; pid_ is -1 after Stop.
std::string PcscdDaemon::NetworkNamespace() const { return "/proc/" + std::to_string(pid_) + "/ns/net"; }

std::string PcscdDaemon::Log() const { return ReadFile(dir_ / "pcscd.log"); }

void PcscdDaemon::Start(const ReaderLine& line) {
  Stop();
  // The set-up installs both: a missing one fails the test rather than hiding it.
  for (const char* needed : {kPcscd, kVpcdDriver}) {
    ASSERT_EQ(access(needed, F_OK), 0) << needed << " is missing (scripts/install-deps.sh installs it)";
  }
  std::filesystem::create_directories(dir_ / "conf");
  std::filesystem::create_directories(dir_ / "run");
  std::filesystem::create_directories(ProcessDirectory());
  char port[8];
  // Port 35963 becomes "0x8C7B", used both in the device name and as the channel.
  snprintf(port, sizeof port, "0x%04X", line.port);
  std::ofstream(dir_ / "conf/vpcd") << "FRIENDLYNAME \"" << line.name << "\"\nDEVICENAME /dev/null:" << port
                                     << "\nLIBPATH " << kVpcdDriver << "\nCHANNELID " << port << "\n";
  // The names the listing must show, in this order, for WaitUntilListing to succeed.
  readers_ = {line.name + " 00 00", line.name + " 00 01"};

  // Listening before the fork lets clients connect at once; their connections queue until the
  // daemon accepts them.
  const int listener = ListenAt(SocketPath());
  ASSERT_GE(listener, 0) << "cannot listen at " << SocketPath() << ": " << strerror(errno);
  // Everything the child needs is made before the fork: after it, the child
  // only makes system calls.
  const std::string conf = dir_ / "conf";
  const std::string run = dir_ / "run";
  const std::string log = dir_ / "pcscd.log";
  const char* argv[] = {"pcscd", "--foreground", "--config", conf.c_str(), nullptr};
  std::vector<std::string> kept;
  // Inherited LISTEN_ variables are dropped, as they would clash with those added below.
  for (char** e = environ; *e != nullptr; ++e) {
    if (strncmp(*e, "LISTEN_", 7) != 0) kept.emplace_back(*e);
  }
  // envp points at this buffer, and the child fills its own copy after the fork, since LISTEN_PID
  // must be the child's id.
  char listen_pid[32] = "LISTEN_PID=";
  std::vector<char*> envp;
  for (std::string& e : kept) envp.push_back(e.data());
  envp.push_back(const_cast<char*>("LISTEN_FDS=1"));
  envp.push_back(listen_pid);
  envp.push_back(nullptr);

  pid_ = fork();
  if (pid_ == 0) {
    FormatListenPid(listen_pid, sizeof listen_pid, getpid());
    // Each step has its own exit code, which WaitUntilListing can report as a raw wait status: 122
    // shows as 31232. _exit also skips the exit handlers and unflushed buffers copied from the
    // test.
    if (unshare(CLONE_NEWNET | CLONE_NEWNS) != 0) _exit(120);
    // Without private propagation the bind mount over /run could spread to the machine's own mount
    // table.
    if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) _exit(121);
    if (mount(run.c_str(), "/run", nullptr, MS_BIND, nullptr) != 0) _exit(122);
    // A new network namespace starts with its loopback interface down.
    if (!BringLoopbackUp()) _exit(123);
    const int out = open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    if (out < 0 || dup2(out, 1) < 0 || dup2(out, 2) < 0) _exit(124);
    // The socket is the daemon's descriptor 3 (SD_LISTEN_FDS_START).
    if (listener == 3 ? fcntl(3, F_SETFD, 0) != 0 : dup2(listener, 3) != 3) _exit(125);
    // Descriptor 3 stays open across the exec: a dup2 copy carries no FD_CLOEXEC, but dup2 of 3
    // onto itself would leave the flag set, hence the fcntl for that case.
    execve(kPcscd, const_cast<char**>(argv), envp.data());
    _exit(127);
  }
  // The child has its own copy. Were this one kept, clients would still queue on the socket after
  // the daemon's death instead of being refused.
  close(listener);
  ASSERT_GT(pid_, 0) << "cannot fork: " << strerror(errno);
  std::string problem;
  ASSERT_TRUE(WaitUntilListing(problem)) << problem << "\npcscd's log:\n" << Log();
}

bool PcscdDaemon::WaitUntilListing(std::string& problem) {
  // Asked from a process of its own, as another program would: pcsc-lite
  // shares its client state between the contexts of one process, and the
  // test's service may wait on a context of its own meanwhile.
  const std::string listed_text = ListReadersElsewhere(problem);
  if (!problem.empty()) return false;
  std::vector<std::string> listed;
  std::string result_line;
  size_t start = 0;
  // The first line is the result, the following ones are reader names; text without a closing line
  // break is ignored.
  for (size_t end; (end = listed_text.find('\n', start)) != std::string::npos; start = end + 1) {
    const std::string line = listed_text.substr(start, end - start);
    if (result_line.empty()) {
      result_line = line;
    } else {
      listed.push_back(line);
    }
  }
  if (result_line == "result " + std::to_string(platform::kSCardSuccess) && listed == readers_) return true;
  int status = 0;
  const bool ended = waitpid(pid_, &status, WNOHANG) == pid_;
  // waitpid has reaped the child, so its id may be reused and Stop must not signal it.
  if (ended) pid_ = -1;
  problem = "pcscd is not serving (" + result_line + ", " + std::to_string(listed.size()) + " readers" +
            (ended ? ", ended with status " + std::to_string(status) : std::string()) + ")";
  return false;
}

std::string PcscdDaemon::ListReadersElsewhere(std::string& problem) {
  int out[2];
  if (pipe2(out, O_CLOEXEC) != 0) {
    problem = std::string("cannot make a pipe: ") + strerror(errno);
    return std::string();
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  const char* argv[] = {KESTRO_PCSC_LIST_READERS, nullptr};
  pid_t lister = -1;
  const int spawned = posix_spawn(&lister, argv[0], &actions, nullptr, const_cast<char**>(argv), environ);
  posix_spawn_file_actions_destroy(&actions);
  // The read loop sees the end of the pipe only once the write ends are closed, this one included.
  close(out[1]);
  std::string text;
  char buffer[512];
  for (ssize_t got; spawned == 0 && (got = read(out[0], buffer, sizeof buffer)) != 0;) {
    if (got > 0) text.append(buffer, static_cast<size_t>(got));
    if (got < 0 && errno != EINTR) break;
  }
  close(out[0]);
  if (spawned != 0) {
    problem = std::string("cannot run ") + argv[0] + ": " + strerror(spawned);
    return std::string();
  }
  int status = 0;
  // Waiting comes after reading to the end, as a lister blocked on a full pipe would not exit.
  waitpid(lister, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    problem = "the reader listing ended with status " + std::to_string(status);
  }
  return text;
}

void PcscdDaemon::Stop() {
  // Also keeps kill from getting -1, which would signal every process the caller may reach.
  if (pid_ <= 0) return;
  kill(pid_, SIGTERM);
  int status = 0;
  waitpid(pid_, &status, 0);
  pid_ = -1;
  unlink(SocketPath().c_str());
}
