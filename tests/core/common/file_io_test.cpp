#include "core/common/file_io.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <csignal>
#include <future>

#include "core/common/error.h"
#include "core/common/mapped_file.h"
#include "core/common/output_file.h"
#include "core/picture/bmp_file.h"
#include "support/image_builder.h"

namespace {

using kvtest::ReadText;
using kvtest::WriteFile;

class FileIoTest : public kvtest::TempDirTest {
 protected:
  size_t EntriesIn(const kv::fs::path& folder) {
    return size_t(std::distance(kv::fs::directory_iterator(folder), kv::fs::directory_iterator()));
  }
};

TEST_F(FileIoTest, OutputAppearsOnlyOnCommit) {
  // A target that is there from the start, one that is not, and one that
  // another program creates while the output is written: each ends up
  // holding the complete new file, with nothing else left in the folder.
  enum class Before { Exists, Absent, AppearsWhileWriting };
  for (const Before before : {Before::Exists, Before::Absent, Before::AppearsWhileWriting}) {
    SCOPED_TRACE(int(before));
    const auto folder = dir / std::to_string(int(before));
    kv::fs::create_directories(folder);
    const auto target = folder / "FW.mod";
    if (before == Before::Exists) WriteFile(target, std::string("old"));
    {
      kv::OutputFile out(target);
      out.write("new bytes", 9);
      if (before == Before::AppearsWhileWriting) WriteFile(target, std::string("other"));
      if (before == Before::Absent) {
        EXPECT_FALSE(kv::fs::exists(target)) << "no partial file under the name";
      } else if (before == Before::Exists) {
        EXPECT_EQ(ReadText(target), "old") << "target untouched while writing";
      }
      out.commit();
    }
    EXPECT_EQ(ReadText(target), "new bytes");
    EXPECT_EQ(EntriesIn(folder), 1u) << "no temporary file left behind";
  }
}

TEST_F(FileIoTest, AbandonedOutputLeavesOldFileAndNoTemporary) {
  const auto target = dir / "FW.mod";
  WriteFile(target, std::string("old"));
  try {
    kv::OutputFile out(target);
    out.write("half", 4);
    throw std::runtime_error("failure in the middle");
  } catch (const std::runtime_error&) {
  }
  EXPECT_EQ(ReadText(target), "old");
  EXPECT_EQ(EntriesIn(dir), 1u);
}

TEST_F(FileIoTest, WriteAtPatchesAndReadBackSeesIt) {
  kv::OutputFile out(dir / "x.bin");
  out.fill(8, 0xFF);
  const uint8_t patch[] = {1, 2};
  out.writeAt(3, patch);
  std::vector<uint8_t> seen;
  out.forEachChunkFrom(2, [&](std::span<const uint8_t> c) { seen.insert(seen.end(), c.begin(), c.end()); });
  EXPECT_EQ(seen, (std::vector<uint8_t>{0xFF, 1, 2, 0xFF, 0xFF, 0xFF}));
  EXPECT_THROW(out.writeAt(7, patch), kv::Error) << "patches stay inside what was written";
}

// copyFrom takes several ways (in the kernel when source and target share
// their place within a page, from a mapping of the input a window at a time
// otherwise); each must give the same bytes wherever the range lies.
TEST_F(FileIoTest, CopyFromGivesTheSameBytesWhateverTheAlignment) {
  struct Case {
    const char* name;
    size_t before;  // bytes written before the copy
    uint64_t offset;
    uint64_t length;
  };
  const size_t mib = size_t(1) << 20;
  const Case cases[] = {
      {"pages meet", 0, 0, 3 * mib + 5},
      {"after a 100-byte header", 100, 0, 3 * mib + 5},
      {"from inside the input", 0, 356, 3 * mib},
      {"across mapping windows", 7, 4095, 33 * mib + 3},
      {"nothing", 5, 10, 0},
  };
  std::vector<uint8_t> source(34 * mib);
  uint32_t x = 1;
  for (auto& b : source) b = uint8_t((x = x * 1103515245u + 12345u) >> 23);
  WriteFile(dir / "in.bin", source);
  kv::InputFile in(dir / "in.bin");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto target = dir / "out.bin";
    {
      kv::OutputFile out(target);
      out.fill(c.before, 0xA5);
      out.copyFrom(in, c.offset, c.length);
      EXPECT_EQ(out.position(), c.before + c.length);
      out.commit();
    }
    std::vector<uint8_t> expected(c.before, 0xA5);
    expected.insert(expected.end(), source.begin() + ptrdiff_t(c.offset), source.begin() + ptrdiff_t(c.offset + c.length));
    EXPECT_TRUE(kvtest::ReadFile(target) == expected);
  }
}

