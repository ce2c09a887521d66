// A child process for the registry tests: "exit N" ends at once with exit
// code N (decimal or 0x hex); "sleep MS" sleeps that long and exits 0.
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>

int main(int argc, char** argv) {
  if (argc != 3) return 2;
  const long value = std::strtol(argv[2], nullptr, 0);
  if (std::strcmp(argv[1], "exit") == 0) return int(value);
  if (std::strcmp(argv[1], "sleep") == 0) {
    std::this_thread::sleep_for(std::chrono::milliseconds(value));
    return 0;
  }
  return 2;
}
