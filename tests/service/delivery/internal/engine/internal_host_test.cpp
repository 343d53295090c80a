// The in-process host's tables, driven by a scripted engine that calls the
// block's callbacks the way the engine does.
#include "service/delivery/internal/engine/internal_host.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "engine/foundation/registry/host_identity.h"
#include "platform/base/last_error.h"

namespace {

using Script = std::function<void(EXTENSION_CONTROL_BLOCK* ecb)>;

// A host whose engine runs the script of the current test step.
class InternalHostTest : public ::testing::Test {
 protected:
  GInternalHost::Answer Deliver(const std::string& path, const std::string& body, Script script) {
    script_ = std::move(script);
    return host_.process_url(GStr(path.c_str()), body);
  }

  // What a variable answers, with a buffer large enough.
  struct Variable {
    BOOL found;
    std::string value;
    DWORD error;
  };
  static Variable Read(EXTENSION_CONTROL_BLOCK* ecb, const char* name) {
    char buffer[1024];
    DWORD size = sizeof buffer;
    platform::SetLastError(0);
    const BOOL found = ecb->GetServerVariable(ecb->ConnID, const_cast<char*>(name), buffer, &size);
    return Variable{found, found ? std::string(buffer, size - 1) : std::string(), platform::GetLastError()};
  }
  static void SendHeaders(EXTENSION_CONTROL_BLOCK* ecb, const std::string& status, const std::string& headers) {
    HSE_SEND_HEADER_EX_INFO info{status.c_str(), headers.c_str(), static_cast<DWORD>(status.size()),
                                 static_cast<DWORD>(headers.size()), 0};
    EXPECT_TRUE(ecb->ServerSupportFunction(ecb->ConnID, HSE_REQ_SEND_RESPONSE_HEADER_EX, &info, nullptr, nullptr));
  }
  static BOOL Write(EXTENSION_CONTROL_BLOCK* ecb, const std::string& bytes, DWORD flags) {
    DWORD count = static_cast<DWORD>(bytes.size());
    return ecb->WriteClient(ecb->ConnID, const_cast<char*>(bytes.data()), &count, flags);
  }

  Script script_;
  GInternalHost host_{[this](EXTENSION_CONTROL_BLOCK* ecb) -> DWORD {
                        script_(ecb);
                        return HSE_STATUS_SUCCESS;
                      },
                      "Kestro/9.8.7"};
};

TEST_F(InternalHostTest, TheBlockCarriesTheFileAsAPost) {
  host_.set_content_type("text/csv");
  const std::string file("a;b\n\0\xff", 6);
  Deliver("/import.zml?filename=a%2Ecsv&mtime=2026-12-13+02:00:00&retry=0", file, [&](EXTENSION_CONTROL_BLOCK* ecb) {
    EXPECT_EQ(ecb->cbSize, sizeof(EXTENSION_CONTROL_BLOCK));
    EXPECT_STREQ(ecb->lpszMethod, "POST");
    EXPECT_STREQ(ecb->lpszPathInfo, "/import.zml");
    EXPECT_STREQ(ecb->lpszQueryString, "filename=a%2Ecsv&mtime=2026-12-13+02:00:00&retry=0");
    EXPECT_STREQ(ecb->lpszPathTranslated, "");
    EXPECT_STREQ(ecb->lpszContentType, "text/csv");
    EXPECT_EQ(ecb->cbTotalBytes, 6u);
    EXPECT_EQ(ecb->cbAvailable, 6u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(ecb->lpbData), ecb->cbAvailable), file);
    char more[16];
    DWORD size = sizeof more;
    EXPECT_TRUE(ecb->ReadClient(ecb->ConnID, more, &size));
    EXPECT_EQ(size, 0u) << "the whole body is in the block";
  });
  Deliver("/plain.zml", "", [](EXTENSION_CONTROL_BLOCK* ecb) {
    EXPECT_STREQ(ecb->lpszPathInfo, "/plain.zml");
    EXPECT_STREQ(ecb->lpszQueryString, "");
    EXPECT_EQ(ecb->cbTotalBytes, 0u);
  });
}

