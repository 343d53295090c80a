#include "platform/internet/ftp_connection.h"

#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <functional>

#include "platform/internet/curl_string_list.h"
#include "platform/internet/internet_errors.h"
#include "platform/internet/network_text.h"
#include "platform/internet/proxy_options.h"
#include "platform/base/internet_response.h"
#include "platform/base/last_error.h"

namespace platform {
namespace {

constexpr long kConnectLimitMs = 60000;
constexpr long kIdleLimitSeconds = 900;
constexpr int kPollMs = 1000;
constexpr size_t kReplyLimit = 4096;

bool HoldsLineBreak(const std::string& name) { return name.find_first_of("\r\n") != std::string::npos; }

bool Refuse(uint32_t error) {
  SetLastError(error);
  return false;
}

// `name` as the path of an FTP URL: libcurl decodes the path, so every byte
// but the unreserved ones and "/" is percent-encoded, and ";type=" in a name
// cannot pass for a transfer type.
std::string UrlPath(const std::string& name) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string path;
  for (const char ch : name) {
    const unsigned char byte = static_cast<unsigned char>(ch);
    if (std::isalnum(byte) || ch == '-' || ch == '.' || ch == '_' || ch == '~' || ch == '/') {
      path += ch;
    } else {
      path += '%';
      path += kHex[byte >> 4];
      path += kHex[byte & 15];
    }
  }
  return path;
}

}  // namespace

struct FtpConnection::Transfer {
  CURL* easy = nullptr;
  CURLM* multi = nullptr;
  std::string base_url;  // "ftp://host:port/"
  bool connected = false;

  // The server's replies: the lines of the one coming in, the last whole one.
  std::string reply_lines;
  std::string last_reply;
  int last_reply_code = 0;

  // The libcurl transfer in the multi handle, if any.
  bool in_multi = false;
  bool running = false;
  CURLcode result = CURLE_OK;

  // The upload: the piece not yet taken, whether the data has ended, whether
  // libcurl paused to wait for more.
  bool file_open = false;
  bool ascii = false;
  // Whether the server may be in ASCII type, which libcurl does not know of.
  bool ascii_type_set = false;
  NetworkTextEncoder encoder;
  const char* piece = nullptr;
  size_t piece_left = 0;
  bool end_of_data = false;
  bool waiting_for_data = false;

  ~Transfer() {
    Remove();
    if (multi != nullptr) curl_multi_cleanup(multi);  // closes the connection: QUIT
    if (easy != nullptr) curl_easy_cleanup(easy);
  }

  static size_t OnReply(char* data, size_t size, size_t count, void* self) {
    Transfer& t = *static_cast<Transfer*>(self);
    std::string line(data, size * count);
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
    // A reply ends with the line that is its code alone or its code and a blank.
    const bool coded = line.size() >= 3 && std::isdigit(static_cast<unsigned char>(line[0])) &&
                       std::isdigit(static_cast<unsigned char>(line[1])) &&
                       std::isdigit(static_cast<unsigned char>(line[2]));
    const bool last_line = coded && (line.size() == 3 || line[3] == ' ');
    // A server that never ends its reply costs no more than this.
    if (t.reply_lines.size() < kReplyLimit) t.reply_lines += line.substr(0, kReplyLimit - t.reply_lines.size());
    if (last_line) {
      t.last_reply = std::move(t.reply_lines);
      t.last_reply_code = (line[0] - '0') * 100 + (line[1] - '0') * 10 + (line[2] - '0');
      t.reply_lines.clear();
    } else if (t.reply_lines.size() < kReplyLimit) {
      t.reply_lines += '\n';
    }
    return size * count;
  }

  static size_t OnData(char* buffer, size_t size, size_t count, void* self) {
    Transfer& t = *static_cast<Transfer*>(self);
    if (t.piece_left == 0) {
      if (t.end_of_data) return 0;
      t.waiting_for_data = true;
      return CURL_READFUNC_PAUSE;
    }
    // libcurl offers its whole upload buffer (16 KiB at least), so a piece
    // always moves forward.
    const size_t room = size * count;
    size_t taken = 0;
    size_t given = 0;
    if (t.ascii) {
      given = t.encoder.Encode(t.piece, t.piece_left, taken, buffer, room);
    } else {
      given = taken = std::min(room, t.piece_left);
      memcpy(buffer, t.piece, given);
    }
    t.piece += taken;
    t.piece_left -= taken;
    return given;
  }

  bool Fail(CURLcode code) {
    if (last_reply_code >= 400) {
      SetLastInternetResponse(last_reply);
      return Refuse(kErrorInternetExtendedError);
    }
    return Refuse(InternetErrorFromCurl(code));
  }

