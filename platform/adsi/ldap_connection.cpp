/*
 * Every request is a synchronous libldap call on one handle, which Open creates and binds and the
 * destructor unbinds. The reading methods share ReadOne, a search of a single entry that copies
 * its attributes into a DirectoryAttributes list; Modify goes the other way and lays the changes
 * out as the arrays libldap expects. DefaultNamingContext and ObjectClassDefinitions start from
 * the root entry, whose DN is empty, and the latter then reads the subschema entry named there.
 * Result codes leave as HRESULTs through LdapResultToHresult, and a SigpipeHeld guard covers the
 * calls that use the socket.
 */
#include "platform/adsi/ldap_connection.h"

#include <ldap.h>
#include <signal.h>
#include <strings.h>
#include <time.h>

#include "platform/adsi/ldap_hresult.h"

namespace adsi {
namespace {

constexpr int kConnectSeconds = 30;
constexpr int kOperationSeconds = 120;
// The one filter this provider sends: every entry matches it, and the
// entry searched is named by the search's base alone.
constexpr char kAnyEntry[] = "(objectClass=*)";

// libldap writes to its socket with write(2): while it runs, SIGPIPE is held
// on the calling thread and one it raised is taken back, so a server that
// went away fails the call instead of ending the process.
class SigpipeHeld {
 public:
  SigpipeHeld() {
    sigset_t pending;
    sigpending(&pending);
    // A SIGPIPE already pending here was not raised by libldap, so the destructor must leave it
    // for its owner.
    was_pending_ = sigismember(&pending, SIGPIPE) == 1;
    sigset_t pipe;
    sigemptyset(&pipe);
    sigaddset(&pipe, SIGPIPE);
    // The previous mask is kept so that guards can nest: when Open fails to bind, the connection's
    // destructor makes a second guard, which restores a mask that still blocks SIGPIPE for the
    // outer one.
    pthread_sigmask(SIG_BLOCK, &pipe, &old_);
  }
  ~SigpipeHeld() {
    if (!was_pending_) {
      sigset_t pipe;
      sigemptyset(&pipe);
      sigaddset(&pipe, SIGPIPE);
      const timespec now{0, 0};
      // The zero timeout makes this a poll that takes back a pending SIGPIPE without waiting. It
      // must come before the mask is restored, since unblocking would deliver the signal.
      while (sigtimedwait(&pipe, nullptr, &now) == SIGPIPE) {
      }
    }
    pthread_sigmask(SIG_SETMASK, &old_, nullptr);
  }
  SigpipeHeld(const SigpipeHeld&) = delete;
  SigpipeHeld& operator=(const SigpipeHeld&) = delete;

 private:
  sigset_t old_;
  bool was_pending_ = false;
};

std::vector<std::string> ValuesOf(LDAP* ldap, LDAPMessage* entry, const char* name) {
  std::vector<std::string> values;
  // The berval form carries lengths, so values with zero bytes in them arrive whole. A null
  // result, as for an attribute without values, gives an empty list.
  berval** found = ldap_get_values_len(ldap, entry, name);
  if (!found) return values;
  for (berval** value = found; *value; ++value) values.emplace_back((*value)->bv_val, (*value)->bv_len);
  ber_bvecfree(found);
  return values;
}

// Owns the message of a search. libldap can hand one back even when the search fails, so freeing
// it in the destructor covers the early returns too.
class SearchResult {
 public:
  ~SearchResult() {
    if (message_) ldap_msgfree(message_);
  }
  LDAPMessage** Receive() { return &message_; }
  LDAPMessage* get() const { return message_; }