// A range the input does not hold, an input shortened by another program
// while it is copied, and a cancel: each is an Error, never a crash (a
// mapped page past the end of a file would be a SIGBUS if it were read
// directly), and the target never appears.
TEST_F(FileIoTest, CopyFromRefusesWhatTheInputDoesNotHold) {
  const auto input = dir / "in.bin";
  // Not a whole number of pages: a mapping reads zeros past the end of the
  // last one, which must not pass for the file's bytes.
  const uint64_t size = (uint64_t(5) << 20) + 100;
  struct Hook : kv::Progress {
    std::function<bool()> onAsk;
    void setMaximum(int64_t) override {}
    void setValue(int64_t) override {}
    bool isCancelled() const override { return onAsk(); }
  };
  struct Case {
    const char* name;
    uint64_t offset;
    uint64_t length;
    std::function<bool()> onAsk;  // called between chunks
    kv::ErrorKind kind;
  };
  const Case cases[] = {
      {"past the end", 100, size, [] { return false; }, kv::ErrorKind::FileAccess},
      {"past the end, within its last page", 100, size - 50, [] { return false; }, kv::ErrorKind::FileAccess},
      {"shortened while copied", 100, size - 200,
       [&] {
         EXPECT_EQ(::truncate(input.c_str(), 4096), 0);
         return false;
       },
       kv::ErrorKind::FileAccess},
      {"shortened within its last page", 100, size - 200,
       [&] {
         EXPECT_EQ(::truncate(input.c_str(), off_t(size - 1000)), 0);
         return false;
       },
       kv::ErrorKind::FileAccess},
      {"cancelled", 100, size - 200, [] { return true; }, kv::ErrorKind::Cancelled},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteFile(input, std::vector<uint8_t>(size, 0x5A));
    kv::InputFile in(input);
    const auto target = dir / "out.bin";
    Hook hook;
    bool asked = false;
    hook.onAsk = [&] {
      if (asked) return c.name == std::string("cancelled");
      asked = true;
      return c.onAsk();
    };
    EXPECT_TRUE(kvtest::Refuses(
        [&] {
          kv::OutputFile out(target);
          out.copyFrom(in, c.offset, c.length, &hook);
          out.commit();
        },
        c.kind, c.kind == kv::ErrorKind::Cancelled ? kv::kCancelledText : kv::kFileError));
    EXPECT_FALSE(kv::fs::exists(target));
  }
}

TEST_F(FileIoTest, MissingInputNamesTheFile) {
  EXPECT_TRUE(kvtest::Refuses([&] { kv::InputFile in(dir / "absent.bin"); }, kv::ErrorKind::FileAccess, kv::kFileError,
                              "absent.bin"));
}

// What stands at a path, without following a symbolic link.
char KindAt(const kv::fs::path& p) {
  struct stat st {};
  if (lstat(p.c_str(), &st) != 0) return '-';
  if (S_ISFIFO(st.st_mode)) return 'p';
  if (S_ISCHR(st.st_mode)) return 'c';
  if (S_ISDIR(st.st_mode)) return 'd';
  if (S_ISLNK(st.st_mode)) return 'l';
  return S_ISREG(st.st_mode) ? 'f' : '?';
}

// Something that is not a regular file: a FIFO, a folder, or (when the test
// runs as root) a character device like /dev/null.
struct SpecialCase {
  const char* what;
  char kind;
  friend std::ostream& operator<<(std::ostream& os, const SpecialCase& c) { return os << c.what; }
};

