/*
 * Loads sections from in-memory values and checks what they store, which settings they refuse and
 * with what message, and how the loaded sections are kept in lists. GSection::Load throws a GStr
 * on a bad setting, returns true for a section ready to work and false for a volume template that
 * still needs a drive root. The later tests use load_section, which links each result into a
 * GSectionLists, and then the checks that look across all sections of such lists. The listening
 * tests open real UDP sockets on this machine.
 */
#include "service/sections/section.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "engine/foundation/registry/secret_scramble.h"
#include "engine/foundation/system/system_texts.h"
#include "service/sections/section_lists.h"
#include "tests/fakes/fake_section_values.h"

namespace {

using V = FakeSectionValues;
// Numeric values are unsigned 32-bit, so a negative number is handed over as its two's complement:
// -5 becomes 4294967291.
constexpr uint32_t kMinusFive = static_cast<uint32_t>(-5);

// The message a section's loading throws; "" when it loads.
std::string LoadError(const V& values, const char* drive_root = nullptr) {
  GSection section("SOFTWARE\\Tuvik Software\\Kestro", "s1");
  try {
    // The returned bool is dropped on purpose of the result type: a volume template returns false
    // without any error, so it yields "" just as an active section does.
    section.Load(values, drive_root);
  } catch (const GStr& message) {
    return message.str();
  }
  return "";
}

TEST(SectionLoad, ChecksAndTheirMessages) {
  // Port 70000 is above 65535, the highest UDP port, so its bind cannot succeed. Cases with a bad
  // allowfrom entry expect that entry's message instead, which shows the list is checked before
  // the bind; the case with a well-formed list gets as far as the port error.
  struct Case {
    V values;
    std::string message;
  } cases[] = {
      {V{{"url", "null"}}, "Missing required registry value 'Volume' or 'Directory' in section 's1'"},
      {V{{"directory", "/in"}}, "Missing required registry value 'URL' in section 's1'"},
      {V{{"directory", "/in"}, {"url", ""}}, "Missing required registry value 'URL' in section 's1'"},
      {V{{"directory", "/in"}, {"url", "null"}, {"Colour", "red"}}, "Unknown registry value 'colour' in section 's1'"},
      // the key's unnamed default value is set: not a setting, so unknown
      {V{{"directory", "/in"}, {"url", "null"}, {"", "x"}}, "Unknown registry value '' in section 's1'"},
      {V{{"directory", "/in"}, {"url", "gopher://h/x"}}, "Error in URL 'gopher://h/x': scheme 'gopher' not supported"},
      {V{{"directory", "/in"}, {"url", "null"}, {"transfername", "x.tmp"}}, "TransferName can only be set for ftp uploads!"},
      {V{{"directory", "/in"}, {"url", "ftp://h/in/file.txt"}, {"transfername", "x.tmp"}},
       "TransferName requires destination path to end in a slash!"},
      {V{{"directory", "/in"}, {"url", "ftp://h/in/"}, {"transfermode", "ebcdic"}},
       "TransferMode must be set to either ascii or binary!"},
      {V{{"directory", "/in"}, {"url", "null"}, {"response200", "explode"}},
       "Response '200' specifies an unknown action 'explode'"},
      {V{{"directory", "/in"}, {"url", "null"}, {"Response500-", "delete, beep"}},
       "Response '500-' specifies non-chainable action 'delete, beep'"},
      {V{{"directory", "/in"}, {"url", "null"}, {"listenport", 70000u}},
       "Cannot bind listening socket to port 70000: " + GetErrorText(87).str()},
      // who may send to the socket: a host access list that says plainly what it means
      {V{{"directory", "/in"}, {"url", "null"}, {"allowfrom", "127.0.0.1"}},
       "AllowFrom requires ListenPort in section 's1'"},
      {V{{"directory", "/in"}, {"url", "null"}, {"listenport", 70000u}, {"allowfrom", "127.0.0.1, 10.0.0.300/8"}},
       "Invalid entry '10.0.0.300/8' in AllowFrom of section 's1'"},
      {V{{"directory", "/in"}, {"url", "null"}, {"listenport", 70000u}, {"allowfrom", "10.0.0.0/8x"}},
       "Entry '10.0.0.0/8x' in AllowFrom of section 's1' is not plain dotted decimal; it reads as "
       "10.0.0.0/255.255.255.255"},
      {V{{"directory", "/in"}, {"url", "null"}, {"listenport", 70000u}, {"allowfrom", "127.0.0.1; .lan, !10.0.0.0/8; ALL"}},
       "Cannot bind listening socket to port 70000: " + GetErrorText(87).str()},
      // a volume template is checked as completely as an active section
      {V{{"volume", "[USB1]"}, {"url", "smtp://h"}}, "Error in URL 'smtp://h': scheme 'smtp' not supported"},
      {V{{"directory", "/in"}, {"url", "null"}, {"recursive", 1u}, {"response200-299", "move done/%Y"}},
       "Response '200-299' in section 's1' moves files into the directory the section watches: each file would be "
       "delivered again"},
      // fine
      {V{{"directory", "/in"}, {"url", "null"}}, ""},
      {V{{"DIRECTORY", "/in"}, {"URL", "null"}, {"_unknown", "x"}, {"#old", "y"}, {";off", "z"}}, ""},
      {V{{"directory", "/in"}, {"url", "ftp://h/in/"}, {"transfername", "%H%M.tmp"}, {"transfermode", "ASCII"}}, ""},
      {V{{"directory", "/in"}, {"url", "http://h/p"}, {"transfermode", "ebcdic"}}, ""},
  };
  // An expected "" means the section loads. Those cases show that setting names ignore case, that
  // names starting with "_", "#" or ";" are passed over, and that a bad transfermode matters for
  // ftp but not for http.
  for (const Case& c : cases) EXPECT_EQ(LoadError(c.values), c.message);
}

TEST(SectionLoad, MovesBackIntoTheWatchedTreeAreRefused) {
  struct Case {
    const char* directory;
    bool recursive;
    // The target as written after "move " in the response; a relative one is resolved against the
    // section's directory.
    const char* move;
    bool refused;
  } cases[] = {
      {"/in", false, "done", false},  // a subdirectory of a flat section is not watched
      {"/in", true, "done", true},
      {"/in", true, "/in/done/%Y/%m", true},
      {"/in/", false, "/in", true},  // back into the directory itself
      {"/in", false, "./", true},
      {"/in", false, "/in/./x/..", true},
      {"/in", true, "../in-done", false},  // a sibling whose name begins alike
      {"/in", true, "/inbox", false},
      {"/in", true, "\\in\\sub", true},  // "\" written the Windows way
      {"/data/in", true, "/data", false},    // a parent is not watched
  };
  // The target is compared after "." and ".." are resolved, and by whole path components. So
  // "/in/./x/.." becomes "/in" and is refused, while "../in-done" becomes "/in-done", which merely
  // shares the first letters with "/in" and is allowed.
  for (const Case& c : cases) {
    const std::string move = std::string("move ") + c.move;
    // The setting holds a pointer into move, which is a named string so that it outlives both uses
    // of values below.
    const V values{{"directory", c.directory}, {"url", "null"}, {"recursive", c.recursive ? 1u : 0u},
                   {"response200", move.c_str()}};
    // Any error counts as a refusal here, so the other settings must be valid. The second
    // LoadError is evaluated only when the check fails, to show the message.
    EXPECT_EQ(!LoadError(values).empty(), c.refused) << c.directory << " move " << c.move << ": " << LoadError(values);
  }
  // a volume template has no directory of its own yet: its drive copy is checked
  const V on_drive{{"volume", "[USB1]"}, {"directory", "/in"}, {"url", "null"}, {"recursive", 1u}, {"response200", "move done"}};
  // Without a drive root the recursive section stays a template and loads. With "/media/usb1" its
  // directory becomes "/media/usb1/in", the move goes to "done" below that, and the copy is
  // refused.
  EXPECT_EQ(LoadError(on_drive), "");
  EXPECT_NE(LoadError(on_drive, "/media/usb1"), "");
}

TEST(SectionLoad, UrlErrorsNameTheUrlWithoutItsPassword) {
  // "null" is only the null destination in lower case; in capitals it is no URL at all
  const std::string upper = LoadError(V{{"directory", "/in"}, {"url", "NULL"}});
  // rfind with position 0 can match only at the very start, so a result of 0 means "begins with".
  // The text after the prefix is left open.
  EXPECT_EQ(upper.rfind("Error in URL 'NULL': ", 0), 0u) << upper;
  EXPECT_NE(upper.find("12006"), std::string::npos) << upper;

  const std::string port = LoadError(V{{"directory", "/in"}, {"url", "ftp://ann:secret@h:99999/in/"}});
  // Port 99999 is out of range, which makes the URL fail. User, host and port stay readable in the
  // message; only the password is replaced.
  EXPECT_EQ(port.rfind("Error in URL 'ftp://ann:***@h:99999/in/': ", 0), 0u) << port;
  EXPECT_EQ(port.find("secret"), std::string::npos);

  // A URL that cannot be split does not say where its password ends: a "/" or "#" within it, or a
  // scheme not followed by "://", must not let it through.
  const struct {
    const char* url;
    // In the third URL, which lacks "://", the user name cannot be told from the rest either, so
    // everything between the scheme's colon and the "@" is masked.
    const char* named;
  } malformed[] = {
      {"ftp://ann:pa/ss@h/in/", "ftp://ann:***@h/in/"},
      {"ftp://ann:pa#ss@h/in/", "ftp://ann:***@h/in/"},
      {"ftp:/ann:pass@h/in/", "ftp:***@h/in/"},
  };
  for (const auto& c : malformed) {
    const std::string message = LoadError(V{{"directory", "/in"}, {"url", c.url}});
    EXPECT_EQ(message.rfind(std::string("Error in URL '") + c.named + "': ", 0), 0u) << message;
    // All three passwords end in "ss" right before the "@", so this one search finds a leaked tail
    // of any of them.
    EXPECT_EQ(message.find("ss@"), std::string::npos) << message;
  }
}

TEST(SectionLoad, StoresWhatItReads) {
  GSection section("key", "s1");
  // Names are given in mixed case because lookups must not depend on it. Every setting has to pass
  // its check, or Load throws before anything below can be compared.
  ASSERT_TRUE(section.Load(V{{"Directory", "/data/in\\"},
                             {"url", "ftp://h:2121/in/"},
                             {"Recursive", 1u},
                             {"disableevents", 1u},
                             {"preservedirs", 1u},
                             {"passiveftp", 1u},
                             {"transfermode", "bin"},
                             {"excludeprefix", "tmp, ~"},
                             {"includeext", "csv"},
                             {"content_type", "text/csv"},
                             {"initialdelay", kMinusFive},
                             {"priority", 3u},
                             {"wait_lowers_priority", 10u},
                             {"completionbeeps", 2u},
                             {"completioneject", 1u},
                             {"disablefileinfo", 1u},
                             {"ignoreinvalidcert", 1u},
                             {"authentication", "bob:pw"},
                             {"response200", "delete"},
                             {"response500-", "retry 60 2, move /data/failed"}}));
  EXPECT_EQ(section.name(), "s1");
  EXPECT_EQ(section.key_path(), "key");
  EXPECT_EQ(section.config().source.directory, "/data/in") << "a trailing backslash is dropped";
  EXPECT_TRUE(section.config().source.recursive);
  EXPECT_TRUE(section.config().source.disableevents);
  EXPECT_TRUE(section.config().preservedirs);
  EXPECT_TRUE(section.config().passiveftp);
  // The short form "bin" is enough to select binary transfer.
  EXPECT_TRUE(section.config().binary_transfer);
  EXPECT_EQ(section.config().DeliveryKind(), "ftp");
  EXPECT_EQ(section.config().destination.host, "h");
  EXPECT_EQ(section.config().destination.port, 2121);
  // The path is stored without the slash that separates it from the host, and keeps its trailing
  // one.
  EXPECT_EQ(section.config().destination.path, "in/");
  // The URL names no user, so both credentials come from the authentication value "bob:pw", split
  // at the colon.
  EXPECT_EQ(section.config().destination.user, "bob");
  EXPECT_EQ(section.config().destination.password, "pw");
  // The excluded prefix wins over the included extension: "tmpdata.csv" ends in csv but starts
  // with "tmp". "a.txt" is dropped because includeext admits csv only.
  EXPECT_TRUE(section.config().source.filters.Excludes("tmpdata.csv"));
  EXPECT_TRUE(section.config().source.filters.Excludes("a.txt"));
  EXPECT_FALSE(section.config().source.filters.Excludes("a.csv"));
  EXPECT_EQ(section.config().source.content_type, "text/csv");
  EXPECT_EQ(section.config().source.initialdelay, 0) << "-5 behaves as 0";
  EXPECT_EQ(section.config().priority, 3);
  EXPECT_EQ(section.config().wait_lowers_priority, 10);
  EXPECT_EQ(section.config().source.completionbeeps, 2);
  EXPECT_TRUE(section.config().source.completioneject);
  EXPECT_TRUE(section.config().disablefileinfo);
  EXPECT_TRUE(section.config().ignoreinvalidcert);
  // The actions of all responses are counted together: one from response200 and two from the chain
  // "retry 60 2, move /data/failed". The move is allowed in this recursive section because its
  // target lies outside /data/in.
  EXPECT_EQ(section.config().actions.size(), 3u);
  EXPECT_FALSE(section.config().source.archiveattr);
  // A listener exists only when listenport is set.
  EXPECT_EQ(section.udp_listener(), nullptr);
}

TEST(SectionLoad, DefaultsAndTypeMismatches) {
  GSection plain("key", "s1");
  ASSERT_TRUE(plain.Load(V{{"directory", "/in/"}, {"url", "null"}}));
  EXPECT_EQ(plain.config().source.directory, "/in");
  EXPECT_EQ(plain.config().source.initialdelay, 2);
  // The null destination is stored as an empty scheme, not as the word "null".
  EXPECT_EQ(plain.config().destination.scheme, "");

  // a number stored as text reads as 0, and replaces the default
  GSection text_delay("key", "s1");
  ASSERT_TRUE(text_delay.Load(V{{"directory", "/in"}, {"url", "null"}, {"initialdelay", "5"}}));
  EXPECT_EQ(text_delay.config().source.initialdelay, 0);

  // a negative priority counts as 0, the lowest a pass serves
  GSection negative("key", "s1");
  ASSERT_TRUE(negative.Load(V{{"directory", "/in"}, {"url", "null"}, {"priority", kMinusFive}}));
  EXPECT_EQ(negative.config().priority, 0);

  // a "resetarchive" action switches the archive filter on
  GSection archive("key", "s1");
  ASSERT_TRUE(archive.Load(V{{"directory", "/in"}, {"url", "null"}, {"archiveattr", 0u}, {"response200", "resetarchive"}}));
  // The explicit archiveattr of 0 does not win over the action. Without the filter, clearing a
  // file's archive mark would have no effect on which files are picked up.
  EXPECT_TRUE(archive.config().source.archiveattr);

  // the section's authentication may be stored scrambled
  GSection scrambled("key", "s1");
  // The value is scrambled at run time, so the test depends on the round trip and not on a fixed
  // scrambled text.
  const GStr secret = ScrambleSecret("carl:s3cret", nullptr);
  ASSERT_TRUE(scrambled.Load(V{{"directory", "/in"}, {"url", "https://h/p"}, {"authentication", secret.c_str()}}));
  // Loading unscrambles the value first and splits it afterwards, so the config holds plain text
  // from here on.
  EXPECT_EQ(scrambled.config().authentication, "carl:s3cret");
  EXPECT_EQ(scrambled.config().destination.user, "carl");
  EXPECT_EQ(scrambled.config().destination.password, "s3cret");
  EXPECT_EQ(scrambled.config().DeliveryKind(), "https");
}

TEST(SectionLoad, VolumeTemplateAndDriveCopy) {
  // The directory uses backslashes at both ends and the drive root below ends in a slash, so
  // joining them has to normalise both sides.
  const V values{{"volume", "[USB1][LOGGER]"}, {"directory", "\\data\\"}, {"url", "udp://listener"}};
  GSection volume_template("key", "stick");
  EXPECT_FALSE(volume_template.Load(values)) << "a template waits for its drive";
  EXPECT_EQ(volume_template.config().volumes, "[USB1][LOGGER]");

  GSection on_drive("key", "stick");
  EXPECT_TRUE(on_drive.Load(values, "/media/usb1/"));
  // The copy drops the volume labels, which marks it as a section bound to a drive and no longer a
  // template.
  EXPECT_EQ(on_drive.config().volumes, "");
  // "/media/usb1/" and "\data\" give "/media/usb1/data": one separator at the joint, none at the
  // end.
  EXPECT_EQ(on_drive.config().source.directory, "/media/usb1/data");
  EXPECT_EQ(on_drive.config().DeliveryKind(), "udp");

  GSection drive_root_only("key", "stick");
  EXPECT_TRUE(drive_root_only.Load(V{{"volume", "[USB1]"}, {"url", "null"}}, "/media/usb1"));
  EXPECT_EQ(drive_root_only.config().source.directory, "/media/usb1");

  // a drive mounted at the root of the tree
  GSection at_root("key", "stick");
  EXPECT_TRUE(at_root.Load(values, "/"));
  // Joining to the root must not double the slash, so the result is "/data" and not "//data".
  EXPECT_EQ(at_root.config().source.directory, "/data");
  GSection root_only("key", "stick");
  EXPECT_TRUE(root_only.Load(V{{"volume", "[USB1]"}, {"url", "null"}}, "/"));
  // Dropping trailing slashes stops at the root itself; otherwise the directory would end up
  // empty.
  EXPECT_EQ(root_only.config().source.directory, "/");
}

// Asks the kernel which port a socket is bound to, in host byte order. This is how a port chosen
// by the system becomes known.
int BoundPort(int fd) {
  sockaddr_in address{};
  socklen_t length = sizeof address;
  getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
  return ntohs(address.sin_port);
}

TEST(SectionLoad, ListenPortOpensAUdpSocket) {
  // a free port, found by binding one
  const int probe = socket(AF_INET, SOCK_DGRAM, 0);
  sockaddr_in address{};
  // sin_port stays 0 from the initialisation, which lets the kernel choose a free port.
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  const uint32_t port = static_cast<uint32_t>(BoundPort(probe));

  // held by a socket without SO_REUSEADDR: the bind fails
  const std::string busy = LoadError(V{{"directory", "/in"}, {"url", "null"}, {"listenport", port}});
  // The reason after the colon comes from the system, so only the prefix is compared.
  EXPECT_EQ(busy.rfind("Cannot bind listening socket to port " + std::to_string(port) + ": ", 0), 0u) << busy;

  // With SO_REUSEADDR on both, the listener binds beside the probe, which
  // keeps the port from other sockets until then.
  const int on = 1;
  // Setting the option after the probe was bound is enough, because it is consulted when another
  // socket tries to bind the same port.
  ASSERT_EQ(setsockopt(probe, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on), 0);
  GSection listener("key", "udp-in");
  ASSERT_TRUE(listener.Load(V{{"directory", "/in"}, {"url", "null"}, {"listenport", port}}));
  // The probe is closed before anything is sent; with both sockets open, the datagram could be
  // delivered to the probe.
  close(probe);
  ASSERT_NE(listener.udp_listener(), nullptr);
  const int fd = listener.udp_listener()->fd();
  EXPECT_EQ(BoundPort(fd), static_cast<int>(port));

  // a datagram too short for the device protocol is read and dropped, and the socket stays usable
  const int sender = socket(AF_INET, SOCK_DGRAM, 0);
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  to.sin_port = htons(static_cast<uint16_t>(port));
  ASSERT_EQ(sendto(sender, "I", 1, 0, reinterpret_cast<sockaddr*>(&to), sizeof to), 1);
  pollfd readable{fd, POLLIN, 0};
  // poll reports when the datagram has arrived, within five seconds at most, so OnReadable is not
  // called on an empty socket.
  ASSERT_EQ(poll(&readable, 1, 5000), 1);
  listener.udp_listener()->OnReadable();
  char byte;
  // MSG_DONTWAIT makes recv return -1 at once when nothing is queued; without it the test would
  // hang in exactly the case it expects.
  EXPECT_LT(recv(fd, &byte, 1, MSG_DONTWAIT), 0) << "drained";
  close(sender);
  // a volume template does not listen
  GSection volume_template("key", "udp-stick");
  // The same port is given here, yet Load returns false without opening a socket: listening starts
  // only with a copy bound to a drive.
  EXPECT_FALSE(volume_template.Load(V{{"volume", "[U]"}, {"url", "null"}, {"listenport", port}}));
  EXPECT_EQ(volume_template.udp_listener(), nullptr);
}

TEST(SectionLists, LoadingLinksAtTheHeadOfTheRightList) {
  GSectionLists lists;
  load_section(lists, V{{"directory", "/a"}, {"url", "null"}}, "key", "a");
  load_section(lists, V{{"directory", "/b"}, {"url", "null"}}, "key", "b");
  load_section(lists, V{{"volume", "[X]"}, {"url", "null"}}, "key", "v");
  // This section lacks a URL. The sizes checked next show that a section that fails to load is not
  // left in either list.
  EXPECT_THROW(load_section(lists, V{{"directory", "/c"}}, "key", "c"), GStr);
  ASSERT_EQ(lists.active.size(), 2u);
  // Each new section goes to the front, so the one loaded last comes first. Other tests rely on
  // this order to find a section.
  EXPECT_EQ(lists.active.front()->name(), "b");
  ASSERT_EQ(lists.volume.size(), 1u);
  EXPECT_EQ(lists.volume.front()->name(), "v");
  delete_all_sections(lists);
  EXPECT_TRUE(lists.active.empty());
  EXPECT_TRUE(lists.volume.empty());
}

TEST(SectionLists, OneInternalApplication) {
  GSectionLists lists;
  EXPECT_EQ(get_internal_app(lists), "");
  EXPECT_FALSE(any_internal_section(lists));
  load_section(lists, V{{"directory", "/a"}, {"url", "internal://Shop/in.zml"}}, "key", "a");
  load_section(lists, V{{"directory", "/b"}, {"url", "http://h/"}}, "key", "b");
  load_section(lists, V{{"directory", "/c"}, {"url", "internal://SHOP/other.zml"}}, "key", "c");
  // The spelling returned is the one from section "c", which was loaded last and therefore stands
  // first in the active list. The http section between the two is skipped.
  EXPECT_EQ(get_internal_app(lists), "SHOP") << "names differing in case are one application";
  EXPECT_TRUE(any_internal_section(lists));
  // Loading a second application succeeds, since a single section cannot see the others. The
  // conflict shows only when get_internal_app compares them.
  load_section(lists, V{{"directory", "/d"}, {"url", "internal://Office/in.zml"}}, "key", "d");
  try {
    get_internal_app(lists);
    ADD_FAILURE() << "two applications accepted";
  } catch (const GStr& message) {
    EXPECT_EQ(message, "All internal URLs *must* use the same application name!");
  }

  // volume templates do not name the application, but they do need the engine
  GSectionLists templates;
  load_section(templates, V{{"volume", "[X]"}, {"url", "internal://Other/x"}}, "key", "v");
  EXPECT_EQ(get_internal_app(templates), "");
  // The two functions differ on templates: this one counts them, get_internal_app does not.
  EXPECT_TRUE(any_internal_section(templates));
}

TEST(SectionLists, UdpDestinationsMustNameASection) {
  GSectionLists lists;
  load_section(lists, V{{"directory", "/a"}, {"url", "udp://Devices"}}, "key", "a");
  load_section(lists, V{{"volume", "[X]"}, {"url", "udp://stick"}}, "key", "v");
  try {
    check_udp_destinations(lists);
    ADD_FAILURE() << "a destination that names no section accepted";
  } catch (const GStr& message) {
    // Both destinations are unknown at this point. Either may be reported, so the test does not
    // fix the order in which the lists are searched.
    EXPECT_TRUE(message == "Error: UDP procotol references unknown section 'Devices'" ||
                message == "Error: UDP procotol references unknown section 'stick'")
        << message;
  }
  // Names are compared without regard to case; a volume template counts.
  load_section(lists, V{{"directory", "/d"}, {"url", "null"}, {"listenport", 0u}}, "key", "devices");
  load_section(lists, V{{"volume", "[Y]"}, {"url", "null"}}, "key", "STICK");
  EXPECT_NO_THROW(check_udp_destinations(lists));
}

}  // namespace
