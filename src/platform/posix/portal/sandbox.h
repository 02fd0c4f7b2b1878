// Whether this process must trash through the desktop's Trash portal: inside a Flatpak or a
// confined Snap, or when GIO_USE_PORTALS=1 asks for it, decided the way GLib decides it.
#pragma once

namespace portal {

struct SandboxSigns {
  const char* flatpak_info = "/.flatpak-info";  // present inside every Flatpak sandbox
  const char* snap = nullptr;                   // $SNAP: the snap's own folder
  const char* use_portals = nullptr;            // $GIO_USE_PORTALS
};

// True inside a Flatpak (its info file exists), inside a Snap whose meta/snap.yaml names a
// confinement other than "classic" (a classic snap is not confined), or when use_portals
// starts with '1'.
bool should_use_portal(const SandboxSigns& signs);

// The same for this process: /.flatpak-info, $SNAP and $GIO_USE_PORTALS. Looks at one file's
// metadata and reads no file unless $SNAP is set; opens no descriptor otherwise.
bool this_process_should_use_portal();

}  // namespace portal
