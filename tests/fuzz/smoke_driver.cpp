// Runs a fuzz target without libFuzzer, for `make test` on any compiler:
//
//   fuzz_<target> -runs=N <corpus directory>
//
// feeds every file of the seed corpus to the target, then inputs made from
// them by small random changes (flipped, inserted, removed, repeated and
// spliced bytes), N inputs in all. The random source has a fixed seed, so
// every run feeds the same inputs. When the target aborts, the input it was
// given is printed (hexadecimal) before the process ends.
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {

constexpr size_t kLongestInput = 4096;
// Bytes that the parsers give a meaning to, inserted more often than others.
constexpr char kMeaningful[] = "&=%u+\r\n\t:;\"\\-0123456789abcdefABCDEF()[]{}'.,!?~/<>*#Z \0";

const std::string* current_input = nullptr;

void WriteHex(const std::string& bytes) {
  static const char kDigits[] = "0123456789abcdef";
  char line[2 * 32 + 1];
  for (size_t at = 0; at < bytes.size(); at += 32) {
    size_t used = 0;
    for (size_t i = at; i < std::min(bytes.size(), at + 32); ++i) {
      line[used++] = kDigits[static_cast<unsigned char>(bytes[i]) >> 4];
      line[used++] = kDigits[static_cast<unsigned char>(bytes[i]) & 15];
    }
    line[used++] = '\n';
    if (write(STDERR_FILENO, line, used) < 0) return;
  }
}

// Async-signal-safe: only write(2).
void TellInputAndDie(int signal_number) {
  if (current_input != nullptr) {
    static const char kHead[] = "\nfuzz smoke run: the input that failed, in hexadecimal:\n";
    if (write(STDERR_FILENO, kHead, sizeof kHead - 1) >= 0) WriteHex(*current_input);
  }
  ::signal(signal_number, SIG_DFL);
  ::raise(signal_number);
}

void Run(const std::string& input) {
  current_input = &input;
  LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(input.data()), input.size());
  current_input = nullptr;
}

std::vector<std::string> ReadCorpus(const std::string& directory) {
  std::vector<std::filesystem::path> paths;
  for (const auto& entry : std::filesystem::directory_iterator(directory)) {
    if (entry.is_regular_file()) paths.push_back(entry.path());
  }
  std::sort(paths.begin(), paths.end());
  std::vector<std::string> corpus;
  for (const auto& path : paths) {
    std::ifstream in(path, std::ios::binary);
    corpus.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  return corpus;
}

class Mutator {
 public:
  explicit Mutator(const std::vector<std::string>& corpus) : corpus_(corpus) {}

  std::string Next() {
    std::string input = corpus_[Below(corpus_.size())];
    const size_t changes = 1 + Below(4);
    for (size_t i = 0; i < changes; ++i) Change(input);
    if (input.size() > kLongestInput) input.resize(kLongestInput);
    return input;
  }

 private:
  size_t Below(size_t bound) { return bound == 0 ? 0 : static_cast<size_t>(random_() % bound); }
  char AnyByte() {
    return Below(2) == 0 ? kMeaningful[Below(sizeof kMeaningful - 1)] : static_cast<char>(Below(256));
  }

  void Change(std::string& input) {
    const size_t at = Below(input.size() + 1);
    switch (Below(6)) {
      case 0:
        if (at < input.size()) input[at] = static_cast<char>(input[at] ^ (1 << Below(8)));
        break;
      case 1:
        input.insert(at, 1, AnyByte());
        break;
      case 2:
        input.erase(at, 1 + Below(8));
        break;
      case 3:
        input.insert(at, input.substr(at, 1 + Below(16)));
        break;
      case 4: {
        const std::string& other = corpus_[Below(corpus_.size())];
        const size_t from = Below(other.size() + 1);
        input.insert(at, other.substr(from, 1 + Below(64)));
        break;
      }
      default:
        if (at < input.size()) input[at] = AnyByte();
        break;
    }
  }

  const std::vector<std::string>& corpus_;
  std::mt19937_64 random_{20261213};
};

}  // namespace

int main(int argc, char** argv) {
  size_t runs = 0;
  std::string directory;
  for (int i = 1; i < argc; ++i) {
    if (std::strncmp(argv[i], "-runs=", 6) == 0) {
      runs = std::strtoul(argv[i] + 6, nullptr, 10);
    } else {
      directory = argv[i];
    }
  }
  if (directory.empty()) {
    std::fprintf(stderr, "usage: %s -runs=N <corpus directory>\n", argv[0]);
    return 2;
  }
  ::signal(SIGABRT, TellInputAndDie);
  ::signal(SIGSEGV, TellInputAndDie);
  const std::vector<std::string> corpus = ReadCorpus(directory);
  if (corpus.empty()) {
    std::fprintf(stderr, "no seed in %s\n", directory.c_str());
    return 2;
  }
  for (const std::string& seed : corpus) Run(seed);
  Mutator mutator(corpus);
  size_t done = corpus.size();
  for (; done < runs; ++done) Run(mutator.Next());
  std::printf("%zu inputs (%zu seeds), no fault\n", done, corpus.size());
  return 0;
}