  bool Start() {
    last_reply_code = 0;
    reply_lines.clear();
    result = CURLE_OK;
    const CURLMcode added = curl_multi_add_handle(multi, easy);
    if (added == CURLM_OUT_OF_MEMORY) return Refuse(kErrorNotEnoughMemory);
    if (added != CURLM_OK) return Refuse(kErrorInternetInternalError);
    in_multi = running = true;
    return true;
  }

  // Drives the transfer until `enough` holds or it ends.
  void Pump(const std::function<bool()>& enough) {
    while (running && !enough()) {
      int still_running = 0;
      CURLMcode performed = curl_multi_perform(multi, &still_running);
      // libcurl before 8.4 can stop after the reply to PASV or EPSV on a
      // reused connection waiting for nothing (the data connection is made
      // only at its next call), which a poll would sit out to its end: a
      // second call moves it on at once.
      if (performed == CURLM_OK && still_running > 0) performed = curl_multi_perform(multi, &still_running);
      int queued = 0;
      while (CURLMsg* message = curl_multi_info_read(multi, &queued)) {
        if (message->msg != CURLMSG_DONE) continue;
        running = false;
        result = message->data.result;
      }
      if (performed != CURLM_OK && running) {
        running = false;
        result = performed == CURLM_OUT_OF_MEMORY ? CURLE_OUT_OF_MEMORY : CURLE_SEND_ERROR;
      }
      if (running && !enough()) curl_multi_poll(multi, nullptr, 0, kPollMs, nullptr);
    }
  }

  // Ends a transfer that has stopped: true when it succeeded.
  bool Finish() {
    Remove();
    return result == CURLE_OK || Fail(result);
  }

  void Remove() {
    if (!in_multi) return;
    curl_multi_remove_handle(multi, easy);
    in_multi = running = false;
  }

  // Runs a transfer without data: only the `commands` after the login.
  bool RunCommands(const CurlStringList& commands) {
    curl_easy_setopt(easy, CURLOPT_URL, base_url.c_str());
    curl_easy_setopt(easy, CURLOPT_UPLOAD, 0L);
    curl_easy_setopt(easy, CURLOPT_NOBODY, 1L);
    curl_easy_setopt(easy, CURLOPT_PREQUOTE, static_cast<curl_slist*>(nullptr));
    curl_easy_setopt(easy, CURLOPT_QUOTE, commands.get());
    const bool started = Start();
    if (started) Pump([] { return false; });
    const bool succeeded = started && Finish();
    curl_easy_setopt(easy, CURLOPT_QUOTE, static_cast<curl_slist*>(nullptr));
    return succeeded;
  }

  void Resume() {
    waiting_for_data = false;
    curl_easy_pause(easy, CURLPAUSE_CONT);
    Pump([this] { return waiting_for_data; });
  }
};

FtpConnection::FtpConnection() : transfer_(std::make_unique<Transfer>()) {}

FtpConnection::~FtpConnection() = default;

bool FtpConnection::Connect(const FtpEndpoint& endpoint) {
  Close();
  Transfer& t = *transfer_;
  t.multi = curl_multi_init();
  t.easy = curl_easy_init();
  if (t.multi == nullptr || t.easy == nullptr) return Refuse(kErrorNotEnoughMemory);
  t.base_url = "ftp://" + endpoint.host + ":" + std::to_string(endpoint.port) + "/";
  CURL* easy = t.easy;
  curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "ftp");
  if (!endpoint.user.empty()) {
    curl_easy_setopt(easy, CURLOPT_USERNAME, endpoint.user.c_str());
    curl_easy_setopt(easy, CURLOPT_PASSWORD, endpoint.password.c_str());
  }
  // Names are sent whole ("STOR dir/name"), as Windows' client does, so the
  // control connection stays in the login directory for the commands.
  curl_easy_setopt(easy, CURLOPT_FTP_FILEMETHOD, static_cast<long>(CURLFTPMETHOD_NOCWD));
  if (!endpoint.passive) curl_easy_setopt(easy, CURLOPT_FTPPORT, "-");
  UseProxy(easy, endpoint.proxy);
  if (!endpoint.proxy.empty()) curl_easy_setopt(easy, CURLOPT_HTTPPROXYTUNNEL, 1L);
  curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, kConnectLimitMs);
  curl_easy_setopt(easy, CURLOPT_ACCEPTTIMEOUT_MS, kConnectLimitMs);
  curl_easy_setopt(easy, CURLOPT_SERVER_RESPONSE_TIMEOUT, kIdleLimitSeconds);
  curl_easy_setopt(easy, CURLOPT_LOW_SPEED_LIMIT, 1L);
  curl_easy_setopt(easy, CURLOPT_LOW_SPEED_TIME, kIdleLimitSeconds);
  curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &Transfer::OnReply);
  curl_easy_setopt(easy, CURLOPT_HEADERDATA, &t);
  curl_easy_setopt(easy, CURLOPT_READFUNCTION, &Transfer::OnData);
  curl_easy_setopt(easy, CURLOPT_READDATA, &t);
  t.connected = t.RunCommands(CurlStringList());
  return t.connected;
}

