// A stage for smtp::send: header, attachments and body set as variables
// from C++, and a scripted SMTP server that plays a whole accepting session
// and keeps what the client sent.
#pragma once

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "engine/funcs/library/function_library.h"
#include "engine/funcs/smtp/smtp_session.h"
#include "tests/engine/funcs/function_cases.h"
#include "tests/fakes/scripted_tcp_server.h"

using MailFields = std::initializer_list<std::pair<const char*, std::string>>;

// What a client sent in one session.
struct SmtpDialogue {
  std::vector<std::string> commands;  // every line outside DATA, QUIT included
  std::string data;                   // the DATA lines, each ended by "\n", without the final "."
};

// Answers 220, 250 to every command, 354 to DATA and 250 after its ".".
inline void AcceptEverything(ScriptedTcpServer::Peer& peer, SmtpDialogue& seen) {
  peer.Send("220 ready\r\n");
  for (int lines = 0; lines < 100000; ++lines) {
    const std::string line = peer.ReadLine();
    if (line.empty()) return;
    seen.commands.push_back(line);
    if (line == "QUIT") {
      peer.Send("221 bye\r\n");
      return;
    }
    if (line != "DATA") {
      peer.Send("250 ok\r\n");
      continue;
    }
    peer.Send("354 go on\r\n");
    for (std::string body = peer.ReadLine(); body != "." && lines < 100000; body = peer.ReadLine(), ++lines) {
      seen.data += body + "\n";
    }
    peer.Send("250 queued\r\n");
  }
}

class SmtpStage : public ::testing::Test {
 protected:
  ~SmtpStage() override { smtp::ReplyLimitSeconds() = 300; }

  // A hash variable `name` of string options.
  void SetHeader(const char* name, MailFields fields) {
    Set(name, HashOf(std::vector<std::pair<const char*, std::string>>(fields)));
  }
  // A list variable of attachments, each a list of named elements.
  // Values are counted: the lists and hashes hold them.
  // Text options, and one more of any type when `key` is given.
  static refptr<ZenItem> HashOf(const std::vector<std::pair<const char*, std::string>>& fields,
                                const char* key = nullptr, refptr<ZenItem> value = nullptr) {
    refptr<ZenItem> hash = new ZenItem();
    hash->SetHash();
    for (const auto& [name, text] : fields) {
      refptr<ZenItem> item = Text(text);
      hash->SetHashItem(item.get(), name);
    }
    if (key) hash->SetHashItem(value.get(), key);
    return hash;
  }
  void SetAttachments(const char* name,
                      std::initializer_list<std::vector<std::pair<const char*, refptr<ZenItem>>>> parts) {
    refptr<ZenItem> list = new ZenItem();
    list->SetList();
    for (const auto& part : parts) {
      refptr<ZenItem> element = new ZenItem();
      element->SetList();
      for (const auto& [key, value] : part) element->AddToList(value.get(), key, true);
      list->AddToList(element.get(), nullptr, true);
    }
    Set(name, list);
  }
  void Set(const char* name, const refptr<ZenItem>& value) {
    stage_.Thread().request->GetScopeStack().SetVariable(name, value.get(), false);
  }
  static refptr<ZenItem> Text(const std::string& text) { return new ZenItem(text.c_str(), static_cast<int>(text.size())); }
  static refptr<ZenItem> Bytes(const std::string& bytes) {
    return new ZenItem(static_cast<const void*>(bytes.data()), static_cast<int>(bytes.size()));
  }

  stage::Outcome Eval(const std::string& text) { return stage_.Eval(text); }
  std::string Run(const std::string& text) { return stage::Brief(Eval(text)); }
  void RunRows(std::span<const FunctionCase> rows) { RunCasesOn(stage_, rows); }

  stage::FunctionStage stage_{FunctionFamilies()};
};
