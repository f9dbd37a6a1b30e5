#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "EngineSetup.h"
#include "Sandbox.h"

namespace {

TEST(Sandbox, UsedOnlyWhenTheTrialPassedAndTheFolderCanBeShownInIt) {
  const std::string utf8 = "/opt/Читалка";
  const std::string latin1 = "/opt/Lecteur \xe9t\xe9";
  struct Case {
    SandboxTrial trial;
    std::string folder;
    bool sandbox;
    const char* why;  // a part of what the user is told
  } cases[] = {
      {SandboxTrial::Passed, utf8, true, ""},
      {SandboxTrial::Passed, "/usr/lib/marvo", true, ""},
      {SandboxTrial::Passed, latin1, false, "not UTF-8"},
      {SandboxTrial::Failed, utf8, false, "trial run failed"},
      {SandboxTrial::TooSlow, utf8, false, "in time"},
      {SandboxTrial::NotInstalled, utf8, false, "not installed"},
      {SandboxTrial::NotStarted, utf8, false, "could not be started"},
      // The trial's own failure is what is told, not the folder's.
      {SandboxTrial::Failed, latin1, false, "trial run failed"},
  };
  for (const Case& c : cases) {
    const SandboxDecision decision = DecideSandbox(c.trial, c.folder);
    EXPECT_EQ(decision.Sandbox, c.sandbox) << static_cast<int>(c.trial) << " " << c.folder;
    if (c.sandbox) {
      EXPECT_TRUE(decision.Why.empty()) << decision.Why;
    } else {
      EXPECT_NE(decision.Why.find(c.why), std::string::npos) << decision.Why;
    }
  }
}

TEST(Sandbox, TheTrialBuildsTheNamespacesInBubblewrapAndEndsWithTheProgram) {
  const std::vector<std::string> command = SandboxTrialCommand();
  ASSERT_FALSE(command.empty());
  EXPECT_EQ(command.front(), kBubblewrap);
  const std::set<std::string> words(command.begin(), command.end());
  for (const char* needed : {"--unshare-pid", "--unshare-ipc", "--unshare-uts", "--die-with-parent"}) {
    EXPECT_TRUE(words.count(needed)) << needed;
  }
  // Nothing of the machine can be changed from within it.
  EXPECT_EQ(words.count("--bind"), 0u);
}

TEST(EngineSetup, GlIsLeftOutUnlessTheUserSaidOtherwise) {
  const EnvironmentSetting gdk{"GDK_GL", "disable"};
  const EnvironmentSetting dmabuf{"WEBKIT_DISABLE_DMABUF_RENDERER", "1"};
  struct Case {
    std::set<std::string> userSet;
    std::vector<EnvironmentSetting> made;
  } cases[] = {
      {{}, {gdk, dmabuf}},
      {{"GDK_GL"}, {dmabuf}},
      {{"WEBKIT_DISABLE_DMABUF_RENDERER"}, {gdk}},
      {{"GDK_GL", "WEBKIT_DISABLE_DMABUF_RENDERER"}, {}},
      {{"GDK_BACKEND", "LIBGL_ALWAYS_SOFTWARE"}, {gdk, dmabuf}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(GlLeftOut([&](const std::string& name) { return c.userSet.count(name) > 0; }), c.made)
        << c.userSet.size() << " set by the user";
  }
}

TEST(EngineSetup, AWebProcessIsEndedBeforeItReachesTheLimitAndCheckedOftenEnough) {
  // The engine takes a threshold within (0, 1] and a positive interval; a
  // page that allocates a few hundred MiB a second passes the threshold by
  // little between two checks.
  EXPECT_GT(kWebProcessMemory.KillThreshold, 0.0);
  EXPECT_LE(kWebProcessMemory.KillThreshold, 1.0);
  EXPECT_GT(kWebProcessMemory.PollSeconds, 0.0);
  EXPECT_LE(kWebProcessMemory.PollSeconds, 0.25);
  // The document and ordinary pages stay well below it.
  EXPECT_GE(kWebProcessMemory.LimitMB * kWebProcessMemory.KillThreshold, 512.0);
  // The program's own cap comes after the engine's threshold, and far enough
  // below a gibibyte that a page allocating 2 GiB a second stays below it
  // between two looks.
  EXPECT_GT(kWebProcessMemory.HardCapMB, kWebProcessMemory.LimitMB * kWebProcessMemory.KillThreshold);
  EXPECT_LE(kWebProcessMemory.HardCapMB + 2048.0 * kWebProcessMemory.WatchMs / 1000, 1024.0);
  EXPECT_FALSE(kPagesAccelerated);
}

}  // namespace