bool FtpConnection::IsConnected() const { return transfer_->connected; }

bool FtpConnection::OpenFile(const std::string& remote_name, bool binary) {
  Transfer& t = *transfer_;
  if (!t.connected || t.file_open) return Refuse(kErrorInternetIncorrectHandleState);
  if (HoldsLineBreak(remote_name)) return Refuse(kErrorInvalidName);
  // libcurl's own ASCII type would make every LF CR LF, CR LF as well (CR CR
  // LF): the type is set by command and the text encoded here instead. So
  // libcurl believes the server in binary type and must be told otherwise.
  CurlStringList type;
  if ((!binary || t.ascii_type_set) && !type.Add(binary ? "TYPE I" : "TYPE A")) return Refuse(kErrorNotEnoughMemory);
  const std::string url = t.base_url + UrlPath(remote_name);
  curl_easy_setopt(t.easy, CURLOPT_URL, url.c_str());
  curl_easy_setopt(t.easy, CURLOPT_NOBODY, 0L);
  curl_easy_setopt(t.easy, CURLOPT_UPLOAD, 1L);
  curl_easy_setopt(t.easy, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(-1));
  curl_easy_setopt(t.easy, CURLOPT_PREQUOTE, type.get());
  t.ascii = !binary;
  t.encoder = NetworkTextEncoder();
  t.piece = nullptr;
  t.piece_left = 0;
  t.end_of_data = false;
  t.waiting_for_data = false;
  if (!t.Start()) return false;
  if (!binary) t.ascii_type_set = true;
  t.Pump([&t] { return t.waiting_for_data; });
  curl_easy_setopt(t.easy, CURLOPT_PREQUOTE, static_cast<curl_slist*>(nullptr));
  if (!t.running) return t.Finish() && Refuse(kErrorInternetConnectionAborted);
  if (binary) t.ascii_type_set = false;
  t.file_open = true;
  return true;
}

bool FtpConnection::Write(const char* data, size_t length) {
  Transfer& t = *transfer_;
  if (!t.file_open) return Refuse(kErrorInternetIncorrectHandleState);
  t.piece = data;
  t.piece_left = length;
  while (t.piece_left > 0 && t.running) t.Resume();
  t.piece = nullptr;
  if (t.running) return true;
  // The server ended the transfer before it had all the data.
  t.file_open = false;
  return t.Finish() && Refuse(kErrorInternetConnectionAborted);
}

bool FtpConnection::CloseFile() {
  Transfer& t = *transfer_;
  if (!t.file_open) return Refuse(kErrorInternetIncorrectHandleState);
  t.file_open = false;
  t.end_of_data = true;
  if (t.running) t.Resume();
  return t.Finish();
}

bool FtpConnection::Rename(const std::string& from, const std::string& to) {
  Transfer& t = *transfer_;
  if (!t.connected || t.file_open) return Refuse(kErrorInternetIncorrectHandleState);
  if (HoldsLineBreak(from) || HoldsLineBreak(to)) return Refuse(kErrorInvalidName);
  CurlStringList commands;
  if (!commands.Add("RNFR " + from) || !commands.Add("RNTO " + to)) return Refuse(kErrorNotEnoughMemory);
  return t.RunCommands(commands);
}

bool FtpConnection::MakeDirectories(const std::string& path) {
  Transfer& t = *transfer_;
  if (!t.connected || t.file_open) return Refuse(kErrorInternetIncorrectHandleState);
  if (HoldsLineBreak(path)) return Refuse(kErrorInvalidName);
  CurlStringList commands;
  for (size_t slash = path.find('/', 1); ; slash = path.find('/', slash + 1)) {
    const std::string directory = path.substr(0, slash);
    // "*": libcurl goes on when the server refuses (the directory exists).
    if (!directory.empty() && directory != "/" && !commands.Add("*MKD " + directory)) {
      return Refuse(kErrorNotEnoughMemory);
    }
    if (slash == std::string::npos) break;
  }
  return t.RunCommands(commands);
}

void FtpConnection::Close() { transfer_ = std::make_unique<Transfer>(); }

}  // namespace platform
