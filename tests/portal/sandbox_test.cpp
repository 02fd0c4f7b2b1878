// Deciding on the portal as GLib does: a Flatpak's info file, a confined Snap, GIO_USE_PORTALS.
#include "platform/posix/portal/sandbox.h"

#include <gtest/gtest.h>

#include <string>

#include "support/temp_dir.h"

namespace {

// Each row sets one SandboxSigns and checks the portal decision against it.
TEST(SandboxTest, DecidesAsGLibDoes) {
  TempDir dir;
  // flatpak_info exists with content; missing is never created.
  const std::string flatpak_info = dir / "flatpak-info";
  ASSERT_TRUE(write_file(flatpak_info, "[Application]\nname=org.example.App\n"));
  const std::string missing = dir / "missing";
  const struct {
    const char* name;
    // "-" makes no folder at all, so snap("missing") names a path that does not exist.
    std::string yaml;  // the snap's meta/snap.yaml; "-" for none
  } kSnaps[] = {
      {"strict", "name: app\nconfinement: strict\ngrade: stable\n"},
      {"devmode", "name: app\nconfinement: devmode"},
      {"classic", "name: app\nconfinement:  classic \r\nbase: core22\n"},
      {"no-line", "name: app\n"},
      {"indented", "name: app\n  confinement: classic\n"},
      {"missing", "-"},
  };
  for (const auto& snap : kSnaps) {
    if (snap.yaml == "-") continue;
    ASSERT_TRUE(make_folders(dir / snap.name + "/meta"));
    ASSERT_TRUE(write_file(dir / snap.name + "/meta/snap.yaml", snap.yaml));
  }
  // Gives the snap folder path whether or not it was created.
  const auto snap = [&](const char* name) { return dir / name; };

  // Rows show the rules under test: only a top-level confinement line equal to classic after
  // trimming spaces and CR disables the portal for a snap; a missing snap.yaml also disables it;
  // GIO_USE_PORTALS "1" or "1yes" enables it, even under a classic snap, while "0" and "" do not.
  const struct {
    std::string flatpak_info;
    std::string snap;  // empty: unset
    const char* use_portals;
    bool expected;
  } kCases[] = {
      {missing, "", nullptr, false},
      {flatpak_info, "", nullptr, true},
      {missing, snap("strict"), nullptr, true},
      {missing, snap("devmode"), nullptr, true},
      {missing, snap("classic"), nullptr, false},
      {missing, snap("no-line"), nullptr, true},
      {missing, snap("indented"), nullptr, true},
      {missing, snap("missing"), nullptr, false},
      {missing, "", "1", true},
      {missing, "", "1yes", true},
      {missing, "", "0", false},
      {missing, "", "", false},
      {missing, snap("classic"), "1", true},
  };
  for (const auto& c : kCases) {
    portal::SandboxSigns signs;
    signs.flatpak_info = c.flatpak_info.c_str();
    // An empty snap string stands for an unset variable; the c_str pointers stay valid because
    // kCases outlives the loop.
    signs.snap = c.snap.empty() ? nullptr : c.snap.c_str();
    signs.use_portals = c.use_portals;
    EXPECT_EQ(portal::should_use_portal(signs), c.expected)
        << c.flatpak_info << " SNAP=" << c.snap
        << " GIO_USE_PORTALS=" << (c.use_portals ? c.use_portals : "(unset)");
  }
}

}  // namespace