 private:
  LDAPMessage* message_ = nullptr;
};

// `names` must end with a null pointer. The output is cleared first, so a failed read leaves it
// empty, not holding an earlier entry.
HRESULT ReadOne(LDAP* ldap, const std::string& dn, const char* const* names, DirectoryAttributes& attributes) {
  SigpipeHeld held;
  attributes.clear();
  SearchResult result;
  timeval limit{kOperationSeconds, 0};
  // The 0 after the names asks for values as well as names, and the 1 limits the answer to a
  // single entry.
  const int code = ldap_search_ext_s(ldap, dn.c_str(), LDAP_SCOPE_BASE, kAnyEntry, const_cast<char**>(names), 0,
                                     nullptr, nullptr, &limit, 1, result.Receive());
  if (code != LDAP_SUCCESS) return LdapResultToHresult(code);
  LDAPMessage* entry = ldap_first_entry(ldap, result.get());
  // A search can succeed and still return no entry; that counts as a missing object.
  if (!entry) return LdapResultToHresult(LDAP_NO_SUCH_OBJECT);
  BerElement* position = nullptr;
  for (char* name = ldap_first_attribute(ldap, entry, &position); name;
       name = ldap_next_attribute(ldap, entry, position)) {
    attributes.push_back({name, ValuesOf(ldap, entry, name)});
    // libldap allocates each name, and the list already has its own copy.
    ldap_memfree(name);
  }
  // The 0 keeps the buffer alive, because it belongs to the message that SearchResult frees.
  if (position) ber_free(position, 0);
  return S_OK;
}

}  // namespace

const DirectoryAttribute* FindAttribute(const DirectoryAttributes& attributes, std::string_view name) {
  for (const DirectoryAttribute& attribute : attributes) {
    // Sizes are compared first because a string_view need not end in a zero byte, and so that a
    // prefix does not match: "member" does not find "memberOf". The pointer returned leads into
    // the list and lasts only until the list changes.
    if (attribute.name.size() == name.size() && strncasecmp(attribute.name.data(), name.data(), name.size()) == 0) {
      return &attribute;
    }
  }
  return nullptr;
}

HRESULT LdapConnection::Open(const LdapPath& path, const Credentials& credentials,
                             std::unique_ptr<LdapConnection>& out) {
  SigpipeHeld held;
  LDAP* ldap = nullptr;
  const std::string uri = ServerUri(path);
  // With a null URI libldap uses its configured default server. Nothing is sent yet; the bind
  // below opens the connection, so the options must be set before it.
  int code = ldap_initialize(&ldap, uri.empty() ? nullptr : uri.c_str());
  if (code != LDAP_SUCCESS) return LdapResultToHresult(code);
  // From here the handle has an owner, so a failed bind also releases it. `out` is assigned only
  // after the bind succeeds.
  std::unique_ptr<LdapConnection> connection(new LdapConnection(ldap));
  const int version = LDAP_VERSION3;
  timeval connect_limit{kConnectSeconds, 0};
  timeval operation_limit{kOperationSeconds, 0};
  ldap_set_option(ldap, LDAP_OPT_PROTOCOL_VERSION, &version);
  ldap_set_option(ldap, LDAP_OPT_NETWORK_TIMEOUT, &connect_limit);
  ldap_set_option(ldap, LDAP_OPT_TIMEOUT, &operation_limit);
  // A referral is not followed to another server; it comes back as a result code and so as a
  // failure.
  ldap_set_option(ldap, LDAP_OPT_REFERRALS, LDAP_OPT_OFF);
  berval password{static_cast<ber_len_t>(credentials.password.size()),
                  const_cast<char*>(credentials.password.data())};
  berval nothing{0, nullptr};
  const bool anonymous = credentials.user.empty();
  // Without a user, both the DN and the password are sent empty, whatever password was given.
  code = ldap_sasl_bind_s(ldap, anonymous ? "" : credentials.user.c_str(), LDAP_SASL_SIMPLE,
                          anonymous ? &nothing : &password, nullptr, nullptr, nullptr);
  if (code != LDAP_SUCCESS) return LdapResultToHresult(code);
  out = std::move(connection);
  return S_OK;
}

LdapConnection::~LdapConnection() {
  SigpipeHeld held;
  ldap_unbind_ext_s(ldap_, nullptr, nullptr);
}

HRESULT LdapConnection::ReadEntry(const std::string& dn, DirectoryAttributes& attributes) {
  // Servers return operational attributes only on request, so both groups are asked for.
  static const char* const kEverything[] = {LDAP_ALL_USER_ATTRIBUTES, LDAP_ALL_OPERATIONAL_ATTRIBUTES, nullptr};
  return ReadOne(ldap_, dn, kEverything, attributes);
}

HRESULT LdapConnection::DefaultNamingContext(std::string& dn) {
  static const char* const kContexts[] = {"defaultNamingContext", "namingContexts", nullptr};
  DirectoryAttributes root;
  const HRESULT read = ReadOne(ldap_, "", kContexts, root);
  if (FAILED(read)) return read;
  for (const char* name : {"defaultNamingContext", "namingContexts"}) {
    const DirectoryAttribute* contexts = FindAttribute(root, name);
    // An attribute that is present but has no values is passed over for the next name.
    if (contexts && !contexts->values.empty()) {
      dn = contexts->values.front();
      return S_OK;
    }
  }
  return LdapResultToHresult(LDAP_NO_SUCH_OBJECT);
}

HRESULT LdapConnection::Modify(const std::string& dn, const std::vector<DirectoryChange>& changes) {
  // The outer vectors get their full size at once because pointers run through them: each LDAPMod
  // points into value_lists, that into values, and that into the strings of `changes`. Growing one
  // later could move its elements, and `changes` must stay untouched until the call returns.
  std::vector<LDAPMod> mods(changes.size());
  std::vector<std::vector<berval>> values(changes.size());
  std::vector<std::vector<berval*>> value_lists(changes.size());
  std::vector<LDAPMod*> list;
  for (size_t i = 0; i < changes.size(); ++i) {
    const DirectoryChange& change = changes[i];
    for (const std::string& value : change.values) {
      values[i].push_back({static_cast<ber_len_t>(value.size()), const_cast<char*>(value.data())});
    }
    // Addresses are taken only once values[i] is complete, since push_back may move the bervals.
    for (berval& value : values[i]) value_lists[i].push_back(&value);
    value_lists[i].push_back(nullptr);
    const int op = change.kind == ChangeKind::kAdd      ? LDAP_MOD_ADD
                   : change.kind == ChangeKind::kDelete ? LDAP_MOD_DELETE
                                                        : LDAP_MOD_REPLACE;
    mods[i].mod_op = op | LDAP_MOD_BVALUES;
    mods[i].mod_type = const_cast<char*>(change.name.c_str());
    // The size counts the closing null: two values make 3, none makes 1. With none, a null list is
    // passed, which for a delete removes the whole attribute.
    mods[i].mod_bvalues = value_lists[i].size() > 1 ? value_lists[i].data() : nullptr;
    list.push_back(&mods[i]);
  }
  list.push_back(nullptr);
  SigpipeHeld held;
  return LdapResultToHresult(ldap_modify_ext_s(ldap_, dn.c_str(), list.data(), nullptr, nullptr));
}

HRESULT LdapConnection::ObjectClassDefinitions(std::vector<std::string>& definitions) {
  static const char* const kSubschema[] = {"subschemaSubentry", nullptr};
  static const char* const kClasses[] = {"objectClasses", nullptr};
  DirectoryAttributes root;
  HRESULT read = ReadOne(ldap_, "", kSubschema, root);
  if (FAILED(read)) return read;
  const DirectoryAttribute* subschema = FindAttribute(root, "subschemaSubentry");
  if (!subschema || subschema->values.empty()) return LdapResultToHresult(LDAP_NO_SUCH_OBJECT);
  DirectoryAttributes schema;
  read = ReadOne(ldap_, subschema->values.front(), kClasses, schema);
  if (FAILED(read)) return read;
  const DirectoryAttribute* classes = FindAttribute(schema, "objectClasses");
  // A subschema entry without object classes is a success with an empty list.
  definitions = classes ? classes->values : std::vector<std::string>();
  return S_OK;
}

}  // namespace adsi