class SpecialFileTest : public FileIoTest, public ::testing::WithParamInterface<SpecialCase> {
 protected:
  // Makes the special file at `p`; false when this system or user cannot.
  bool Make(const kv::fs::path& p) {
    switch (GetParam().kind) {
      case 'p': return mkfifo(p.c_str(), 0644) == 0;
      case 'd': return mkdir(p.c_str(), 0755) == 0;
      case 'c': return geteuid() == 0 && mknod(p.c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0;
    }
    return false;
  }
};

// Opening a FIFO for reading waits for a writer: an input that is not a
// regular file is refused before it is opened, so the call returns at once.
// Every way the program reads a file keeps that rule.
TEST_P(SpecialFileTest, IsRefusedAsInputBeforeItIsOpened) {
  const auto path = dir / "input";
  if (!Make(path)) GTEST_SKIP() << "cannot make " << GetParam().what << " here";
  const std::vector<std::pair<const char*, std::function<void()>>> readers = {
      {"InputFile", [&] { kv::InputFile in(path); }},
      {"ReadOnlyFile", [&] { kv::ReadOnlyFile in(path); }},
      {"ReadWholeFile", [&] { kv::ReadWholeFile(path); }},
      {"ReadBmpHeader", [&] { kv::ReadBmpHeader(path); }},
  };
  for (const auto& [reader, read] : readers) {
    SCOPED_TRACE(reader);
    auto reading = std::async(std::launch::async, [&] { return kvtest::ErrorOf(read); });
    if (reading.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
      const int writer = open(path.c_str(), O_WRONLY);  // lets the blocked open return
      reading.wait();
      close(writer);
      ADD_FAILURE() << "opening " << GetParam().what << " for reading blocked";
      continue;
    }
    const std::optional<kv::Error> e = reading.get();
    ASSERT_TRUE(e) << "not refused";
    EXPECT_EQ(e->kind(), kv::ErrorKind::FileAccess);
    EXPECT_NE(e->detail().find("not a regular file"), std::string::npos) << e->detail();
    EXPECT_NE(e->detail().find(path.string()), std::string::npos) << e->detail();
  }
}

// A device node or FIFO in place of an output is never replaced by a
// regular file: refused, naming it, before anything is written.
TEST_P(SpecialFileTest, IsNeverReplacedByAnOutput) {
  const auto target = dir / "target";
  if (!Make(target)) GTEST_SKIP() << "cannot make " << GetParam().what << " here";
  EXPECT_TRUE(kvtest::Refuses([&] { kv::OutputFile out(target); }, kv::ErrorKind::FileAccess, kv::kFileError,
                              target.string() + "\" is "));
  EXPECT_TRUE(kvtest::Refuses([&] { kv::WriteFileAtomically(target, std::vector<uint8_t>{1}); }, kv::kFileError,
                              "not a regular file; it is not replaced"));
  EXPECT_EQ(KindAt(target), GetParam().kind);
  EXPECT_EQ(EntriesIn(dir), 1u) << "no temporary file left";

  // Put there while the output was being written: refused at the rename.
  const auto late = dir / "late";
  {
    kv::OutputFile out(late);
    out.write("data", 4);
    ASSERT_TRUE(Make(late));
    EXPECT_THROW(out.commit(), kv::Error);
  }
  EXPECT_EQ(KindAt(late), GetParam().kind);
  EXPECT_EQ(EntriesIn(dir), 2u);
}

INSTANTIATE_TEST_SUITE_P(Kinds, SpecialFileTest,
                         ::testing::Values(SpecialCase{"a FIFO", 'p'}, SpecialCase{"a folder", 'd'},
                                           SpecialCase{"a character device", 'c'}));

mode_t ModeOf(const kv::fs::path& p) {
  struct stat st {};
  return stat(p.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

// A settings file kept private, or an output shared with a group, keeps its
// mode (and group) when it is rewritten.
TEST_F(FileIoTest, ReplacedFileKeepsItsModeAndGroup) {
  for (mode_t mode : {mode_t(0600), mode_t(0640), mode_t(0755)}) {
    const auto target = dir / "kept.ini";
    WriteFile(target, std::string("old"));
    ASSERT_EQ(chmod(target.c_str(), mode), 0);
    kv::WriteFileAtomically(target, std::vector<uint8_t>{'n', 'e', 'w'});
    EXPECT_EQ(ModeOf(target), mode) << std::oct << mode;
    EXPECT_EQ(ReadText(target), "new");
  }
  if (geteuid() == 0) {
    const auto target = dir / "group.bin";
    WriteFile(target, std::string("old"));
    ASSERT_EQ(chown(target.c_str(), 4321, 8765), 0);
    kv::WriteFileAtomically(target, std::vector<uint8_t>{1});
    struct stat st {};
    ASSERT_EQ(stat(target.c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, 4321u);
    EXPECT_EQ(st.st_gid, 8765u);
  }
  // A new file takes the usual mode.
  const mode_t mask = umask(022);
  umask(mask);
  kv::WriteFileAtomically(dir / "fresh.bin", std::vector<uint8_t>{1});
  EXPECT_EQ(ModeOf(dir / "fresh.bin"), 0666 & ~mask);
}

// Runs `child` in a forked process and returns its wait status.
template <typename F>
int InChild(F&& child) {
  const pid_t pid = fork();
  if (pid == 0) {
    child();
    _exit(0);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return status;
}

std::vector<std::string> Names(const kv::fs::path& folder) {
  std::vector<std::string> out;
  for (const auto& e : kv::fs::directory_iterator(folder)) out.push_back(e.path().filename().string());
  std::sort(out.begin(), out.end());
  return out;
}

// A run killed while it writes leaves no temporary file: where the file
// system has unnamed files (this one does), not even SIGKILL leaves one.
TEST_F(FileIoTest, KilledWriterLeavesNothingBehind) {
  const int probe = open(dir.c_str(), O_TMPFILE | O_RDWR, 0600);
  if (probe < 0) GTEST_SKIP() << "this file system has no unnamed files";
  close(probe);
  WriteFile(dir / "FW.mod", std::string("old"));
  const int status = InChild([&] {
    kv::OutputFile out(dir / "FW.mod");
    out.fill(1 << 20, 0xAB);
    raise(SIGKILL);
  });
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
  EXPECT_EQ(Names(dir), (std::vector<std::string>{"FW.mod"}));
  EXPECT_EQ(ReadText(dir / "FW.mod"), "old");
}

class NamedTemporariesTest : public FileIoTest, public ::testing::WithParamInterface<int> {
  kvtest::NamedTemporariesOnly named_;
};

// Where every temporary file has a name, SIGINT, SIGTERM and SIGHUP remove
// it before the process ends as the signal says.
TEST_P(NamedTemporariesTest, SignalRemovesTheTemporaryFile) {
  const int sig = GetParam();
  const int status = InChild([&] {
    kv::InstallTemporaryCleanup();  // as main() does
    kv::OutputFile out(dir / "Rom.mod");
    out.fill(1 << 20, 0xFF);
    if (Names(dir).size() != 1) _exit(3);  // the temporary file is there, named
    raise(sig);
  });
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == sig) << "status " << status;
  EXPECT_TRUE(Names(dir).empty()) << Names(dir).front();
}

INSTANTIATE_TEST_SUITE_P(Signals, NamedTemporariesTest, ::testing::Values(SIGINT, SIGTERM, SIGHUP),
                         [](const auto& info) { return std::string(sigabbrev_np(info.param)); });

// A temporary file carries this host's name and the process id; the next
// output beside it removes one that this host's process left when it ended,
// once it is older than a minute, and nothing else.
TEST_F(NamedTemporariesTest, StaleTemporaryOfADeadProcessIsRemoved) {
  const auto sub = dir / "Sections";
  kv::CreateFolders(sub);
  const int status = InChild([&] {
    auto* out = new kv::OutputFile(sub / "Pri.bin");  // never destroyed: as if killed
    out->write("half", 4);
    _exit(0);
  });
  ASSERT_TRUE(WIFEXITED(status));
  const std::vector<std::string> left = Names(sub);
  ASSERT_EQ(left.size(), 1u);
  char host[256] = {};
  ASSERT_EQ(gethostname(host, sizeof host - 1), 0);
  const std::string ours = std::string(".tmp-") + host + "-";
  EXPECT_EQ(left[0].rfind("Pri.bin" + ours, 0), 0u) << left[0];

  const auto old = kv::fs::file_time_type::clock::now() - std::chrono::minutes(2);
  const std::string gone = "2147483646";  // no process has this id
  struct Case {
    std::string name;
    bool old;
    bool removed;
  } cases[] = {
      {left[0], true, true},                                   // this host's, process ended, old
      {"Bst.bin" + ours + gone + "-abc123", true, true},       // the same, made up
      {"Hdr.bin" + ours + gone + "-abc123", false, false},     // process ended, but not a minute ago
      {"Pri.mod" + ours + "1-abc123", true, false},            // pid 1 always runs
      {"Dsp.bin.tmp-otherhost-" + gone + "-abc123", true, false},  // another host's: its pid means nothing here
      {"notes.tmp-x", true, false},                            // not a temporary name of ours
  };
  std::vector<std::string> kept = {"Hdr.bin"};
  for (const Case& c : cases) {
    if (c.name != left[0]) WriteFile(sub / c.name, std::string("left"));
    if (c.old) kv::fs::last_write_time(sub / c.name, old);
    if (!c.removed) kept.push_back(c.name);
  }
  std::sort(kept.begin(), kept.end());

  kv::WriteFileAtomically(sub / "Hdr.bin", std::vector<uint8_t>{1});
  EXPECT_EQ(Names(sub), kept);
}

}  // namespace