TEST_F(InternalHostTest, ServerVariablesOfASectionWithAndWithoutAUser) {
  const std::string user_agent = "User-Agent: Kestro/9.8.7";
  const struct {
    const char* credentials;
    const char* name;
    BOOL found;
    std::string value;
  } cases[] = {
      {"b3A6cHc=", "URL", 1, ""},  // the application is the root of its paths
      {"b3A6cHc=", "REMOTE_HOST", 1, "localhost"},
      {"b3A6cHc=", "REMOTE_ADDR", 1, "127.0.0.1"},
      {"b3A6cHc=", "HTTP_AUTHORIZATION", 1, "Basic b3A6cHc="},
      {nullptr, "HTTP_AUTHORIZATION", 1, "Basic "},
      {"b3A6cHc=", "REMOTE_USER", 1, GetUserIdentity(false, false).str()},
      {"b3A6cHc=", "ALL_RAW", 1, user_agent + "\nContent-Type: text/csv\nAuthorization: Basic b3A6cHc=\n"},
      {nullptr, "ALL_RAW", 1, user_agent + "\nContent-Type: text/csv\n"},
      // unknown names, and names compared with case
      {"b3A6cHc=", "SERVER_PROTOCOL", 0, ""},
      {"b3A6cHc=", "url", 0, ""},
      {"b3A6cHc=", "HTTP_COOKIE", 0, ""},
  };
  host_.set_content_type("text/csv");
  for (const auto& c : cases) {
    host_.set_authorization(c.credentials);
    Deliver("/import.zml?filename=a%2Ecsv", "x", [&](EXTENSION_CONTROL_BLOCK* ecb) {
      const Variable answer = Read(ecb, c.name);
      EXPECT_EQ(answer.found, c.found) << c.name;
      EXPECT_EQ(answer.value, c.value) << c.name;
      if (!c.found) {
        EXPECT_EQ(answer.error, HSE_ERROR_INVALID_INDEX) << c.name;
      }
    });
  }
}

TEST_F(InternalHostTest, AnAnswerLongerThanTheBufferGivesItsSizeWith122) {
  const std::string credentials(600, 'c');
  host_.set_authorization(credentials.c_str());
  Deliver("/import.zml?q=1", "", [&](EXTENSION_CONTROL_BLOCK* ecb) {
    char* const name = const_cast<char*>("HTTP_AUTHORIZATION");
    const DWORD needed = static_cast<DWORD>(std::string("Basic ").size() + credentials.size() + 1);
    for (DWORD offered : {DWORD{0}, DWORD{512}, needed - 1}) {
      std::vector<char> buffer(offered + 1, '#');
      DWORD size = offered;
      platform::SetLastError(0);
      EXPECT_FALSE(ecb->GetServerVariable(ecb->ConnID, name, buffer.data(), &size)) << offered;
      EXPECT_EQ(platform::GetLastError(), HSE_ERROR_INSUFFICIENT_BUFFER);
      EXPECT_EQ(size, needed);
      EXPECT_EQ(buffer[0], '#') << "nothing written";
    }
    DWORD size = 0;
    EXPECT_FALSE(ecb->GetServerVariable(ecb->ConnID, const_cast<char*>("ALL_RAW"), nullptr, &size));
    EXPECT_EQ(platform::GetLastError(), HSE_ERROR_INSUFFICIENT_BUFFER);
    EXPECT_GT(size, 1u);

    std::vector<char> exact(needed);
    size = needed;
    EXPECT_TRUE(ecb->GetServerVariable(ecb->ConnID, name, exact.data(), &size));
    EXPECT_EQ(std::string(exact.data()), "Basic " + credentials);
  });
}

TEST_F(InternalHostTest, ACookieSetInOneDeliveryIsSentWithTheNext) {
  host_.set_content_type("text/plain");
  const GInternalHost::Answer first = Deliver("/login.zml", "", [](EXTENSION_CONTROL_BLOCK* ecb) {
    EXPECT_EQ(Read(ecb, "ALL_RAW").value.find("Cookie"), std::string::npos) << "none at first";
    SendHeaders(ecb, "200 OK",
                "Content-Type: text/html; charset=windows-1252\r\nset-cookie: SESSION=ab12cd; path=/; HttpOnly\r\n\r\n");
    Write(ecb, "welcome", HSE_IO_SYNC);
  });
  EXPECT_EQ(first.status, 200);
  EXPECT_EQ(first.status_text, "OK");
  EXPECT_EQ(first.content_type, "text/html; charset=windows-1252");
  EXPECT_EQ(first.body, "welcome");

  for (int delivery = 0; delivery < 2; ++delivery) {  // kept while no new one comes
    Deliver("/import.zml", "", [](EXTENSION_CONTROL_BLOCK* ecb) {
      const std::string raw = Read(ecb, "ALL_RAW").value;
      EXPECT_TRUE(raw.ends_with("\nCookie: SESSION=ab12cd")) << raw;
      SendHeaders(ecb, "200 OK", "Content-Type: text/plain\r\n\r\n");
    });
  }
  Deliver("/logout.zml", "", [](EXTENSION_CONTROL_BLOCK* ecb) {
    SendHeaders(ecb, "200 OK", "Set-Cookie: SESSION=\r\nSet-Cookie: other=1\r\n\r\n");
  });
  Deliver("/import.zml", "", [](EXTENSION_CONTROL_BLOCK* ecb) {
    const std::string raw = Read(ecb, "ALL_RAW").value;
    EXPECT_TRUE(raw.ends_with("\nCookie: SESSION=")) << "the first cookie of the last header:\n" << raw;
  });
}

