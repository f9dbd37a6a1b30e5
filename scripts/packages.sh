# Installs the Debian packages that are missing from the given list; with
# --no-install-recommends first, without what they only recommend.
# Sourced by run.sh and test.sh.
ensure_packages() {
  local missing=()
  local package
  local options=()
  if [ "${1:-}" = --no-install-recommends ]; then
    options+=(--no-install-recommends)
    shift
  fi
  for package in "$@"; do
    if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
      missing+=("$package")
    fi
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  local sudo=""
  if [ "$(id -u)" -ne 0 ]; then
    if command -v sudo >/dev/null 2>&1; then sudo="sudo"; else
      echo "Missing packages: ${missing[*]}; run this as root or install sudo." >&2
      return 1
    fi
  fi
  echo "Installing: ${missing[*]}"
  # The package lists once a run, however many lists are installed.
  if [ -z "${packages_updated:-}" ]; then
    $sudo apt-get update -qq
    packages_updated=1
  fi
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "${options[@]}" "${missing[@]}"
}

# What the reader needs to build and run, installed as Debian installs it,
# with what its packages recommend, so that the tests try the reader as a
# user has it.
BUILD_PACKAGES=(build-essential cmake pkg-config libgtk-3-dev libwebkit2gtk-4.1-dev libuchardet-dev fonts-dejavu-core bubblewrap xdg-dbus-proxy)
# What the tests need besides, installed without what these packages only
# recommend (kwin's recommendations alone are the Plasma desktop): the
# tests start each of these programs by itself and use nothing of that.
# mutter, xfwm4, metacity, icewm and fluxbox are the window managers the
# reader is tried under beside openbox, and weston and sway the Wayland
# compositors, nested in a private X server; xwayland is what mutter and sway run
# for their X clients, and xhost lets the tests' user into sway's. dbus-x11 is there so that the tests run where
# a session bus could be autolaunched; the harness gives each X server a bus
# of its own instead. lintian, appstream (for appstreamcli) and man-db check
# the Debian package, its AppStream metadata and its manual page. locales and
# a CJK font let the window be tried under Japanese and Chinese locales.
# x11-xkb-utils (setxkbmap) gives the keyboard a Russian layout to type in.
# Xorg with its dummy video driver gives a desktop of two monitors, which
# Xvfb cannot; libxrandr-dev lets the tests read the server's monitors.
TEST_PACKAGES=(libgtest-dev libxtst-dev x11-xkb-utils libxrandr-dev xserver-xorg-core xserver-xorg-video-dummy xvfb openbox mutter xfwm4 metacity icewm fluxbox weston sway xwayland x11-xserver-utils desktop-file-utils dpkg-dev
  dbus-daemon dbus-x11 at-spi2-core libatspi2.0-dev lintian appstream man-db
  locales fonts-droid-fallback)
# kwin, KDE's compositor, with the Breeze frames it draws: one more Wayland
# compositor nested in a private X server, with an XWayland of its own.
TEST_PACKAGES+=(kwin-wayland kwin-style-breeze)
