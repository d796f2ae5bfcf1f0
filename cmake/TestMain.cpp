// The main of every GoogleTest program. Standard output is unbuffered, so a program that hangs
// or ends abruptly has shown what it printed. When RX_TEST_PROGRESS names a file, each test's
// start and end are appended to it as they happen ("started Suite.Name", "ended Suite.Name"):
// the runner then tells which test a program that never ended or ended abruptly was in.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

namespace {

class ProgressFile : public ::testing::EmptyTestEventListener {
 public:
  explicit ProgressFile(std::FILE* file) : file_(file) {}  // takes over the file
  ~ProgressFile() override { std::fclose(file_); }
  void OnTestStart(const ::testing::TestInfo& test) override { note("started", test); }
  void OnTestEnd(const ::testing::TestInfo& test) override { note("ended", test); }

 private:
  void note(const char* event, const ::testing::TestInfo& test) {
    std::fprintf(file_, "%s %s.%s\n", event, test.test_suite_name(), test.name());
    std::fflush(file_);
  }
  std::FILE* file_;
};

}  // namespace

int main(int argc, char** argv) {
  std::setvbuf(stdout, nullptr, _IONBF, 0);
  ::testing::InitGoogleTest(&argc, argv);
  if (const char* path = std::getenv("RX_TEST_PROGRESS")) {
    if (std::FILE* file = std::fopen(path, "w")) {
      // The listener list owns the listener.
      ::testing::UnitTest::GetInstance()->listeners().Append(new ProgressFile(file));
    }
  }
  return RUN_ALL_TESTS();
}