TEST_F(InternalHostTest, SupportRequestsAndTheirAnswers) {
  const GInternalHost::Answer answer = Deliver("/a.zml", "", [](EXTENSION_CONTROL_BLOCK* ecb) {
    BOOL flag = 7;
    EXPECT_TRUE(ecb->ServerSupportFunction(ecb->ConnID, HSE_REQ_IS_KEEP_CONN, &flag, nullptr, nullptr));
    EXPECT_EQ(flag, 0) << "no keep-alive";
    flag = 7;
    EXPECT_TRUE(ecb->ServerSupportFunction(ecb->ConnID, HSE_REQ_IS_CONNECTED, &flag, nullptr, nullptr));
    EXPECT_EQ(flag, 1);
    EXPECT_TRUE(ecb->ServerSupportFunction(ecb->ConnID, HSE_REQ_IS_CONNECTED, nullptr, nullptr, nullptr));
    for (DWORD unknown : {HSE_REQ_REPORT_UNHEALTHY, HSE_REQ_SET_FLUSH_FLAG, DWORD{2}, DWORD{9999}}) {
      platform::SetLastError(0);
      EXPECT_FALSE(ecb->ServerSupportFunction(ecb->ConnID, unknown, const_cast<char*>("x"), nullptr, nullptr))
          << unknown;
      EXPECT_EQ(platform::GetLastError(), HSE_ERROR_INVALID_PARAMETER) << unknown;
    }
    EXPECT_TRUE(ecb->ServerSupportFunction(ecb->ConnID, HSE_REQ_SEND_RESPONSE_HEADER,
                                           const_cast<char*>("404 Not Found"), nullptr, nullptr));
    EXPECT_TRUE(ecb->ServerSupportFunction(ecb->ConnID, HSE_REQ_SEND_RESPONSE_HEADER, const_cast<char*>("410"),
                                           nullptr, nullptr));
  });
  EXPECT_EQ(answer.status, 410);
  EXPECT_EQ(answer.status_text, "Not Found") << "a status line without text keeps the text";

  const GInternalHost::Answer silent = Deliver("/a.zml", "", [](EXTENSION_CONTROL_BLOCK*) {});
  EXPECT_EQ(silent.status, 0) << "no header sent";
  EXPECT_EQ(silent.status_text, "");
  EXPECT_EQ(silent.body, "");

  const GInternalHost::Answer redirect = Deliver("/a.zml", "", [](EXTENSION_CONTROL_BLOCK* ecb) {
    Write(ecb, "replaced", HSE_IO_SYNC);
    EXPECT_TRUE(ecb->ServerSupportFunction(ecb->ConnID, HSE_REQ_SEND_URL_REDIRECT_RESP,
                                           const_cast<char*>("/public/login.zml"), nullptr, nullptr));
  });
  EXPECT_EQ(redirect.status, 302);
  EXPECT_EQ(redirect.status_text, "Redirect");
  EXPECT_EQ(redirect.body, "Redirect to location: /public/login.zml");
}

// The engine's output continues in each completion; the delivery returns
// once the last completion ran.
struct Chain {
  EXTENSION_CONTROL_BLOCK* ecb = nullptr;
  std::vector<std::string> pieces;
  size_t next = 0;
  std::vector<DWORD> completed;
  std::thread::id caller;
  bool other_thread = true;

  static void Completion(EXTENSION_CONTROL_BLOCK* ecb, LPVOID context, DWORD bytes, DWORD error) {
    auto& chain = *static_cast<Chain*>(context);
    EXPECT_EQ(ecb, chain.ecb);
    EXPECT_EQ(error, 0u);
    chain.other_thread = chain.other_thread && std::this_thread::get_id() != chain.caller;
    chain.completed.push_back(bytes);
    chain.WriteNext();
  }
  void WriteNext() {
    if (next == pieces.size()) return;
    DWORD count = static_cast<DWORD>(pieces[next].size());
    EXPECT_TRUE(ecb->WriteClient(ecb->ConnID, pieces[next].data(), &count, HSE_IO_ASYNC));
    ++next;
  }
};

TEST_F(InternalHostTest, AsynchronousWritesCompleteLaterOnTheHostsThreadInOrder) {
  Chain chain;
  chain.pieces = {"<html>", std::string("\0\x01", 2), std::string(3000, 'b'), "</html>"};
  const GInternalHost::Answer answer = Deliver("/a.zml", "", [&](EXTENSION_CONTROL_BLOCK* ecb) {
    chain.ecb = ecb;
    chain.caller = std::this_thread::get_id();
    EXPECT_TRUE(ecb->ServerSupportFunction(ecb->ConnID, HSE_REQ_IO_COMPLETION,
                                           reinterpret_cast<LPVOID>(&Chain::Completion), nullptr,
                                           reinterpret_cast<LPDWORD>(&chain)));
    SendHeaders(ecb, "200 OK", "Content-Type: text/html\r\n\r\n");
    chain.WriteNext();
  });
  EXPECT_EQ(chain.completed, (std::vector<DWORD>{6, 2, 3000, 7}));
  EXPECT_TRUE(chain.other_thread);
  EXPECT_EQ(answer.body.view(), "<html>" + std::string("\0\x01", 2) + std::string(3000, 'b') + "</html>");
}

}  // namespace
